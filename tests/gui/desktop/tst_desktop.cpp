// The open hotkey and the typing layout as the window does them: the real
// widgets, driven with key and mouse events, over the fake platform.
#include "Exec.h"
#include "FakePlatform.h"
#include "HotKeyCaptureEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using Call = FakeHotkeyService::Call;
// The identity the fake service hands out at addAtom. It gives the same one again after a
// deleteAtom, so a second apply also expects c001.
constexpr int Atom = 0xC001;

// Turns the recorded service calls into strings, so a test can compare the whole sequence, order
// included, with one QCOMPARE. Identities and keys are printed in hex without a prefix, modifiers
// in decimal. A native key is appended only when it is not zero: a registration of Ctrl+Alt+Z
// becomes "register c001 mod=3 key=5a", and gains " native=29" when the press carried that code.
QStringList describe(const QList<Call> &calls)
{
    QStringList out;
    for (const Call &c : calls) {
        if (c.what == QLatin1String("register"))
            out.append(QStringLiteral("register %1 mod=%2 key=%3")
                           .arg(c.id, 0, 16)
                           .arg(c.modifiers)
                           .arg(c.key, 0, 16) +
                       (c.nativeKey ? QStringLiteral(" native=%1").arg(c.nativeKey) : QString()));
        else
            out.append(c.what + QLatin1Char(' ') + QString::number(c.id, 16));
    }
    return out;
}

// The line describe() gives for a registration under Atom with no native key. Comparing with it
// therefore also checks that no native key was passed. The modifiers add up as Alt 1, Ctrl 2,
// Shift 4 and Win 8, so Ctrl+Alt with WIN is 11. The format must stay the same as in describe().
QString reg(quint32 modifiers, quint32 key)
{
    return QStringLiteral("register %1 mod=%2 key=%3")
        .arg(Atom, 0, 16)
        .arg(modifiers)
        .arg(key, 0, 16);
}

// Words of a text with blanks between them.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Entries for XKB layout names in that order, each with its language's tag.
QList<KeyboardLayouts::Entry> layoutsNamed(const QStringList &names)
{
    // Looked up by the part of the name before a bracket, so "ru(phonetic)" gets RUS like "ru" and
    // differs from it only in its name. A name that is not in the table gets an empty tag.
    const QHash<QString, QString> tags{{QStringLiteral("us"), QStringLiteral("ENU")},
                                       {QStringLiteral("ru"), QStringLiteral("RUS")},
                                       {QStringLiteral("de"), QStringLiteral("DEU")},
                                       {QStringLiteral("fr"), QStringLiteral("FRA")}};
    QList<KeyboardLayouts::Entry> entries;
    // The handle is the size of the list before the append, that is, the entry's place. In "us ru
    // de" Russian has handle 1, in "ru us de" it has 0. A test that reorders the list thus changes
    // the handles too, and a window that remembered a handle would activate the wrong layout.
    for (const QString &name : names)
        entries.append(
            {tags.value(name.section(QLatin1Char('('), 0, 0)), quint32(entries.size()), name});
    return entries;
}

// ENU with handle 0, RUS with 1 and DEU with 2, the starting list of the tests that later reorder
// or shorten it.
QList<KeyboardLayouts::Entry> usRuDe()
{
    return layoutsNamed(words("us ru de"));
}

// A window over the fakes, built with an empty settings folder of its own.
struct Form
{
    // The order of these members matters. They are destroyed in reverse, so the window goes first,
    // while the fakes it was built on and its settings folder still exist.
    QTemporaryDir config;
    FakePlatform fake;
    std::unique_ptr<TMainForm> form;
    QStringList loadMessages; // the texts of the messages the load showed

    // Entries without a name are named by their text and place.
    static QList<KeyboardLayouts::Entry> named(QList<KeyboardLayouts::Entry> layouts)
    {
        // Gives each entry an identity for the window to tell it by. Two entries with the text RUS
        // and the handles 1 and 7 become "RUS#1" and "RUS#7", so they count as different layouts.
        // A name already set, as layoutsNamed() does, is kept.
        for (KeyboardLayouts::Entry &entry : layouts) {
            if (entry.name.isEmpty())
                entry.name = entry.text + QLatin1Char('#') + QString::number(entry.handle);
        }
        return layouts;
    }

    // Builds the window in the order its constructor needs: settings folder, settings file and
    // layout list first, since the load runs while the window is being built. What the fakes
    // recorded during that load is then dropped, so a test sees only the calls it causes itself;
    // the message texts alone are kept, in loadMessages.
    explicit Form(QList<KeyboardLayouts::Entry> layouts = {{QStringLiteral("ENU"), 0},
                                                           {QStringLiteral("RUS"), 1}},
                  const QByteArray &ini = {})
    {
        // Must be set before the window is built, or the load would read the settings of whoever
        // runs the tests.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // With empty contents no file is written at all, which is how a first start is tested. The
        // file object ends with this block, so its contents are flushed to disk before the window
        // reads them.
        if (!ini.isEmpty()) {
            QDir().mkpath(config.filePath(QStringLiteral("Tavolin")));
            QFile file(config.filePath(QStringLiteral("Tavolin/tavolin.ini")));
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        // Set before the window exists, because the load fills the list and selects the stored
        // layout from it.
        fake.layouts.layouts = named(layouts);
        form = std::make_unique<TMainForm>(fake.bundle());
        for (const auto &message : std::as_const(fake.dialogs.messages))
            loadMessages.append(message.text);
        // Cleared only after the message texts were copied out above.
        fake.hotkeys.calls.clear();
        fake.dialogs.messages.clear();
        fake.layouts.activations.clear();
    }
    // Lets a test write f-> for the window's own members and f. for the fakes and helpers.
    TMainForm *operator->() const { return form.get(); }

    // Shows the window active with the focus in another field than the code's.
    bool showActive()
    {
        // The page with the input fields has to be in front, since a widget on a hidden page
        // cannot take the focus.
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        form->show();
        form->activateWindow();
        // The focus and layout handling depends on the window being active, and activation is
        // asynchronous. Returning false lets the caller stop with QVERIFY instead of failing later
        // on something unrelated.
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        form->AdditParamsEdit->setFocus();
        // Showing put the focus in the code field first; that entry is not the test's.
        fake.layouts.activations.clear();
        // Confirms the starting point the callers rely on: a later focusCode() is then a real
        // entry into the code field and not a call without effect.
        return form->AdditParamsEdit->hasFocus();
    }
    // Raises a focus-in event only when the code field does not have the focus yet, so tests that
    // need a second entry move to AdditParamsEdit in between.
    void focusCode() { form->Combination->setFocus(); }
    // No entry is selected: the chosen layout went away at a refresh.
    void chooseNothing()
    {
        // Takes the way a user would. Row 0 is chosen, its layout disappears and a refresh drops
        // the choice; then the layout comes back and a second refresh lists it again, but does not
        // choose it again. Needs at least one layout in the list, as removeFirst() may not be
        // called on an empty one.
        const QList<KeyboardLayouts::Entry> all = fake.layouts.layouts;
        form->lstLayoutsList->setCurrentRow(0);
        fake.layouts.layouts.removeFirst();
        form->btnReFreshLayoutsLstClick();
        fake.layouts.layouts = all;
        form->btnReFreshLayoutsLstClick();
        // A failed QCOMPARE in a helper returns from the helper only; the calling test is marked
        // as failed but runs on.
        QCOMPARE(selectedRow(), -1);
    }
    // The texts of the rows as shown, from top to bottom.
    QStringList entries() const
    {
        QStringList t;
        for (int i = 0; i < form->lstLayoutsList->count(); ++i)
            t.append(form->lstLayoutsList->item(i)->text());
        return t;
    }
    // The row of the one selected entry, -1 when none is selected, and -2 when several are. The
    // last value matches no expected row, so a multiple selection fails the comparison instead of
    // passing as its first row. Selected items are asked for, not the current row, because a list
    // can have a current row with nothing selected.
    int selectedRow() const
    {
        const auto selected = form->lstLayoutsList->selectedItems();
        return selected.size() == 1 ? form->lstLayoutsList->row(selected.first())
                                    : (selected.isEmpty() ? -1 : -2);
    }
};

} // namespace

