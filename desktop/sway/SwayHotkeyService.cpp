#include "SwayHotkeyService.h"

#include "SwayConfig.h"
#include "SwayIpc.h"
#include "xkb/KeymapSource.h"
#include "xkb/VkKeysyms.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <utility>

SwayHotkeyService::SwayHotkeyService(std::shared_ptr<SwayIpc> ipc, QObject *parent)
    : HotkeyService(parent), m_ipc(std::move(ipc))
{
    connect(m_ipc.get(), &SwayIpc::bindingTriggered, this, &SwayHotkeyService::onBinding);
    connect(m_ipc.get(), &SwayIpc::reloaded, this, &SwayHotkeyService::onReloaded);
    // A reload is announced as a workspace event.
    m_ipc->subscribe({QStringLiteral("binding"), QStringLiteral("workspace")});
}

SwayHotkeyService::~SwayHotkeyService()
{
    const QList<int> ids = m_registrations.keys();
    for (int id : ids)
        unregisterHotKey(id);
    // The program ends: the unbinding must have reached sway first.
    m_ipc->finish(SwayIpc::ReplyTimeoutMs / 6);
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
    if (combinationText(modifiers, virtualKey).isEmpty())
        return Result::NoKey;
    unregisterHotKey(id);
    Registration &registration = m_registrations[id];
    registration.modifiers = modifiers;
    registration.virtualKey = virtualKey;
    registration.nativeKey = nativeKey;
    attempt(id);
    return Result::Pending;
}

bool SwayHotkeyService::isCurrent(int id, quint64 attempt) const
{
    const auto it = m_registrations.constFind(id);
    return it != m_registrations.cend() && it->attempt == attempt;
}

void SwayHotkeyService::attempt(int id)
{
    const quint64 attempt = ++m_attempts;
    m_registrations[id].attempt = attempt;
    // The user's configuration as sway has it now, then the binding.
    const QPointer<SwayHotkeyService> self(this);
    m_ipc->configText([self, id, attempt](const QString &config) {
        if (self && self->isCurrent(id, attempt))
            self->bindChecked(id, attempt, config);
    });
}

void SwayHotkeyService::bindChecked(int id, quint64 attempt, const QString &config)
{
    if (!isAvailable()) {
        Q_EMIT registrationFinished(id, Result::Unavailable);
        return;
    }
    const Registration &registration = m_registrations.value(id);
    const QString combination = combinationText(registration.modifiers, registration.virtualKey);
    // A binding of the user's own sway configuration is theirs: binding over
    // it would replace it until sway reloads.
    SwayConfig::Context context;
    context.environment = SwayConfig::environmentOf(m_ipc->serverPid());
    context.path = SwayConfig::mainConfigPath(config, m_ipc->serverPid(), context.environment);
    context.keyOfCode = [keymap = m_keymap.lock()](quint32 keycode) {
        char name[64] = {};
        const quint32 keysym =
            keymap && keycode <= 0xFF ? keymap->keysymAt(quint8(keycode), 0, 0) : 0;
        if (keysym == 0 || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
            return QString();
        return QString::fromLatin1(name);
    };
    if (SwayConfig::bindsCombination(config, combination, context)) {
        Q_EMIT registrationFinished(id, Result::Refused);
        return;
    }
    const QString command = QStringLiteral(" nop ") + tagOf(id);
    // By the key the user pressed (its keycode, which sway's bindcode takes
    // as the toolkit reports it), or else by the key the first layout gives
    // the keysym, whatever layout is in force; and by the keysym too, for
    // keyboards with keymaps of their own (virtual ones, which type with
    // keycodes of their choosing).
    QString key;
    if (registration.nativeKey != 0)
        key = QStringLiteral("bindcode --no-warn ") + combinationText(registration.modifiers, 0) +
              QString::number(registration.nativeKey);
    else
        key = QStringLiteral("bindsym --no-warn --to-code ") + combination;
    const QString plain = QStringLiteral("bindsym --no-warn ") + combination;
    const QList<std::pair<QString, QString>> bindings{
        {key + command, QStringLiteral("un") + QString(key).remove(QStringLiteral(" --no-warn"))},
        {plain + command, QStringLiteral("unbindsym ") + combination}};
    struct Answers
    {
        int count = 0;
        QStringList unbind;
        QString error;
    };
    auto answers = std::make_shared<Answers>();
    const QPointer<SwayHotkeyService> self(this);
    for (const auto &[bindCommand, unbindCommand] : bindings) {
        m_ipc->runCommand(bindCommand, [=, ipc = m_ipc, unbindCommand = unbindCommand](
                                           bool ok, const QString &error) {
            if (ok)
                answers->unbind.append(unbindCommand);
            else
                answers->error = error;
            if (++answers->count < 2)
                return;
            if (!self || !self->isCurrent(id, attempt)) {
                // Asked for no longer: nothing of it stays bound.
                for (const QString &unbind : std::as_const(answers->unbind))
                    ipc->runCommand(unbind);
                return;
            }
            if (answers->unbind.isEmpty()) {
                std::fprintf(stderr, "tavolin: sway did not bind %s: %s\n", qPrintable(combination),
                             qPrintable(answers->error));
                Q_EMIT self->registrationFinished(id, ipc->isConnected() ? Result::Refused
                                                                         : Result::Unavailable);
                return;
            }
            self->m_registrations[id].unbind = answers->unbind;
            Q_EMIT self->registrationFinished(id, Result::Registered);
        });
    }
}

void SwayHotkeyService::unregisterHotKey(int id)
{
    const QStringList commands = m_registrations.take(id).unbind;
    for (const QString &command : commands)
        m_ipc->runCommand(command);
}

void SwayHotkeyService::onReloaded()
{
    // sway's bindings are now its configuration's alone: ours are gone, and
    // the new configuration may bind the combination itself.
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it)
        it->unbind.clear();
    const QList<int> ids = m_registrations.keys();
    for (int id : ids)
        attempt(id);
}

void SwayHotkeyService::onBinding(const QJsonObject &binding)
{
    const QString command = binding.value(QLatin1String("command")).toString().trimmed();
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (command == QStringLiteral("nop ") + tagOf(it.key())) {
            Q_EMIT activated(it.key());
            return;
        }
    }
}
