#include "SwayHotkeyService.h"

#include "SwayConfig.h"
#include "SwayIpc.h"
#include "xkb/VkKeysyms.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <xkbcommon/xkbcommon.h>

#include <cstdio>

SwayHotkeyService::SwayHotkeyService(std::shared_ptr<SwayIpc> ipc, QObject *parent)
    : HotkeyService(parent), m_ipc(std::move(ipc))
{
    connect(m_ipc.get(), &SwayIpc::bindingTriggered, this, &SwayHotkeyService::onBinding);
    m_ipc->subscribe({QStringLiteral("binding")});
}

SwayHotkeyService::~SwayHotkeyService()
{
    const QList<int> ids = m_unbind.keys();
    for (int id : ids)
        unregisterHotKey(id);
}

bool SwayHotkeyService::isAvailable() const
{
    return m_ipc->isConnected();
}

int SwayHotkeyService::addAtom(const QString &)
{
    // One registration at a time is all the window makes; the tag carries our
    // process id, so another program's bindings are never taken for ours.
    return isAvailable() ? 1 : 0;
}

void SwayHotkeyService::deleteAtom(int) {}

QString SwayHotkeyService::combinationText(quint32 modifiers, quint32 virtualKey)
{
    char name[64] = {};
    if (virtualKey != 0) {
        const quint32 keysym = virtualKeyToKeysym(int(virtualKey));
        if (keysym == 0 || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
            return {};
    }
    QString text;
    if (modifiers & ModShift)
        text += QStringLiteral("Shift+");
    if (modifiers & ModControl)
        text += QStringLiteral("Ctrl+");
    if (modifiers & ModAlt)
        text += QStringLiteral("Mod1+");
    if (modifiers & ModWin)
        text += QStringLiteral("Mod4+");
    return text + QString::fromLatin1(name);
}

QString SwayHotkeyService::tagOf(int id) const
{
    return QStringLiteral("tavolin-open-%1-%2").arg(QCoreApplication::applicationPid()).arg(id);
}

HotkeyService::Result SwayHotkeyService::registerHotKey(int id, quint32 modifiers,
                                                        quint32 virtualKey)
{
    return bind(id, modifiers, virtualKey, 0);
}

HotkeyService::Result SwayHotkeyService::registerCapturedHotKey(int id, quint32 modifiers,
                                                                quint32 virtualKey,
                                                                quint32 nativeKey)
{
    return bind(id, modifiers, virtualKey, nativeKey);
}

HotkeyService::Result SwayHotkeyService::bind(int id, quint32 modifiers, quint32 virtualKey,
                                              quint32 nativeKey)
{
    if (!isAvailable())
        return Result::Unavailable;
    if (virtualKey == 0 || virtualKey > 0xFF)
        return Result::NoKey;
    const QString combination = combinationText(modifiers, virtualKey);
    if (combination.isEmpty())
        return Result::NoKey;
    // A binding of the user's own sway configuration is theirs: binding over
    // it would replace it until sway reloads.
    if (SwayConfig::bindsCombination(m_ipc->configText(), combination))
        return Result::Refused;
    unregisterHotKey(id);
    const QString command = QStringLiteral(" nop ") + tagOf(id);
    // By the key the user pressed (its keycode, which sway's bindcode takes
    // as the toolkit reports it), or else by the key the first layout gives
    // the keysym, whatever layout is in force; and by the keysym too, for
    // keyboards with keymaps of their own (virtual ones, which type with
    // keycodes of their choosing).
    QString key;
    if (nativeKey != 0)
        key = QStringLiteral("bindcode --no-warn ") + combinationText(modifiers, 0) +
              QString::number(nativeKey);
    else
        key = QStringLiteral("bindsym --no-warn --to-code ") + combination;
    QStringList unbind;
    QString error;
    if (m_ipc->runCommand(key + command, &error))
        unbind.append(QStringLiteral("un") + QString(key).remove(QStringLiteral(" --no-warn")));
    if (m_ipc->runCommand(QStringLiteral("bindsym --no-warn ") + combination + command, &error))
        unbind.append(QStringLiteral("unbindsym ") + combination);
    if (unbind.isEmpty()) {
        std::fprintf(stderr, "tavolin: sway did not bind %s: %s\n", qPrintable(combination),
                     qPrintable(error));
        return Result::Refused;
    }
    m_unbind.insert(id, unbind);
    return Result::Registered;
}

void SwayHotkeyService::unregisterHotKey(int id)
{
    const QStringList commands = m_unbind.take(id);
    for (const QString &command : commands)
        m_ipc->runCommand(command);
}

void SwayHotkeyService::onBinding(const QJsonObject &binding)
{
    const QString command = binding.value(QLatin1String("command")).toString().trimmed();
    for (auto it = m_unbind.cbegin(); it != m_unbind.cend(); ++it) {
        if (command == QStringLiteral("nop ") + tagOf(it.key())) {
            Q_EMIT activated(it.key());
            return;
        }
    }
}
