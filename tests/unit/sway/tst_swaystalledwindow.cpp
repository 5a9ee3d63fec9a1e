// The window over sway's backends while sway takes requests and never
// answers: the hotkey's Apply, the tray click and a typed code work at once,
// and the hotkey's fate is said when sway is taken as gone.
#include "HotKeyCaptureEdit.h"
#include "SilentSway.h"
#include "WindowSteps.h"
#include "sway/SwayHotkeyService.h"
#include "sway/SwayIpc.h"
#include "sway/SwayKeyboardLayouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

class TestSwayStalledWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingWaitsForSway()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        const QString socket = home.filePath(QStringLiteral("sway-ipc.sock"));
        SilentSway sway(socket);
        QVERIFY(sway.isListening());
        auto ipc = std::make_shared<SwayIpc>(socket);
        SwayHotkeyService hotkeys(ipc);
        SwayKeyboardLayouts layouts(ipc);
        FakePlatform fake;
        const Platform platform{fake.shell,    fake.dialogs, fake.tray,    hotkeys,       layouts,
                                fake.keyNames, fake.clock,   fake.parking, fake.showFrame};
        TMainForm form(platform);
        WindowSteps::addItemAb(form);

        // Apply: sway is asked, the answer is not waited for.
        form.AllowHotKeySwitch->setChecked(true);
        QTest::keyClick(form.HotKeyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
        form.ApplyNewHotKeyClick();
        QVERIFY(fake.dialogs.messages.isEmpty());
        QTRY_COMPARE(sway.received(SwayIpc::GetConfig), 1);

        // The tray icon brings the window, and a code runs.
        QVERIFY_STEP(WindowSteps::trayClickRunsAb(form, fake));
        QVERIFY(fake.dialogs.messages.isEmpty());
        QVERIFY(ipc->isConnected()); // all this while sway was still silent

        // Silent for long: the hotkey is not available, as Apply then says.
        QTRY_COMPARE_WITH_TIMEOUT(fake.dialogs.messages.size(), 1, SwayIpc::ReplyTimeoutMs * 3);
        QVERIFY2(fake.dialogs.messages.first().text.contains(QLatin1String("not available")),
                 qPrintable(fake.dialogs.messages.first().text));
    }
};

QTEST_MAIN(TestSwayStalledWindow)
#include "tst_swaystalledwindow.moc"
