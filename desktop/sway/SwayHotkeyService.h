#pragma once

#include "HotkeyService.h"

#include <QHash>
#include <QStringList>

#include <memory>

class KeymapSource;
class SwayIpc;

// The open hotkey as a binding of sway's own, made at run time through its
// IPC socket: `bindsym <combination> nop <tag>`, seen through the binding
// event. A registration is answered later (Pending, then
// registrationFinished): sway is asked, never waited for. Never over a
// binding of the user's configuration (its included files and bindcode lines
// too); made again when sway reloads, which drops run-time bindings. Nothing
// is left bound once the combination changes or we end.
class SwayHotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    explicit SwayHotkeyService(std::shared_ptr<SwayIpc> ipc, QObject *parent = nullptr);
    ~SwayHotkeyService() override;

    // The keymap that tells which key a bindcode line of the user's binds.
    void setKeymap(std::weak_ptr<const KeymapSource> keymap) { m_keymap = std::move(keymap); }

    bool isAvailable() const override;
    int addAtom(const QString &name) override;
    void deleteAtom(int atom) override;
    Result registerHotKey(int id, quint32 modifiers, quint32 virtualKey) override;
    Result registerCapturedHotKey(int id, quint32 modifiers, quint32 virtualKey,
                                  quint32 nativeKey) override;
    void unregisterHotKey(int id) override;

    // sway's text of a combination ("Ctrl+Mod1+q"); empty when the key has
    // no keysym. With no key (0), the modifiers alone ("Ctrl+Mod1+").
    static QString combinationText(quint32 modifiers, quint32 virtualKey);

private:
    struct Registration
    {
        quint32 modifiers = 0;
        quint32 virtualKey = 0;
        quint32 nativeKey = 0;
        quint64 attempt = 0; // which attempt's answers count
        QStringList unbind;  // what the bindings made undo them
    };

    Result bind(int id, quint32 modifiers, quint32 virtualKey, quint32 nativeKey);
    void attempt(int id);
    void bindChecked(int id, quint64 attempt, const QString &config);
    void onBinding(const QJsonObject &binding);
    void onReloaded();
    bool isCurrent(int id, quint64 attempt) const;
    QString tagOf(int id) const;

    std::shared_ptr<SwayIpc> m_ipc;
    std::weak_ptr<const KeymapSource> m_keymap;
    QHash<int, Registration> m_registrations;
    quint64 m_attempts = 0;
};
