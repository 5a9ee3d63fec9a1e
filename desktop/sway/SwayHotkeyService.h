#pragma once

#include "HotkeyService.h"

#include <QHash>
#include <QStringList>

#include <memory>

class SwayIpc;

// The open hotkey as a binding of sway's own, made at run time through its
// IPC socket: `bindsym <combination> nop <tag>`, seen through the binding
// event. Nothing is left bound once the combination changes or we end.
class SwayHotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    explicit SwayHotkeyService(std::shared_ptr<SwayIpc> ipc, QObject *parent = nullptr);
    ~SwayHotkeyService() override;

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
    Result bind(int id, quint32 modifiers, quint32 virtualKey, quint32 nativeKey);
    void onBinding(const QJsonObject &binding);
    QString tagOf(int id) const;

    std::shared_ptr<SwayIpc> m_ipc;
    // What each registration bound: the unbind commands that undo it.
    QHash<int, QStringList> m_unbind;
};
