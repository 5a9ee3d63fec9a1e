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
        QTest::addColumn<QString>("display"); // empty: DISPLAY unset
        QTest::newRow("DISPLAY unset") << QString();
        QTest::newRow("DISPLAY names no server") << unusedDisplay();
    }

    void saysSoAndFails()
    {
        QFETCH(QString, display);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                                 "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

        QProcess tavolin;
        tavolin.setProcessEnvironment(env);
        tavolin.start(TavolinProcess::binaryPath(), {});
        QVERIFY(tavolin.waitForStarted());
        QVERIFY(tavolin.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(tavolin.readAllStandardError());
        QVERIFY2(tavolin.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QVERIFY(tavolin.exitCode() != 0);
        QVERIFY2(err.contains(QStringLiteral("display"), Qt::CaseInsensitive), qPrintable(err));
        // Nothing of the program was created.
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.config/Tavolin")));
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_no_display.moc"
