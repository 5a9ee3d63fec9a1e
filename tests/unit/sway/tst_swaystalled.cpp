// A sway that takes every request and never answers: nothing of ours waits
// for it.
#include "SilentSway.h"
#include "sway/SwayHotkeyService.h"
#include "sway/SwayIpc.h"
#include "sway/SwayKeyboardLayouts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSwayStalled : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QFile::remove(socketPath()); }

    // Each call returns with what is known now; the requests are out.
    void nothingWaitsForTheAnswer()
    {
        SilentSway sway(socketPath());
        QVERIFY(sway.isListening());
        auto ipc = std::make_shared<SwayIpc>(socketPath());
        QVERIFY(ipc->isConnected());
        SwayHotkeyService hotkeys(ipc);
        SwayKeyboardLayouts layouts(ipc);
        QVERIFY(hotkeys.isAvailable());
        QCOMPARE(hotkeys.addAtom(QStringLiteral("open")), 1);
        QCOMPARE(hotkeys.registerHotKey(1, HotkeyService::ModControl | HotkeyService::ModAlt, 'Q'),
                 HotkeyService::Result::Pending);
        // Not known yet: no layouts, none to switch to.
        QVERIFY(!layouts.isAvailable());
        QVERIFY(layouts.installedLayouts().isEmpty());
        QCOMPARE(layouts.currentLayout(), 0u);
        QVERIFY(!layouts.activate(0));
        // sway was asked for its configuration and its inputs all the same.
        QTRY_COMPARE(sway.received(SwayIpc::GetConfig), 1);
        QTRY_COMPARE(sway.received(SwayIpc::GetInputs), 1);
        QCOMPARE(sway.received(SwayIpc::Subscribe), 2);
    }

    // Unanswered for long, sway counts as gone: the registration is told
    // so, and later ones are refused at once.
    void aLongSilenceEndsAsUnavailable()
    {
        SilentSway sway(socketPath());
        QVERIFY(sway.isListening());
        auto ipc = std::make_shared<SwayIpc>(socketPath());
        SwayHotkeyService hotkeys(ipc);
        QSignalSpy finished(&hotkeys, &HotkeyService::registrationFinished);
        QCOMPARE(hotkeys.registerHotKey(1, HotkeyService::ModAlt, 'Q'),
                 HotkeyService::Result::Pending);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, SwayIpc::ReplyTimeoutMs * 3);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
        QCOMPARE(finished.at(0).at(1).value<HotkeyService::Result>(),
                 HotkeyService::Result::Unavailable);
        QVERIFY(!hotkeys.isAvailable());
        QCOMPARE(hotkeys.registerHotKey(1, HotkeyService::ModAlt, 'Q'),
                 HotkeyService::Result::Unavailable);
    }

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("sway-ipc.sock")); }
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSwayStalled)
#include "tst_swaystalled.moc"