// Each slot without the _data ending is a test, and a slot with that ending supplies its rows. A
// test, and each row of one, builds a Form of its own, so no hotkey, layout or setting carries
// over. The usual course is to set the switches and the fakes, send real key, mouse or focus
// events, and then compare what the fakes recorded with what the window shows.
class TestDesktop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- the hotkey ----

    void applyRegistersTheCapturedCombination_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("qtModifiers");
        QTest::addColumn<bool>("withWin");
        QTest::addColumn<bool>("openOnHotkey");
        QTest::addColumn<QString>("registration");
        // Alt 1 and Ctrl 2 give 3, and 0x51 is the virtual key of Q. The next row differs only in
        // the WIN switch, which adds 8 and makes 11.
        QTest::newRow("Ctrl+Alt+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << false << true << reg(3, 0x51);
        QTest::newRow("Ctrl+Alt+Q with WIN")
            << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::AltModifier) << true << true
            << reg(11, 0x51);
        // Apply registers even with "open on hotkey" off; that switch is looked at when the key is
        // pressed, not here.
        QTest::newRow("Shift+F12, open on hotkey off")
            << int(Qt::Key_F12) << int(Qt::ShiftModifier) << false << false << reg(4, 0x7B);
    }
    void applyRegistersTheCapturedCombination()
    {
        QFETCH(int, qtKey);
        QFETCH(int, qtModifiers);
        QFETCH(bool, withWin);
        QFETCH(bool, openOnHotkey);
        QFETCH(QString, registration);
        Form f;
        f->AllowHotKeySwitch->setChecked(openOnHotkey);
        f->chbWithWinKey->setChecked(withWin);
        // Cleared after the switches were set, so the flag checked at the end can come only from
        // the key or the apply that follow.
        f->SetSettingsModified(false);
        QTest::keyClick(f->HotKeyEdit, Qt::Key(qtKey), Qt::KeyboardModifiers(qtModifiers));
        QVERIFY(f.fake.hotkeys.calls.isEmpty()); // typed, not yet applied
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        // The first apply unregisters the identity it has (none yet: 0).
        QCOMPARE(describe(f.fake.hotkeys.calls),
                 (QStringList{QStringLiteral("unregister 0"), QStringLiteral("deleteAtom 0"),
                              QStringLiteral("addAtom c001"), registration}));
        // Apply takes the field's value over as the hotkey in force and keeps the new identity,
        // which the next apply has to unregister.
        QCOMPARE(f->OpenHotKey, f->HotKeyEdit->value());
        QCOMPARE(f->HotKeyAtom, Atom);
        QVERIFY(f->SettingsModified);
        QVERIFY(f.fake.dialogs.messages.isEmpty());
    }

    // The hotkey is the key pressed in the field, whatever the layout says of
    // it; one read from the file has only its virtual key.
    void theKeyPressedIsRegistered()
    {
        Form f;
        // Built by hand because the event needs a native scan code, here 29, which QTest::keyClick
        // does not take. The code must arrive at the service together with the virtual key 0x5A.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, 29, 0,
                        0, QStringLiteral("z"));
        QApplication::sendEvent(f->HotKeyEdit, &press);
        QCOMPARE(f->HotKeyEdit->text(), QStringLiteral("Ctrl+Alt+Z"));
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        QCOMPARE(describe(f.fake.hotkeys.calls).last(),
                 reg(3, 0x5A) + QStringLiteral(" native=29"));
        // Applied again, it is the same key.
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        QCOMPARE(describe(f.fake.hotkeys.calls).last(),
                 reg(3, 0x5A) + QStringLiteral(" native=29"));

        // A value put in the field names no key pressed.
        f->HotKeyEdit->setValue(0xC05A);
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        QCOMPARE(describe(f.fake.hotkeys.calls).last(), reg(3, 0x5A));

        // Pressed and applied once more so that a native key is known again before the load. The
        // switch is turned on because a load registers nothing without it; the last call would
        // then still be the apply's with native=29, and the comparison would fail.
        QApplication::sendEvent(f->HotKeyEdit, &press);
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        f->AllowHotKeySwitch->setChecked(true);
        f->loadHotKeySetting(QStringLiteral("Ctrl+Alt+Z"));
        QCOMPARE(describe(f.fake.hotkeys.calls).last(), reg(3, 0x5A));
    }

    // The WIN switch is read when a registration is made. Toggling it leaves the registered hotkey
    // as it is, and the next apply replaces that one.
    void winKeySwitchCountsAtTheNextRegistration()
    {
        Form f;
        QTest::keyClick(f->HotKeyEdit, Qt::Key_Q, Qt::ControlModifier);
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        f.fake.hotkeys.calls.clear();
        f->chbWithWinKey->setChecked(true);
        QVERIFY(f.fake.hotkeys.calls.isEmpty()); // the switch alone registers nothing
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        // The old registration goes before the new one is made: unregister and deleteAtom with the
        // identity of the first apply, then a new atom. Ctrl 2 and Win 8 give modifiers 10.
        QCOMPARE(describe(f.fake.hotkeys.calls),
                 (QStringList{QStringLiteral("unregister c001"), QStringLiteral("deleteAtom c001"),
                              QStringLiteral("addAtom c001"), reg(2 | 8, 0x51)}));
    }

    // An empty field is the value 0. Apply does not treat it specially: it registers key 0 without
    // modifiers, shows no message, and the text to be saved is empty.
    void applyWithAnEmptyFieldRegistersKeyZero()
    {
        Form f;
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        QCOMPARE(describe(f.fake.hotkeys.calls).last(), reg(0, 0));
        QCOMPARE(f->hotKeySettingForSave(), QString());
        QVERIFY(f.fake.dialogs.messages.isEmpty());
    }

    // The value loaded and the calls made for it. Unlike apply, a load unregisters nothing first,
    // so the expected calls start with addAtom.
    void loadRegistersOnlyWithOpenOnHotkey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("openOnHotkey");
        QTest::addColumn<bool>("withWin");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("calls");
        const QString add = QStringLiteral("addAtom c001");
        QTest::newRow("on") << QStringLiteral("Ctrl+Alt+Q") << true << false << 0xC051
                            << QStringList{add, reg(3, 0x51)};
        // The stored text is read without regard to case and with its modifiers in any order:
        // "alt+ctrl+q" gives the same 0xC051 as "Ctrl+Alt+Q". WIN comes from its own switch, not
        // from the text.
        QTest::newRow("on with WIN") << QStringLiteral("alt+ctrl+q") << true << true << 0xC051
                                     << QStringList{add, reg(11, 0x51)};
        QTest::newRow("off") << QStringLiteral("Ctrl+Alt+Q") << false << false << 0xC051
                             << QStringList{};
        // An unknown key name voids the whole text. The Ctrl in front of it is dropped too, so the
        // registration has modifiers 0 and not 2.
        QTest::newRow("a text naming no key: 0, registered all the same")
            << QStringLiteral("Ctrl+Nothing") << true << false << 0 << QStringList{add, reg(0, 0)};
    }
    void loadRegistersOnlyWithOpenOnHotkey()
    {
        QFETCH(QString, text);
        QFETCH(bool, openOnHotkey);
        QFETCH(bool, withWin);
        QFETCH(int, value);
        QFETCH(QStringList, calls);
        Form f;
        f->AllowHotKeySwitch->setChecked(openOnHotkey);
        f->chbWithWinKey->setChecked(withWin);
        f.fake.hotkeys.nextResult = HotkeyService::Result::Refused; // silent at load
        f->loadHotKeySetting(text);
        // Both the hotkey in force and the field take the loaded value, even though the service
        // refuses it and even when the switch is off and nothing is registered.
        QCOMPARE(int(f->OpenHotKey), value);
        QCOMPARE(int(f->HotKeyEdit->value()), value);
        QCOMPARE(describe(f.fake.hotkeys.calls), calls);
        QVERIFY(f.fake.dialogs.messages.isEmpty());
    }

    // An empty text means no change, not no hotkey. The value already held is registered, shown
    // and saved again: 0x4070 is Ctrl 0x4000 with F1 0x70, hence modifiers 2 and key 0x70.
    void anEmptyStoredTextKeepsTheHotkey()
    {
        Form f;
        f->OpenHotKey = 0x4070; // Ctrl+F1
        f->AllowHotKeySwitch->setChecked(true);
        f->loadHotKeySetting(QString());
        QCOMPARE(int(f->OpenHotKey), 0x4070);
        QCOMPARE(describe(f.fake.hotkeys.calls).last(), reg(2, 0x70));
        QCOMPARE(f->HotKeyEdit->text(), QStringLiteral("Ctrl+F1"));
        QCOMPARE(f->hotKeySettingForSave(), QStringLiteral("Ctrl+F1"));
    }

    // The switch is read at each press, so turning it on or off takes effect without another
    // apply. Opening shows the window, activates it once, brings the first page to the front and
    // puts the focus in the code field.
    void hotkeyOpensOnlyWithOpenOnHotkey()
    {
        Form f;
        f->hideApplication();
        QVERIFY(!f->isVisible());
        f->AllowHotKeySwitch->setChecked(false);
        f.fake.hotkeys.press(Atom);
        QVERIFY(!f->isVisible());
        QCOMPARE(f.fake.hotkeys.activations, 0);

        // Another page is chosen first, so the check below shows that opening really goes back to
        // the first one.
        f->PageControl1->setCurrentWidget(f->TabSheet2);
        f->AllowHotKeySwitch->setChecked(true); // no further apply needed
        f.fake.hotkeys.press(12345);            // the identity is not examined
        QVERIFY(f->isVisible());
        QCOMPARE(f.fake.hotkeys.activations, 1);
        QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QCOMPARE(QApplication::focusWidget(), f->Combination);
    }

    // The bus's request opens whatever "Open on hotkey" says, handing its
    // token to the activation; a window already shown and active is left as
    // it is (a flood of requests does nothing more).
    void openRequestOpensAlwaysAndOnlyWhenAway_data()
    {
        QTest::addColumn<bool>("openOnHotkey");
        QTest::newRow("Open on hotkey checked") << true;
        QTest::newRow("Open on hotkey unchecked") << false;
    }
    void openRequestOpensAlwaysAndOnlyWhenAway()
    {
        QFETCH(bool, openOnHotkey);
        Form f;
        f->AllowHotKeySwitch->setChecked(openOnHotkey);
        f->hideApplication();
        f->PageControl1->setCurrentWidget(f->TabSheet2);
        // The token has to be with the service by the time the window is activated; the fake notes
        // which one it held at that moment.
        f->OpenRequestMessage(QStringLiteral("token-1"));
        QVERIFY(f->isVisible());
        QCOMPARE(f.fake.hotkeys.activations, 1);
        QCOMPARE(f.fake.hotkeys.tokensAtActivation, QStringList{QStringLiteral("token-1")});
        QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet1);
        // The window must really be active before the flood below, since only a shown and active
        // window ignores further requests.
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QCOMPARE(QApplication::focusWidget(), f->Combination);

        // Moved off the first page as a marker: had one of the requests opened the window again,
        // the page would have jumped back to TabSheet1.
        f->PageControl1->setCurrentWidget(f->TabSheet2);
        for (int i = 0; i < 1000; ++i)
            f->OpenRequestMessage(QString());
        QCOMPARE(f.fake.hotkeys.activations, 1);
        QCOMPARE(f->PageControl1->currentWidget(), f->TabSheet2);
    }

    // A refusal at "Apply" is said, naming the combination; at load it is not.
    void refusalIsReportedAtApply_data()
    {
        // The result is carried as an int and cast back in the test. An empty text stands for no
        // message at all.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("withWin");
        QTest::addColumn<QString>("text");
        QTest::newRow("held by another program")
            << int(HotkeyService::Result::Refused) << false
            << QStringLiteral("The hotkey Ctrl+Alt+Q is used by another program.");
        QTest::newRow("held by another program, with WIN")
            << int(HotkeyService::Result::Refused) << true
            << QStringLiteral("The hotkey Win+Ctrl+Alt+Q is used by another program.");
        QTest::newRow("no such key") << int(HotkeyService::Result::NoKey) << false
                                     << QStringLiteral("The hotkey Ctrl+Alt+Q cannot be used: "
                                                       "this keyboard has no such key.");
        QTest::newRow("registered") << int(HotkeyService::Result::Registered) << false << QString();
        // Said on standard error once at the start, and at every apply.
        QTest::newRow("no hotkey service")
            << int(HotkeyService::Result::Unavailable) << false
            << QStringLiteral("The hotkey Ctrl+Alt+Q is not available: this desktop offers no "
                              "global hotkey service.");
    }
    void refusalIsReportedAtApply()
    {
        QFETCH(int, result);
        QFETCH(bool, withWin);
        QFETCH(QString, text);
        Form f;
        f->chbWithWinKey->setChecked(withWin);
        // Set before the click, as the service answers the registration at once with this result.
        f.fake.hotkeys.nextResult = HotkeyService::Result(result);
        QTest::keyClick(f->HotKeyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        if (text.isEmpty()) {
            QVERIFY(f.fake.dialogs.messages.isEmpty());
            return;
        }
        // One message only, with the plain caption and a single Ok button. For the row with WIN
        // the message names Win, while the text to be saved below is still Ctrl+Alt+Q, because WIN
        // is stored apart from the combination.
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
        const auto &m = f.fake.dialogs.messages.first();
        QCOMPARE(m.caption, QStringLiteral("Tavolin"));
        QCOMPARE(m.text, text);
        QCOMPARE(m.buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
        // The refused combination is still the one stored.
        QCOMPARE(f->hotKeySettingForSave(), QStringLiteral("Ctrl+Alt+Q"));
    }

    // A desktop that asks the user answers after "Apply" has returned.
    void aLateAnswerIsReportedAfterApplyOnly_data()
    {
        QTest::addColumn<bool>("fromApply");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused after apply")
            << true << int(HotkeyService::Result::Refused)
            << QStringLiteral("The hotkey Ctrl+Alt+Q is used by another program.");
        QTest::newRow("granted after apply")
            << true << int(HotkeyService::Result::Registered) << QString();
        QTest::newRow("refused after the load")
            << false << int(HotkeyService::Result::Refused) << QString();
    }
    void aLateAnswerIsReportedAfterApplyOnly()
    {
        QFETCH(bool, fromApply);
        QFETCH(int, answer);
        QFETCH(QString, text);
        Form f;
        // Pending makes the registration return without a verdict; the verdict comes later through
        // registrationFinished.
        f.fake.hotkeys.nextResult = HotkeyService::Result::Pending;
        if (fromApply) {
            QTest::keyClick(f->HotKeyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
            QTest::mouseClick(f->ApplyNewHotKey, Qt::LeftButton);
        } else {
            f->AllowHotKeySwitch->setChecked(true);
            f->loadHotKeySetting(QStringLiteral("Ctrl+Alt+Q"));
        }
        QVERIFY(f.fake.dialogs.messages.isEmpty()); // nothing known yet
        // Read only after the apply or load, because each registration assigns the identity anew.
        const int atom = f->HotKeyAtom;
        // An answer for another registration says nothing.
        Q_EMIT f.fake.hotkeys.registrationFinished(atom + 1, HotkeyService::Result::Refused);
        QVERIFY(f.fake.dialogs.messages.isEmpty());
        // The answer for this registration. It is reported only if it is a refusal and the
        // registration came from "Apply"; after a load it stays silent, like a refusal given at
        // once.
        Q_EMIT f.fake.hotkeys.registrationFinished(atom, HotkeyService::Result(answer));
        if (text.isEmpty()) {
            QVERIFY(f.fake.dialogs.messages.isEmpty());
            return;
        }
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
        QCOMPARE(f.fake.dialogs.messages.first().text, text);
        // Said once: a second answer to the same press is not said again.
        Q_EMIT f.fake.hotkeys.registrationFinished(atom, HotkeyService::Result(answer));
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
    }

    // ---- the capture field ----

    void captureFieldRecordsOneCombination_data()
    {
        // A value is the virtual key in the low byte with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000
        // added. Shift+Ctrl+Alt+F12 is thus 0xE000 plus 0x7B, which gives 0xE07B.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("qtModifiers");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl+Alt+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << 0xC051 << QStringLiteral("Ctrl+Alt+Q");
        QTest::newRow("Shift+Ctrl+Alt+F12")
            << int(Qt::Key_F12) << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
            << 0xE07B << QStringLiteral("Shift+Ctrl+Alt+F12");
        // A ShortCut has no bit for the Windows key, so it is dropped and the rest is kept. WIN is
        // asked for with the separate switch.
        QTest::newRow("the Windows key is left out")
            << int(Qt::Key_Q) << int(Qt::MetaModifier | Qt::ControlModifier) << 0x4051
            << QStringLiteral("Ctrl+Q");
        QTest::newRow("a key alone") << int(Qt::Key_F5) << 0 << 0x74 << QStringLiteral("F5");
        // The keypad has virtual keys of its own, 0x67 for its 7, but the text shows just the
        // digit.
        QTest::newRow("keypad digit")
            << int(Qt::Key_7) << int(Qt::ControlModifier | Qt::KeypadModifier) << 0x4067
            << QStringLiteral("Ctrl+7");
        QTest::newRow("arrow") << int(Qt::Key_Left) << int(Qt::AltModifier) << 0x8025
                               << QStringLiteral("Alt+Left");
        QTest::newRow("punctuation, named by the layout")
            << int(Qt::Key_Semicolon) << int(Qt::ControlModifier) << 0x40BA
            << QStringLiteral("Ctrl+Ж");
        // Tab and Backspace have uses of their own in a field, moving the focus and clearing it.
        // With Ctrl held they must be recorded like other keys.
        QTest::newRow("Ctrl+Tab is recorded")
            << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 0x4009 << QStringLiteral("Ctrl+Tab");
        QTest::newRow("Ctrl+Backspace is recorded")
            << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << 0x4008
            << QStringLiteral("Ctrl+BkSp");
    }
    void captureFieldRecordsOneCombination()
    {
        QFETCH(int, qtKey);
        QFETCH(int, qtModifiers);
        QFETCH(int, value);
        QFETCH(QString, text);
        Form f;
        // Only the punctuation row needs this name. It shows that the text comes from the
        // platform's key names, while the value 0x40BA stays the same for each layout.
        f.fake.keyNames.names.insert(0xBA, QStringLiteral("Ж"));
        QSignalSpy changed(f->HotKeyEdit, &HotKeyCaptureEdit::valueChanged);
        QTest::keyClick(f->HotKeyEdit, Qt::Key(qtKey), Qt::KeyboardModifiers(qtModifiers));
        QCOMPARE(int(f->HotKeyEdit->value()), value);
        QCOMPARE(f->HotKeyEdit->text(), text);
        // keyClick also presses and releases the modifier keys, and those must not signal a value.
        // One combination gives one signal, carrying the new value.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<ShortCut>(), ShortCut(value));
    }

    // With a Cyrillic layout in force Qt reports the Cyrillic letter; the key is
    // found by the window system's own code for it.
    void captureFieldFindsKeysOfOtherLayouts()
    {
        Form f;
        // Teaches the fake that scan code 24 is the virtual key 0x51. The event's Cyrillic letter
        // has no virtual key of its own, so the field falls back on this code and gets Alt 0x8000
        // with 0x51.
        f.fake.keyNames.nativeKeys.insert(24, 0x51);
        QKeyEvent press(QEvent::KeyPress, 0x0419, Qt::AltModifier, 24, 0, 0,
                        QStringLiteral("\u0439"));
        QApplication::sendEvent(f->HotKeyEdit, &press);
        QCOMPARE(int(f->HotKeyEdit->value()), 0x8051);
        QCOMPARE(f->HotKeyEdit->text(), QStringLiteral("Alt+Q"));
        // A key neither knows leaves the value alone.
        QKeyEvent unknown(QEvent::KeyPress, 0x0416, Qt::AltModifier, 99, 0, 0);
        QApplication::sendEvent(f->HotKeyEdit, &unknown);
        QCOMPARE(int(f->HotKeyEdit->value()), 0x8051);
    }

    // While modifiers are held, the text previews them with a trailing plus; value() keeps the
    // last full combination, here Ctrl+F2 as 0x4071. When the last modifier is released, the text
    // goes back to that combination.
    void captureFieldShowsHeldModifiersOnly()
    {
        Form f;
        HotKeyCaptureEdit *edit = f->HotKeyEdit;
        QTest::keyClick(edit, Qt::Key_F2, Qt::ControlModifier);
        QTest::keyPress(edit, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(edit, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(edit->text(), QStringLiteral("Ctrl+Alt+"));
        QCOMPARE(int(edit->value()), 0x4071); // modifiers alone are no value
        // One release at a time (QTest's would release every modifier at once).
        QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QApplication::sendEvent(edit, &altUp);
        QCOMPARE(edit->text(), QStringLiteral("Ctrl+"));
        QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(edit, &ctrlUp);
        QCOMPARE(edit->text(), QStringLiteral("Ctrl+F2"));
    }

    // Without modifiers these two keys clear the field to value 0 and an empty text. With a
    // modifier they are keys like others, see the Ctrl+Backspace row above.
    void backspaceOrDeleteAloneEmptiesTheField_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("Delete") << int(Qt::Key_Delete);
    }
    void backspaceOrDeleteAloneEmptiesTheField()
    {
        QFETCH(int, qtKey);
        Form f;
        QTest::keyClick(f->HotKeyEdit, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(f->HotKeyEdit, Qt::Key(qtKey));
        QCOMPARE(int(f->HotKeyEdit->value()), 0);
        QCOMPARE(f->HotKeyEdit->text(), QString());
    }

    // ---- the layout list ----

    void refreshListsTheLayouts()
    {
        // Two entries share the text RUS, and one text is longer than three characters. Both RUS
        // rows stay in the list, and DEUTSCH is shown cut to DEU.
        Form f({{QStringLiteral("ENU"), 0},
                {QStringLiteral("RUS"), 1},
                {QStringLiteral("RUS"), 7},
                {QStringLiteral("DEUTSCH"), 3}});
        f->lstLayoutsList->clearSelection();
        f->SetSettingsModified(false);
        QTest::mouseClick(f->btnReFreshLayoutsLst, Qt::LeftButton);
        QCOMPARE(f.entries(), (QStringList{QStringLiteral("ENU"), QStringLiteral("RUS"),
                                           QStringLiteral("RUS"), QStringLiteral("DEU")}));
        // A refresh selects nothing by itself and does not mark the settings as changed.
        QCOMPARE(f.selectedRow(), -1);
        QVERIFY(!f->SettingsModified);
    }

    // The list changes (another order, a layout gone) and the user refreshes
    // it: the chosen layout stays chosen where it now stands, or nothing is
    // when it is gone.
    void refreshKeepsTheChosenLayout_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QStringList>("after"); // names, in the new order
        QTest::addColumn<int>("selected");
        // The choice is followed by the layout's name. Here ru moves from row 1 to row 0, and its
        // handle changes from 1 to 0 as well, so neither the row nor the handle could find it.
        QTest::newRow("another order") << 1 << words("ru us de") << 0;
        QTest::newRow("one added before it") << 2 << words("fr us ru de") << 3;
        QTest::newRow("the same list") << 2 << words("us ru de") << 2;
        // Both names show as RUS, so a match by the shown text would wrongly keep the choice.
        QTest::newRow("its variant is another layout") << 1 << words("us ru(phonetic) de") << -1;
        QTest::newRow("gone") << 1 << words("us de") << -1;
        QTest::newRow("none chosen") << -1 << words("ru us de") << -1;
    }
    void refreshKeepsTheChosenLayout()
    {
        QFETCH(int, chosen);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        Form f(usRuDe());
        if (chosen >= 0)
            f->lstLayoutsList->setCurrentRow(chosen);
        else
            f->lstLayoutsList->clearSelection();
        // Only the desktop's list changes here; the window's list still shows the old order until
        // the refresh is clicked.
        f.fake.layouts.layouts = layoutsNamed(after);
        QTest::mouseClick(f->btnReFreshLayoutsLst, Qt::LeftButton);
        QCOMPARE(f.selectedRow(), selected);
    }

    // "RUS" stays Russian after the desktop's list changed under it: chosen
    // at load, then the list reordered without a refresh.
    void theChosenLayoutIsActivatedByWhatItIs()
    {
        Form f(usRuDe());
        f->loadLayoutSetting(QStringLiteral("RUS"));
        f->SwitchKeybLayout->setChecked(true);
        f.fake.layouts.current = 2; // the user works in German
        QVERIFY(f.showActive());
        // Now ru has handle 0, us has 1 and de still has 2. The window has not been refreshed and
        // was loaded when ru had handle 1.
        f.fake.layouts.layouts = layoutsNamed(words("ru us de"));
        f.fake.layouts.current = 2;
        f.focusCode();
        QCOMPARE(f.fake.layouts.activations, QList<quint32>{0}); // "ru", now first
        // The user's switch keys in the code field are undone to Russian.
        f.fake.layouts.setCurrent(1);
        // The window judges a layout change only once events run, so the undoing cannot be seen
        // before this.
        QCoreApplication::processEvents();
        QCOMPARE(f.fake.layouts.current, 0u);
        // The window goes: German, where it stands now, comes back; and
        // after another change of the list, Russian comes with the window.
        f->hideApplication();
        QCOMPARE(f.fake.layouts.current, 2u);
        // The list changes while the window is hidden: de has handle 0 now and ru has 2. Both the
        // session's layout and the window's own must be found again by name.
        f.fake.layouts.layouts = layoutsNamed(words("de us ru"));
        f.fake.layouts.current = 0;
        f->Open1Click();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QCOMPARE(f.fake.layouts.current, 2u);
        f->hideApplication();
        QCOMPARE(f.fake.layouts.current, 0u);
    }

    // A chosen layout that is no longer installed is not taken for another:
    // its activation fails as a refused one does.
    void aChosenLayoutThatWentActivatesNothing()
    {
        Form f(usRuDe());
        f->loadLayoutSetting(QStringLiteral("RUS"));
        f->SwitchKeybLayout->setChecked(true);
        QVERIFY(f.showActive());
        // With ru gone, its old handle 1 now belongs to German. Activating by the remembered
        // handle would go through without an error and pick the wrong layout.
        f.fake.layouts.layouts = layoutsNamed(words("us de"));
        f.fake.layouts.current = 1; // German, now second
        f.focusCode();
        QVERIFY(f.fake.layouts.activations.isEmpty());
        QCOMPARE(f.fake.layouts.current, 1u);
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
        QCOMPARE(f.fake.dialogs.messages.first().text,
                 QStringLiteral("Error keyboard layout switching\nCheck selected locale"));
        // As after a refused activation, the option is turned off, so the next entry does not
        // bring the message again.
        QVERIFY(!f->SwitchKeybLayout->isChecked());
    }

    // Twelve layouts are offered and the first ten are listed.
    void refreshHoldsAtMostTenLayouts()
    {
        QList<KeyboardLayouts::Entry> many;
        for (quint32 i = 0; i < 12; ++i)
            many.append({QStringLiteral("L%1").arg(i), i});
        Form f(many);
        f->btnReFreshLayoutsLstClick();
        QCOMPARE(f->lstLayoutsList->count(), 10);
    }

    // Matching ignores the case of ASCII letters only. When nothing matches, the first entry is
    // selected and the error box appears; with an empty list nothing can be selected, and the box
    // appears all the same.
    void loadSelectsTheStoredLayout_data()
    {
        QTest::addColumn<QStringList>("layouts");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("missing");
        const QStringList enuRus{QStringLiteral("ENU"), QStringLiteral("RUS")};
        QTest::newRow("the default enu") << enuRus << QStringLiteral("enu") << 0 << false;
        QTest::newRow("RUS in another case") << enuRus << QStringLiteral("rUs") << 1 << false;
        // The search does not stop at the first match: of the RUS entries in rows 0 and 2, row 2
        // is taken.
        QTest::newRow("two of one language: the later")
            << QStringList{QStringLiteral("RUS"), QStringLiteral("ENU"), QStringLiteral("RUS")}
            << QStringLiteral("RUS") << 2 << false;
        QTest::newRow("missing: entry 0 and the dialog")
            << enuRus << QStringLiteral("deu") << 0 << true;
        QTest::newRow("only ASCII letters ignore case")
            << QStringList{QStringLiteral("ENU"), QStringLiteral("ÉST")} << QStringLiteral("éST")
            << 0 << true;
        // The e matches E, while the hyphen and the digit have to be the same.
        QTest::newRow("non-letters match exactly")
            << QStringList{QStringLiteral("ENU"), QStringLiteral("E-1")} << QStringLiteral("e-1")
            << 1 << false;
        QTest::newRow("no layouts at all") << QStringList{} << QStringLiteral("enu") << -1 << true;
    }
    void loadSelectsTheStoredLayout()
    {
        QFETCH(QStringList, layouts);
        QFETCH(QString, stored);
        QFETCH(int, selected);
        QFETCH(bool, missing);
        QList<KeyboardLayouts::Entry> entries;
        for (const QString &t : layouts)
            entries.append({t, quint32(entries.size())});
        Form f(entries);
        f->loadLayoutSetting(stored);
        QCOMPARE(f.selectedRow(), selected);
        if (!missing) {
            QVERIFY(f.fake.dialogs.messages.isEmpty());
            return;
        }
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
        const auto &m = f.fake.dialogs.messages.first();
        QCOMPARE(m.caption, QStringLiteral("Error"));
        QCOMPARE(m.text,
                 QStringLiteral("Missing early selected keyboard layout\nSelect other layout"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        QCOMPARE(m.buttons, (QList<Dialogs::Button>{Dialogs::Button::Ok, Dialogs::Button::Cancel}));
    }

    // The layout rows of a settings file as the load reads them, on a
    // machine without a US layout: the box only for a choice that was lost.
    void loadOfTheStoredLayoutRow_data()
    {
        QTest::addColumn<QByteArray>("row"); // "-": no settings file at all
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("box");
        // A missing file and a missing key both mean that no choice was ever made, so the first
        // layout is taken without a box. An empty value is a stored choice that matches nothing,
        // and does bring the box.
        QTest::newRow("no file: the first, quietly") << QByteArray("-") << 0 << false;
        QTest::newRow("no key: the first, quietly") << QByteArray() << 0 << false;
        QTest::newRow("a key that matches") << QByteArray("SelKeybLayout=rus\n") << 1 << false;
        QTest::newRow("a key that matches nothing")
            << QByteArray("SelKeybLayout=enu\n") << 0 << true;
        QTest::newRow("an empty key matches nothing")
            << QByteArray("SelKeybLayout=\n") << 0 << true;
    }
    void loadOfTheStoredLayoutRow()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, selected);
        QFETCH(bool, box);
        // The dash becomes empty contents, for which Form writes no file. The other rows get the
        // section with the switch line, followed by the row under test, which may be empty.
        const QByteArray ini =
            row == "-" ? QByteArray() : "[DovraneCommonSettings]\nSwitchKeybLayout=1\n" + row;
        // The list holds DEU and RUS only, so a stored enu finds nothing.
        Form f(layoutsNamed(words("de ru")), ini);
        QCOMPARE(f.selectedRow(), selected);
        QStringList expected;
        if (box)
            expected.append(
                QStringLiteral("Missing early selected keyboard layout\nSelect other layout"));
        // Compared with loadMessages, since Form has already cleared the fake's own list of
        // messages by now.
        QCOMPARE(f.loadMessages, expected);
    }

    void withoutTheLayoutServiceTheLoadSaysNothing()
    {
        Form f(QList<KeyboardLayouts::Entry>{});
        // Distinguishes a desktop without a layout service from one whose service lists no
        // layouts: the same empty list brings the box when the service is there.
        f.fake.layouts.available = false;
        f->loadLayoutSetting(QStringLiteral("rus"));
        QVERIFY(f.fake.dialogs.messages.isEmpty());
        // With nothing to choose from, the stored choice is kept for the next start.
        QCOMPARE(f->layoutSettingForSave(), QStringLiteral("rus"));
    }

    // Asking for the setting to save has a side effect: with nothing selected it selects entry 0
    // and returns that one's text. A selected entry is returned as it is.
    void saveSelectsEntryZeroWhenNoneIs()
    {
        Form f;
        f.chooseNothing();
        QCOMPARE(f->layoutSettingForSave(), QStringLiteral("ENU"));
        QCOMPARE(f.selectedRow(), 0); // and the selection stays on screen
        f->lstLayoutsList->setCurrentRow(1);
        QCOMPARE(f->layoutSettingForSave(), QStringLiteral("RUS"));
    }

    // ---- the layout while a code is typed ----

    void focusEntryActivatesTheChosenLayout_data()
    {
        // The layout is activated only when the option is on and an entry is chosen. A missing
        // choice is not an error and brings no message.
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<quint32>>("activations");
        QTest::newRow("option on, RUS chosen") << true << 1 << QList<quint32>{1};
        QTest::newRow("option off") << false << 1 << QList<quint32>{};
        QTest::newRow("no entry chosen") << true << -1 << QList<quint32>{};
    }
    void focusEntryActivatesTheChosenLayout()
    {
        QFETCH(bool, option);
        QFETCH(int, selected);
        QFETCH(QList<quint32>, activations);
        Form f;
        // Starts each row from no selection, whatever the load selected; rows that need a choice
        // then set it.
        f.chooseNothing();
        if (selected >= 0)
            f->lstLayoutsList->setCurrentRow(selected);
        f->SwitchKeybLayout->setChecked(option);
        QVERIFY(f.showActive());
        f.fake.layouts.current = 0;
        // A value no layout has, so the 0 found after the entry must have been recorded by it.
        f->PreviousKeyboardLayout = 0xFFFF;
        f.focusCode();
        QCOMPARE(f->PreviousKeyboardLayout, 0u); // recorded whatever the option
        QCOMPARE(f.fake.layouts.activations, activations);
        // Leaving the field switches nothing back.
        f->AdditParamsEdit->setFocus();
        QCOMPARE(f.fake.layouts.activations, activations);
        QVERIFY(f.fake.dialogs.messages.isEmpty());
    }

    // The chosen row decides, not its text. Loading "rus" selects the later RUS entry with handle
    // 2, and choosing row 1 by hand activates handle 1 at the next entry. The switch option is not
    // set here: the test relies on the window starting with it on.
    void twoLayoutsOfOneLanguage()
    {
        Form f(
            {{QStringLiteral("ENU"), 0}, {QStringLiteral("RUS"), 1}, {QStringLiteral("RUS"), 2}});
        f->loadLayoutSetting(QStringLiteral("rus"));
        QVERIFY(f.showActive());
        f.focusCode();
        QCOMPARE(f.fake.layouts.activations, QList<quint32>{2}); // the later one, selected at load
        f->AdditParamsEdit->setFocus();
        f->lstLayoutsList->setCurrentRow(1);
        f.focusCode();
        QCOMPARE(f.fake.layouts.activations.last(), 1u);
    }

    void aRefusedActivationTurnsTheOptionOff()
    {
        Form f;
        f->btnReFreshLayoutsLstClick();
        f->lstLayoutsList->setCurrentRow(1);
        f->SwitchKeybLayout->setChecked(true);
        QVERIFY(f.showActive());
        // Cleared so that the flag checked below shows that turning the option off counts as a
        // change to be saved.
        f->SetSettingsModified(false);
        // Set only after the window is shown, so that the entry into the code field is the
        // activation that is refused.
        f.fake.layouts.refuse = true;
        f.focusCode();
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
        const auto &m = f.fake.dialogs.messages.first();
        QCOMPARE(m.caption, QStringLiteral("Error"));
        QCOMPARE(m.text, QStringLiteral("Error keyboard layout switching\nCheck selected locale"));
        QCOMPARE(m.icon, Dialogs::Icon::Error);
        QCOMPARE(m.buttons, (QList<Dialogs::Button>{Dialogs::Button::Ok, Dialogs::Button::Cancel}));
        QVERIFY(!f->SwitchKeybLayout->isChecked());
        QVERIFY(f->SettingsModified);
        // The dialog does not come again at the next entry.
        f->AdditParamsEdit->setFocus();
        f.focusCode();
        QCOMPARE(f.fake.dialogs.messages.size(), 1);
    }

    void userChangesAreRefusedOnlyInTheCodeField_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("inCodeField");
        QTest::addColumn<quint32>("after");
        // RUS with handle 1 is in force when the user switches to DEU with handle 2. A result of 1
        // means the change was undone, 2 that it was left alone.
        QTest::newRow("code field, option on: undone") << true << true << 1u;
        QTest::newRow("another field: stands") << true << false << 2u;
        QTest::newRow("option off: stands") << false << true << 2u;
    }
    void userChangesAreRefusedOnlyInTheCodeField()
    {
        QFETCH(bool, option);
        QFETCH(bool, inCodeField);
        QFETCH(quint32, after);
        Form f(
            {{QStringLiteral("ENU"), 0}, {QStringLiteral("RUS"), 1}, {QStringLiteral("DEU"), 2}});
        f->loadLayoutSetting(QStringLiteral("RUS"));
        QVERIFY(f.showActive());
        // Done before the option is set to the row's value, so each row starts with RUS in force,
        // even the one that then turns the option off.
        f.focusCode(); // activates RUS
        QCOMPARE(f.fake.layouts.current, 1u);
        f->SwitchKeybLayout->setChecked(option);
        if (!inCodeField)
            f->AdditParamsEdit->setFocus();
        else
            f.focusCode();
        f.fake.layouts.setCurrent(2);      // the user's layout-switch keys
        QCoreApplication::processEvents(); // the change is judged after what came before it
        QCOMPARE(f.fake.layouts.current, after);
    }

    // With the option on but nothing chosen, entering the code field activates nothing. The layout
    // found there, handle 1, becomes the one the field holds, and a switch to 0 is undone back to
    // it.
    void withoutAChoiceTheFieldKeepsTheLayoutItFound()
    {
        Form f;
        f.chooseNothing();
        f->SwitchKeybLayout->setChecked(true);
        f.fake.layouts.current = 1;
        QVERIFY(f.showActive());
        f.focusCode();
        QVERIFY(f.fake.layouts.activations.isEmpty());
        f.fake.layouts.setCurrent(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.fake.layouts.current, 1u);
    }

    // The user presses Tab in the code field and at once the layout-switch
    // keys: the change may be told before the Tab is handled. It was made in
    // the parameters field, and stands.
    void aChangeTypedAfterLeavingTheCodeFieldStands()
    {
        Form f(
            {{QStringLiteral("ENU"), 0}, {QStringLiteral("RUS"), 1}, {QStringLiteral("DEU"), 2}});
        f->loadLayoutSetting(QStringLiteral("RUS"));
        f->SwitchKeybLayout->setChecked(true);
        QVERIFY(f.showActive());
        f.focusCode();
        QCOMPARE(f.fake.layouts.current, 1u);
        // The Tab waits in the queue while setCurrent() below tells the window of the change at
        // once, with the focus still in the code field. The window therefore must not judge the
        // change on the spot: when events run, the Tab moves the focus first, and the change is
        // then seen to belong to the parameters field. Judged at once, it would be undone to 1.
        QCoreApplication::postEvent(f->Combination,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        f.fake.layouts.setCurrent(2);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), f->AdditParamsEdit);
        QCOMPARE(f.fake.layouts.current, 2u);
        // In the code field itself the switch keys are still refused.
        f.focusCode();
        QCOMPARE(f.fake.layouts.current, 1u);
        f.fake.layouts.setCurrent(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.fake.layouts.current, 1u);
    }

    // ---- the layout belongs to the program ----

    // Another program works in German (2); the program's window takes the
    // focus, and its code field types in Russian (1).
    void theSessionGetsItsLayoutBackWhenTheWindowGoes_data()
    {
        QTest::addColumn<bool>("byHiding");
        QTest::newRow("the window hides") << true;
        QTest::newRow("another program takes the focus") << false;
    }
    void theSessionGetsItsLayoutBackWhenTheWindowGoes()
    {
        QFETCH(bool, byHiding);
        Form f(
            {{QStringLiteral("ENU"), 0}, {QStringLiteral("RUS"), 1}, {QStringLiteral("DEU"), 2}});
        f->loadLayoutSetting(QStringLiteral("RUS"));
        f->SwitchKeybLayout->setChecked(true);
        f.fake.layouts.current = 2;
        // This window lives in the same process, so the program's window has to notice that it
        // lost activation itself; the application as a whole stays active.
        QWidget other; // another program's window
        other.setWindowTitle(QStringLiteral("other"));
        QLineEdit otherField(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        f->Open1Click();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QCOMPARE(QApplication::focusWidget(), f->Combination);
        // Opening gives the focus to the code field, which activates Russian and records German as
        // the layout it found.
        QCOMPARE(f.fake.layouts.current, 1u);
        QCOMPARE(f->PreviousKeyboardLayout, 2u);

        if (byHiding) {
            // Hiding must hand the session's layout back before it returns, as no events run
            // between the call and the check.
            f->hideApplication();
            // At once, not when the window system reports the lost focus.
            QCOMPARE(f.fake.layouts.current, 2u);
        } else {
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QCOMPARE(f.fake.layouts.current, 2u);
        }
        // The other program's own switches are its business now.
        f.fake.layouts.setCurrent(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.fake.layouts.current, 0u);

        // Back to the window: its layout returns, and English goes back after.
        f->Open1Click();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        QCOMPARE(f.fake.layouts.current, 1u);
        f->hideApplication();
        QCOMPARE(f.fake.layouts.current, 0u);
    }

    // The user switched layouts in another field of the window: that layout
    // is the window's, and it comes back with the window.
    void aLayoutChosenInTheWindowComesBackWithIt()
    {
        Form f(
            {{QStringLiteral("ENU"), 0}, {QStringLiteral("RUS"), 1}, {QStringLiteral("DEU"), 2}});
        f->loadLayoutSetting(QStringLiteral("RUS"));
        // With the option off, the code field activates nothing, so a layout that comes back with
        // the window can only be the one the user switched to.
        f->SwitchKeybLayout->setChecked(false);
        f.fake.layouts.current = 2;
        QVERIFY(f.showActive());
        f.fake.layouts.setCurrent(0); // in the parameters field
        // No events run between the switch and the hide, so the window must not depend on them to
        // know that layout 0 is its own. The session's layout 2 goes back in force.
        f->hideApplication();
        QCOMPARE(f.fake.layouts.current, 2u);
        f->Open1Click();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        f->AdditParamsEdit->setFocus();
        // Layout 0 returned when the window was opened again, and moving to the parameters field
        // leaves it in force.
        QCOMPARE(f.fake.layouts.current, 0u);
    }

    // A window that never chose a layout, and where none was chosen, leaves
    // the session's alone.
    void aWindowWithoutAChoiceChangesNothing()
    {
        Form f;
        f->SwitchKeybLayout->setChecked(false);
        f.fake.layouts.current = 1;
        QVERIFY(f.showActive());
        f.focusCode();
        f->hideApplication();
        f->Open1Click();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        f->hideApplication();
        QVERIFY(f.fake.layouts.activations.isEmpty());
        QCOMPARE(f.fake.layouts.current, 1u);
    }
};

// Supplies main() with the application object, which must exist before the first widget is built.
// The include after it brings in the meta-object code of the class, needed here because a class
// with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
