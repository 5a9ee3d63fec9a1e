// The real program with a prepared settings file: it launches an item of
// the file, an option is changed through its window, and the file on disk
// after the exit holds the change and the catalogue as it was.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

using namespace E2E;

namespace {

// Shown at start, no countdown, no layout switching, the window stays up
// after a launch; one item that starts the recorder.
QByteArray preparedIni()
{
    return QByteArrayLiteral("[DovraneCommonSettings]\n"
                             "LoadMinimized=0\n"
                             "SwitchKeybLayout=0\n"
                             "WaitForTime=0\n"
                             "CloseOnAppRun=0\n"
                             "AllowHotKey=0\n"
                             "[rec]\n"
                             "AppCaption=Recorder\n"
                             "AppName=") +
           QFile::encodeName(Recorder::path()) +
           QByteArrayLiteral("\n"
                             "AppParams=\" one 'two three' \"\n"
                             "[zz]\n"
                             "AppCaption=Other; with = signs\n"
                             "AppName=/nonexistent/zz\n"
                             "AppParams=\"\"\n");
}

struct Desk
{
    XSession session{XSession::WindowManager};
    TavolinProcess tavolin{session};
    QString records = session.home() + QStringLiteral("/records");
    Window window = 0;

    QString why()
    {
        return session.errorString() + QStringLiteral(" tavolin said: ") +
               QString::fromLocal8Bit(tavolin.standardError());
    }

    bool start()
    {
        if (!session.isReady() || !tavolin.recordLaunchesIn(records) ||
            !tavolin.writeIni(preparedIni()))
            return false;
        if (!tavolin.start())
            return false;
        window = tavolin.waitForMainWindow();
        return window != 0;
    }

    // The item's code and Enter; the recorder notes how it was started.
    QList<Record> launchItem()
    {
        QList<Record> found;
        if (!session.typeText(window, QStringLiteral("rec")) ||
            !session.key(window, {QStringLiteral("Return")}))
            return found;
        session.x().waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000);
        return found;
    }

    // Sends keys and waits until the window shows their effect and then
    // settles (a mnemonic clicks its box a moment after it takes the focus),
    // so a signal sent afterwards cannot overtake them. A blinking text
    // cursor changes a few pixels by itself: an effect changes more.
    bool keyAndWaitForChange(const QString &keys)
    {
        XDisplay &x = session.x();
        const QImage before = x.grab(window);
        if (before.isNull() || !session.key(window, {keys}))
            return false;
        if (!x.waitUntil([&] { return changedPixels(before, x.grab(window)) > 40; }, 10000))
            return false;
        QImage last = x.grab(window);
        QElapsedTimer still;
        still.start();
        return x.waitUntil(
            [&] {
                const QImage now = x.grab(window);
                if (changedPixels(last, now) > 40) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() > 500;
            },
            10000);
    }

    static int changedPixels(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        int changed = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
            const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col)
                changed += p[col] != q[col];
        }
        return changed;
    }

    // Page "Options" (Ctrl+Tab), then "&Enable waiting" by its mnemonic.
    bool enableWaiting()
    {
        return keyAndWaitForChange(QStringLiteral("ctrl+Tab")) &&
               keyAndWaitForChange(QStringLiteral("alt+e"));
    }
};

// The keys of the common section, as the file holds them.
QByteArray commonValue(const QByteArray &content, const QByteArray &key)
{
    bool inCommon = false;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith('[')) {
            inCommon = line == "[DovraneCommonSettings]";
            continue;
        }
        if (inCommon && line.startsWith(QByteArray(key + '=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace

class TestSettingsE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitAndTermSaveTheSame_data();
    void exitAndTermSaveTheSame();
    void compareTheTwoWays();

private:
    QHash<QString, QByteArray> m_saved;
};

void TestSettingsE2E::exitAndTermSaveTheSame_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("E&xit") << QStringLiteral("exit");
    QTest::newRow("SIGTERM") << QStringLiteral("term");
}

void TestSettingsE2E::exitAndTermSaveTheSame()
{
    QFETCH(QString, how);
    Desk desk;
    QVERIFY2(desk.start(), qPrintable(desk.why()));

    const QList<Record> records = desk.launchItem();
    QVERIFY2(records.size() == 1, qPrintable(desk.why()));
    // The parameters came back from the file exactly, their blanks included,
    // and were split as words.
    QCOMPARE(records.first().arguments,
             (QStringList{QStringLiteral("one"), QStringLiteral("two three")}));

    QVERIFY(desk.enableWaiting());
    if (how == QLatin1String("exit"))
        QVERIFY(desk.session.key(desk.window, {QStringLiteral("alt+x")}));
    else
        desk.tavolin.sendTerm();
    QCOMPARE(desk.tavolin.waitForExit(), 0);

    const QByteArray saved = desk.tavolin.readIni();
    QVERIFY2(!saved.isEmpty(), qPrintable(desk.why()));
    QCOMPARE(commonValue(saved, "WaitForTime"), QByteArray("1"));
    QCOMPARE(commonValue(saved, "CloseOnAppRun"), QByteArray("0"));
    QCOMPARE(commonValue(saved, "LoadMinimized"), QByteArray("0"));
    QCOMPARE(commonValue(saved, "AutoSaveConfig"), QByteArray("1"));
    // The item sections kept their places and values.
    const qsizetype rec = saved.indexOf("[rec]\n");
    const qsizetype zz = saved.indexOf("[zz]\n");
    QVERIFY(rec > 0 && zz > rec);
    QVERIFY(saved.contains("AppParams=\" one 'two three' \"\n"));
    QVERIFY(saved.contains("AppCaption=Other; with = signs\n"));
    m_saved.insert(how, saved);
}

// Both ways of ending write the same file (the end of the session saves
// twice, with the same result).
void TestSettingsE2E::compareTheTwoWays()
{
    if (m_saved.size() != 2)
        QSKIP("one of the runs above failed");
    QCOMPARE(m_saved.value(QStringLiteral("term")), m_saved.value(QStringLiteral("exit")));
}

QTEST_GUILESS_MAIN(TestSettingsE2E)
#include "tst_settings_e2e.moc"
