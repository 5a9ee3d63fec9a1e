// The open hotkey and the keyboard layout for typing codes.
#include "Exec.h"

#include "Dialogs.h"
#include "HotKeyCaptureEdit.h"
#include "HotkeyService.h"
#include "Identity.h"
#include "KeyNames.h"
#include "KeyboardLayouts.h"
#include "ProgramLayout.h"
#include "SettingsKeys.h"
#include "VirtualKeys.h"
#include "WindowPresence.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

// The stored layout text matches an entry when ASCII letters agree in any
// case and every other character agrees exactly.
bool equalIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

const QList<Dialogs::Button> okCancel{Dialogs::Button::Ok, Dialogs::Button::Cancel};

} // namespace

void TMainForm::wireDesktop()
{
    HotKeyEdit->setKeyNameFunction(keyNameFunction());
    const KeyNames *names = &m_platform.keyNames;
    HotKeyEdit->setNativeKeyFunction(
        [names](quint32 nativeScanCode) { return names->virtualKeyOfNativeKey(nativeScanCode); });
    connect(ApplyNewHotKey, &QToolButton::clicked, this, &TMainForm::ApplyNewHotKeyClick);
    connect(&m_platform.hotkeys, &HotkeyService::activated, this, [this](int) { HotKeyMessage(); });
    connect(&m_platform.hotkeys, &HotkeyService::registrationFinished, this,
            [this](int id, HotkeyService::Result result) {
                if (id != HotKeyAtom)
                    return;
                m_lastHotKeyResult = result;
                m_hotKeyRegistered =
                    result == HotkeyService::Result::Registered &&
                    ShortCutToHotKeyModifiers(OpenHotKey, chbWithWinKey->isChecked()).key != 0;
                // Hidden in the hope of the hotkey, which the desktop now
                // refused: the window must stay reachable.
                keepReachable();
                if (!m_hotKeyAnswerAwaited)
                    return; // the load's registration: silent, as it is at once
                m_hotKeyAnswerAwaited = false;
                reportHotKeyResult(result);
            });
    connect(btnReFreshLayoutsLst, &QToolButton::clicked, this,
            &TMainForm::btnReFreshLayoutsLstClick);
    m_programLayout = new ProgramLayout(m_platform.layouts, *m_presence, this);
    // A desktop that tells its layouts only after the load: the load's
    // layout steps are taken when the list comes, and the code field that
    // has the focus meanwhile takes its layout then.
    connect(&m_platform.layouts, &KeyboardLayouts::layoutListChanged, this, [this] {
        if (lstLayoutsList->count() > 0)
            return;
        loadLayoutSetting(m_storedLayout);
        if (Combination->hasFocus())
            CombinationEnter();
    });
    // Queued: a change is judged by the focus that the keys typed before it
    // have left. A change made just after a Tab out of the code field may be
    // told before that Tab is handled, and would be refused.
    connect(&m_platform.layouts, &KeyboardLayouts::layoutChanged, this, &TMainForm::AppMessage,
            Qt::QueuedConnection);
    // The program's layout is settled first (its rule was connected first),
    // then the code field's: its focus entry also counts when the window comes
    // back with the focus already in it, since the layout is the session's.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == Combination && now != Combination)
            CombinationExit();
        if (now == Combination && old != Combination)
            CombinationEnter();
    });
}

KeyNameFn TMainForm::keyNameFunction() const
{
    const KeyNames *names = &m_platform.keyNames;
    return [names](int virtualKey) { return names->keyName(virtualKey); };
}

void TMainForm::ApplyNewHotKeyClick()
{
    UnregisterOpenHotKey();
    OpenHotKey = HotKeyEdit->value();
    m_openHotKeyNativeKey = HotKeyEdit->nativeKey();
    RegisterOpenHotKey(OpenHotKey);
    // A refusal is said here, naming the combination; at load it is not. A
    // desktop that asks the user first answers later.
    m_hotKeyAnswerAwaited = m_lastHotKeyResult == HotkeyService::Result::Pending;
    reportHotKeyResult(m_lastHotKeyResult);
    SetSettingsModified(true);
}

void TMainForm::reportHotKeyResult(HotkeyService::Result result)
{
    const bool hasKey = ShortCutToHotKeyModifiers(OpenHotKey, false).key != 0;
    if (!hasKey || result == HotkeyService::Result::Registered ||
        result == HotkeyService::Result::Pending)
        return;
    QString name = FormatShortCutText(OpenHotKey, keyNameFunction());
    if (chbWithWinKey->isChecked())
        name = QStringLiteral("Win+") + name;
    QString text;
    if (result == HotkeyService::Result::Refused)
        text = QStringLiteral("The hotkey %1 is used by another program.").arg(name);
    else if (result == HotkeyService::Result::NoKey)
        text = QStringLiteral("The hotkey %1 cannot be used: this keyboard has no such key.")
                   .arg(name);
    else
        text = QStringLiteral("The hotkey %1 is not available: this desktop offers no "
                              "global hotkey service.")
                   .arg(name);
    m_platform.dialogs.message(this, QStringLiteral("Tavolin"), text, Dialogs::Icon::Warning,
                               {Dialogs::Button::Ok});
}

void TMainForm::RegisterOpenHotKey(ShortCut value)
{
    const HotKeyCode code = ShortCutToHotKeyModifiers(value, chbWithWinKey->isChecked());
    HotKeyAtom = m_platform.hotkeys.addAtom(QString::fromLatin1(SingleInstanceName));
    // The combination pressed in the field is the key pressed; one read from
    // the file is the key that the layout in force gives its virtual key.
    const bool captured = m_openHotKeyNativeKey != 0 && value == OpenHotKey;
    const HotkeyService::Result result =
        captured ? m_platform.hotkeys.registerCapturedHotKey(HotKeyAtom, code.modifiers, code.key,
                                                             m_openHotKeyNativeKey)
                 : m_platform.hotkeys.registerHotKey(HotKeyAtom, code.modifiers, code.key);
    m_lastHotKeyResult = result;
    // A desktop that answers later is taken at its word until it answers.
    m_hotKeyRegistered =
        (result == HotkeyService::Result::Registered || result == HotkeyService::Result::Pending) &&
        code.key != 0;
    keepReachable();
}

