/*
 * Checks the files that present the program to the desktop: the desktop entry, the metainfo and
 * the icon, at paths fixed by macros at compile time. The first test hands two of them to external
 * validators and reads the verdict from exit code and output. The others compare single values,
 * exact pieces of XML and the pixels of two pictures. The tests only read these files and do not
 * depend on each other.
 */
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The macro has to be a string literal, since it is joined to the file name at compile time.
const QString kDesktopEntry = QStringLiteral(TAVOLIN_DATA_DIR "/tavolin.desktop");
const QString kMetainfo =
    QStringLiteral(TAVOLIN_DATA_DIR "/io.github.tavolin.Tavolin.metainfo.xml");
} // namespace

// The desktop entry and the metainfo pass the desktop's own validators, and name the
// binary and icon that the install puts in place.
class TestPackaging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validates_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop entry")
            << QStringLiteral("desktop-file-validate") << QStringList{kDesktopEntry};
        // The option keeps the validator off the network, so the result does not hang on whether
        // linked pages can be reached.
        QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                                  << QStringList{QStringLiteral("validate"),
                                                 QStringLiteral("--no-net"), kMetainfo};
    }

    void validates()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        const QString path = QStandardPaths::findExecutable(tool);
        // A machine without the tool skips this row only; the other row still runs.
        if (path.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        QProcess validator;
        // Both output channels go into one text, so a warning is found whichever channel the tool
        // writes it to, and a failure shows the full report.
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(path, args);
        QVERIFY(validator.waitForFinished(60000));
        const QByteArray said = validator.readAll();
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0,
                 said.constData());
        // desktop-file-validate answers 0 with warnings as well; take none.
        QVERIFY2(!said.contains("warning:") && !said.contains("error:"), said.constData());
    }

    void desktopEntryNamesWhatIsInstalled()
    {
        QSettings entry(kDesktopEntry, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Tavolin"));
        // The whole value is compared: an argument or field code added after the program name
        // fails here.
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("tavolin"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("tavolin"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));

        QFile metainfo(kMetainfo);
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QByteArray xml = metainfo.readAll();
        // These are byte comparisons, not XML parsing. Other quotes or a line break inside the
        // element fail even though the meaning is the same.
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">tavolin.desktop</launchable>"));
        QVERIFY(xml.contains("<binary>tavolin</binary>"));
    }

    // The icon theme gets the window's own picture, 32 x 32, pixel for pixel.
    void themeIconIsTheProgramPicture()
    {
        // A picture that cannot be loaded is a null image of size 0 x 0, so a wrong path or a
        // damaged file ends at the size check.
        const QImage png(QStringLiteral(TAVOLIN_ICON_PNG), "PNG");
        const QImage xpm(QStringLiteral(TAVOLIN_ICON_XPM), "XPM");
        QCOMPARE(png.size(), QSize(32, 32));
        // The two readers may choose different pixel formats, and images are compared by format
        // too. Converting both leaves only colour and transparency to differ.
        QCOMPARE(png.convertToFormat(QImage::Format_ARGB32),
                 xpm.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
