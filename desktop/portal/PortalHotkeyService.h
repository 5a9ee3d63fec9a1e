#pragma once

#include "HotkeyService.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Global hotkeys through the desktop's GlobalShortcuts portal: each
// registration is a portal session with one shortcut whose preferred trigger
// is the combination. The shortcut goes in CreateSession's options, which is
// where KDE Plasma 5.27 binds it (its BindShortcuts binds nothing and opens
// the desktop's settings instead); only a portal whose CreateSession answer
// carries no shortcuts is asked to BindShortcuts. The portal binds a
// session's shortcuts only once, so a new registration opens a new session
// and an unregistration closes it. Every request is asynchronous: the desktop
// may ask the user first, and the portal's version is asked at construction,
// so the outcome comes later (Pending, then registrationFinished).
class PortalHotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    explicit PortalHotkeyService(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalHotkeyService() override;

    // False once the portal was found to offer no GlobalShortcuts; true while
    // its answer is awaited (registrations then wait for it).
    bool isAvailable() const override;
    int addAtom(const QString &name) override;
    void deleteAtom(int atom) override;
    Result registerHotKey(int id, quint32 modifiers, quint32 virtualKey) override;
    void unregisterHotKey(int id) override;

Q_SIGNALS:
    // The portal's version is known: 0 when no portal offers GlobalShortcuts.
    void versionKnown(uint version);

private Q_SLOTS:
    // QtDBus delivers signals to slots named by their signature.
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    enum class Stage { Waiting, Creating, Binding, Bound };
    struct Binding
    {
        QString trigger;
        QString session; // the session's object path, once the portal made it
        Stage stage = Stage::Waiting;
        quint64 generation = 0;
    };
    struct Request
    {
        int id;
        quint64 generation; // of the registration it belongs to
        Stage stage;
    };

    static QString nextToken();
    void askVersion();
    void onVersion(uint version);
    void start(int id);
    void onPortalStarted();
    QString requestPath(const QString &token) const;
    void call(const QString &method, const QVariantList &arguments, const QString &token,
              const Binding &binding, int id);
    void bind(int id, const QString &session);
    void settle(int id, uint code, const QVariantMap &results);
    static bool listsShortcut(const QVariantMap &results, const QString &trigger);
    void finish(int id, Result result);
    void closeSession(const QString &session);

    QDBusConnection m_bus;
    int m_version = -1; // -1 while the portal's answer is awaited
    QString m_sender;   // our unique name as the portal writes it in paths
    quint64 m_generation = 0;
    QHash<int, Binding> m_bindings;
    QHash<QString, Request> m_requests; // by the request's object path
};