void TMainForm::UnregisterOpenHotKey()
{
    m_hotKeyRegistered = false;
    m_platform.hotkeys.unregisterHotKey(HotKeyAtom);
    m_platform.hotkeys.deleteAtom(HotKeyAtom);
}

void TMainForm::HotKeyMessage()
{
    if (AllowHotKeySwitch->isChecked())
        Open1Click();
}

void TMainForm::OpenRequestMessage(const QString &activationToken)
{
    // Nothing more to do: a flood of calls must not hold up the hotkey.
    if (!isApplicationMinimized() && isVisible() && isActiveWindow() && !isMinimized())
        return;
    m_platform.hotkeys.setActivationToken(activationToken);
    Open1Click();
}

void TMainForm::btnReFreshLayoutsLstClick()
{
    // An entry keeps the name of its layout: the choice stays with the
    // layout, wherever the new list puts it, as long as it is installed.
    const QListWidgetItem *was = selectedLayoutEntry();
    const QString chosen = was ? was->data(Qt::UserRole).toString() : QString();
    lstLayoutsList->clear();
    // Up to ten layouts; X has at most four groups.
    const QList<KeyboardLayouts::Entry> layouts = m_platform.layouts.installedLayouts();
    for (qsizetype i = 0; i < layouts.size() && i < 10; ++i) {
        auto *entry = new QListWidgetItem(layouts.at(i).text.left(3), lstLayoutsList);
        entry->setData(Qt::UserRole, layouts.at(i).name);
        if (!chosen.isEmpty() && layouts.at(i).name == chosen)
            lstLayoutsList->setCurrentItem(entry, QItemSelectionModel::ClearAndSelect);
    }
}

QListWidgetItem *TMainForm::selectedLayoutEntry() const
{
    const QList<QListWidgetItem *> selected = lstLayoutsList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TMainForm::CombinationEnter()
{
    PreviousKeyboardLayout = m_platform.layouts.currentLayout();
    m_heldLayout = m_platform.layouts.nameOf(PreviousKeyboardLayout);
    if (!SwitchKeybLayout->isChecked())
        return;
    // With no entry chosen there is nothing to activate; the field then keeps
    // the layout it found.
    const QListWidgetItem *entry = selectedLayoutEntry();
    if (!entry)
        return;
    const QString found = m_heldLayout;
    const QString chosen = entry->data(Qt::UserRole).toString();
    m_heldLayout = chosen; // before activating: the change it causes is ours
    if (m_programLayout->activate(chosen))
        return;
    m_heldLayout = found;
    m_platform.dialogs.message(this, QStringLiteral("Error"),
                               QStringLiteral("Error keyboard layout switching") +
                                   QLatin1Char('\n') + QStringLiteral("Check selected locale"),
                               Dialogs::Icon::Error, okCancel);
    SwitchKeybLayout->setChecked(false);
}

void TMainForm::CombinationExit() {}

void TMainForm::AppMessage(quint32, quint32 toLayout)
{
    // Once the program's windows have hidden or lost the focus, the change is
    // another program's, even while the code field still counts as focused.
    if (!SwitchKeybLayout->isChecked() || !Combination->hasFocus() || !m_programLayout->isFocused())
        return;
    if (m_platform.layouts.nameOf(toLayout) != m_heldLayout)
        m_programLayout->activate(m_heldLayout);
}

void TMainForm::loadHotKeySetting(const QString &text)
{
    if (!text.isEmpty()) {
        OpenHotKey = ParseShortCutText(text, keyNameFunction());
        m_openHotKeyNativeKey = 0;
    }
    if (AllowHotKeySwitch->isChecked())
        RegisterOpenHotKey(OpenHotKey);
    HotKeyEdit->setValue(OpenHotKey);
}

void TMainForm::loadLayoutSetting(const std::optional<QString> &stored)
{
    m_storedLayout = stored;
    btnReFreshLayoutsLstClick();
    if (lstLayoutsList->count() > 0)
        lstLayoutsList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    // With no choice in the file, nothing was lost: the first entry it is.
    bool found = !stored;
    for (int i = 0; stored && i < lstLayoutsList->count(); ++i) {
        if (equalIgnoringAsciiCase(lstLayoutsList->item(i)->text(), *stored)) {
            lstLayoutsList->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            found = true;
        }
    }
    // Without the layout service there is no list to choose from; that was
    // said once already, not at every start.
    if (!found && m_platform.layouts.isAvailable())
        m_platform.dialogs.message(this, QStringLiteral("Error"),
                                   QStringLiteral("Missing early selected keyboard layout") +
                                       QLatin1Char('\n') + QStringLiteral("Select other layout"),
                                   Dialogs::Icon::Error, okCancel);
}

QString TMainForm::hotKeySettingForSave() const
{
    return FormatShortCutText(OpenHotKey, keyNameFunction());
}

QString TMainForm::layoutSettingForSave()
{
    if (lstLayoutsList->count() == 0)
        // Nothing to choose from: keep the user's choice.
        return m_storedLayout.value_or(SettingsKeys::textDefault(SettingsKeys::Key::SelKeybLayout));
    if (!selectedLayoutEntry())
        lstLayoutsList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    return selectedLayoutEntry()->text();
}
