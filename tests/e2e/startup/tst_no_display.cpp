#include "TavolinProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace E2E;

namespace {

// A display number that no server of this machine uses.
QString unusedDisplay()
{
    for (int n = 4000; n < 5000; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return {};
}

} // namespace

// Started where there is no X display to use, the program says so on its error stream and
// ends with a non-zero code, rather than crash or wait.
class TestNoDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saysSoAndFails_data()
    {
        QTest::addColumn<QString>("display");     // empty: DISPLAY unset
        QTest::addColumn<QString>("wayland");     // empty: WAYLAND_DISPLAY unset
        QTest::addColumn<QString>("sessionType"); // XDG_SESSION_TYPE; empty: unset
        QTest::addColumn<QString>("word");        // the error names what is missing
        QTest::newRow("DISPLAY unset")
            << QString() << QString() << QString() << QStringLiteral("display");
        QTest::newRow("DISPLAY names no server")
            << unusedDisplay() << QString() << QString() << QStringLiteral("display");
        // Without these checks the toolkit aborts (SIGABRT) when it finds no compositor.
        QTest::newRow("WAYLAND_DISPLAY names no compositor")
            << QString() << QStringLiteral("tavolin-no-such-compositor") << QString()
            << QStringLiteral("Wayland compositor");
        QTest::newRow("Wayland session without a compositor")
            << QString() << QString() << QStringLiteral("wayland")
            << QStringLiteral("Wayland compositor");
        QTest::newRow("no compositor and no X server")
            << unusedDisplay() << QStringLiteral("tavolin-no-such-compositor") << QString()
            << QStringLiteral("Wayland compositor");
    }

    void saysSoAndFails()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, sessionType);
        QFETCH(QString, word);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = environmentWithoutDesktop(home.path());
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        if (!wayland.isEmpty())
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        if (!sessionType.isEmpty())
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);

        QProcess tavolin;
        tavolin.setProcessEnvironment(env);
        tavolin.start(TavolinProcess::binaryPath(), {});
        QVERIFY(tavolin.waitForStarted());
        QVERIFY(tavolin.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(tavolin.readAllStandardError());
        QVERIFY2(tavolin.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QVERIFY(tavolin.exitCode() != 0);
        QVERIFY2(err.contains(word, Qt::CaseInsensitive), qPrintable(err));
        // Nothing of the program was created.
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.config/Tavolin")));
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_no_display.moc"
