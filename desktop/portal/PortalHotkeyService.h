#pragma once

#include "HotkeyService.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>

class QDBusMessage;

// Global hotkeys through the desktop's GlobalShortcuts portal: each
// registration is a portal session with one shortcut whose preferred trigger
// is the combination. The portal binds a session's shortcuts only once, so a
// new registration opens a new session and an unregistration closes it. The
// desktop may ask the user first, so the outcome comes later (Pending, then
// registrationFinished).
class PortalHotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    explicit PortalHotkeyService(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalHotkeyService() override;

    // The version of the portal's GlobalShortcuts interface on this bus; 0
    // when no portal offers it. Starts the portal if the bus can.
    static uint portalVersion(const QDBusConnection &bus);

    bool isAvailable() const override;
    int addAtom(const QString &name) override;
    void deleteAtom(int atom) override;
    Result registerHotKey(int id, quint32 modifiers, quint32 virtualKey) override;
    void unregisterHotKey(int id) override;
    void activateWindow(QWidget *window) override;
    // Kept until activateWindow() hands it to the compositor.
    QString activationToken() const override { return m_activationToken; }

private Q_SLOTS:
    // QtDBus delivers signals to slots named by their signature.
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    enum class Stage { Creating, Binding, Bound };
    struct Binding
    {
        QString trigger;
        QString session; // the session's object path, once the portal made it
        Stage stage = Stage::Creating;
        quint64 generation = 0;
    };
    struct Request
    {
        int id;
        quint64 generation; // of the registration it belongs to
        Stage stage;
    };

    static QString nextToken();
    void start(int id, const QString &trigger);
    void onPortalStarted();
    QString requestPath(const QString &token) const;
    void call(const QString &method, const QVariantList &arguments, const QString &token,
              const Binding &binding, int id);
    void bind(int id, const QString &session);
    void finish(int id, Result result);
    void closeSession(const QString &session);

    QDBusConnection m_bus;
    mutable int m_version = -1; // asked once
    QString m_sender;           // our unique name as the portal writes it in paths
    quint64 m_generation = 0;
    QHash<int, Binding> m_bindings;
    QHash<QString, Request> m_requests; // by the request's object path
    QString m_activationToken;
};
