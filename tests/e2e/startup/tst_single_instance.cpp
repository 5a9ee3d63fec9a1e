#include "TavolinProcess.h"
#include "XSession.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace E2E;

namespace {

// Shown at start. The refusal's message box takes the activation from the first copy;
// "Deactivate" lets that first deactivation leave the window shown (with it off, every
// deactivation hides the window).
constexpr char kShownIni[] = "[DovraneCommonSettings]\n"
                             "LoadMinimized=0\n"
                             "CloseOnDeactive=1\n"
                             "SwitchKeybLayout=0\n";
// The refused copy's message box carries the default title, the file name.
const QString kRefusalTitle = QStringLiteral("tavolin");
const QString kMainTitle = QStringLiteral("Tavolin");

QString said(TavolinProcess &p)
{
    return QStringLiteral(" (stderr: ") + QString::fromLocal8Bit(p.standardError()) +
           QLatin1Char(')');
}

// Windows with the given title (viewable ones only, or all), by the pid that owns them.
QHash<qint64, Window> windowsByPid(XDisplay &x, const QString &title, bool viewableOnly)
{
    QHash<qint64, Window> out;
    WindowMatch match;
    match.name = title;
    for (Window w : x.findWindows(match)) {
        const WindowInfo info = x.info(w);
        if (!viewableOnly || info.mapState == MapState::Viewable)
            out.insert(info.pid, w);
    }
    return out;
}

} // namespace

// One copy per session: a second one says so and ends with 0, whatever the first is doing,
// and a first copy that was killed leaves nothing behind that refuses the next one.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondCopyIsRefused_data()
    {
        QTest::addColumn<bool>("firstHidden");
        QTest::newRow("first copy shown") << false;
        // The default settings start hidden, with the icon in the tray.
        QTest::newRow("first copy hidden") << true;
    }

    void secondCopyIsRefused()
    {
        QFETCH(bool, firstHidden);
        XSession session(XSession::Desktop);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();

        TavolinProcess first(session);
        if (!firstHidden)
            QVERIFY(first.writeIni(kShownIni));
        QVERIFY(first.start());
        // Once its window or its icon is up, the first copy holds the lock.
        Window firstMain = 0;
        if (firstHidden) {
            QVERIFY2(x.waitForTrayIcon(QStringLiteral("tavolin"), first.pid()) != 0,
                     qPrintable(said(first)));
        } else {
            firstMain = first.waitForMainWindow();
            QVERIFY2(firstMain != 0, qPrintable(said(first)));
        }
        const QByteArray iniBefore = first.readIni();

        TavolinProcess second(session);
        QVERIFY(second.start());
        const Window box = second.waitForWindow(kRefusalTitle);
        QVERIFY2(box != 0, qPrintable(said(second)));
        // Only the message: no window of the program.
        WindowMatch secondMain;
        secondMain.name = kMainTitle;
        secondMain.pid = second.pid();
        QCOMPARE(x.findWindow(secondMain), Window(0));

        QVERIFY(session.key(box, {QStringLiteral("Return")}));
        QCOMPARE(second.waitForExit(), std::optional<int>(0));

        // The first copy is as it was, and nothing wrote the settings file.
        QVERIFY(first.isRunning());
        if (firstHidden) {
            WindowMatch firstMainMatch;
            firstMainMatch.name = kMainTitle;
            firstMainMatch.pid = first.pid();
            for (Window w : x.findWindows(firstMainMatch))
                QVERIFY(x.mapState(w) != MapState::Viewable);
            QVERIFY(x.findTrayIcon(QStringLiteral("tavolin"), first.pid()) != 0);
        } else {
            QCOMPARE(x.mapState(firstMain), MapState::Viewable);
        }
        QCOMPARE(first.readIni(), iniBefore);
    }

    void twentyCopiesAtOnceRunOne()
    {
        constexpr int kCopies = 20;
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();

        std::vector<std::unique_ptr<TavolinProcess>> copies;
        for (int i = 0; i < kCopies; ++i) {
            copies.push_back(std::make_unique<TavolinProcess>(session));
            if (i == 0)
                QVERIFY(copies.back()->writeIni(kShownIni));
        }
        for (auto &copy : copies)
            QVERIFY(copy->start());

        // Every copy ends up with either the program's window or the refusal on the screen.
        // The boxes take the activation one after another, so the one running copy may
        // hide by its deactivate rule: its window counts whether shown or not.
        QHash<qint64, Window> mains;
        QHash<qint64, Window> boxes;
        const bool settled = x.waitUntil(
            [&] {
                mains = windowsByPid(x, kMainTitle, false);
                boxes = windowsByPid(x, kRefusalTitle, true);
                for (auto &copy : copies) {
                    if (!mains.contains(copy->pid()) && !boxes.contains(copy->pid()))
                        return false;
                }
                return true;
            },
            60000);
        QVERIFY2(settled, qPrintable(QStringLiteral("%1 main windows, %2 refusals")
                                         .arg(mains.size())
                                         .arg(boxes.size())));
        QCOMPARE(mains.size(), 1);
        QCOMPARE(boxes.size(), kCopies - 1);

        for (auto &copy : copies) {
            if (mains.contains(copy->pid()))
                continue;
            QVERIFY(session.key(boxes.value(copy->pid()), {QStringLiteral("Return")}));
            QCOMPARE(copy->waitForExit(), std::optional<int>(0));
        }
        for (auto &copy : copies) {
            if (mains.contains(copy->pid()))
                QVERIFY(copy->isRunning());
        }
    }

    void killedCopyLeavesNoLock()
    {
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));

        TavolinProcess first(session);
        QVERIFY(first.writeIni(kShownIni));
        QVERIFY(first.start());
        QVERIFY2(first.waitForMainWindow() != 0, qPrintable(said(first)));
        first.kill();
        QCOMPARE(first.waitForExit(), std::nullopt);
        QVERIFY(first.crashed());

        TavolinProcess next(session);
        QVERIFY(next.start());
        QVERIFY2(next.waitForMainWindow() != 0, qPrintable(said(next)));
        QCOMPARE(session.x().findWindows({kRefusalTitle, {}, next.pid(), false}).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
