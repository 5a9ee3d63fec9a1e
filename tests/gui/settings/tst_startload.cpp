#include "CatalogueDriver.h"
#include "SettingsKeys.h"
#include "SettingsPath.h"
#include "SettingsPreload.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>

// The quick start: the settings file read ahead (a large one on a thread),
// the window's options set in the constructor, and the rows of the list made
// with them for a small file, after the window is shown for a large one,
// exactly as a load in one go makes them.
class TestStartLoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    void writeSettings(const QByteArray &content)
    {
        QFile ini(GetSettingsFilePath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(ini.write(content), content.size());
    }

    static QStringList codes(const TMainForm &form)
    {
        QStringList out;
        for (const LaunchItem &item : form.Items->items())
            out << item.LaunchCode;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        useScratchHome(m_home);
    }

    // A small file: the rows are in the list with the options, before the
    // window is ever shown, so the list is never painted empty.
    void aSmallFileFillsTheListBeforeTheShow()
    {
        writeSettings("[DovraneCommonSettings]\nCaseSensitivity=1\nExitOnESC=0\n2stColWidth=-1\n"
                      "[zeta]\nAppCaption=Last\nAppName=/bin/z\nAppParams=\"-z\"\n"
                      "[alpha]\nAppCaption=A rather long caption of the first row\n"
                      "AppName=/bin/a\n"
                      "[Mid]\nAppCaption=M\nAppName=/bin/m\n");
        SettingsPreload preload(GetSettingsFilePath(), SettingsKeys::CommonSection);
        FakePlatform fake;
        TMainForm form(fake.bundle(), nullptr, {&preload, true});
        QVERIFY(preload.isTaken());
        QVERIFY(form.swtCaseInsens->isChecked());
        QVERIFY(!form.ExitOnESCSwitch->isChecked());
        QCOMPARE(codes(form), (QStringList{u"alpha"_qs, u"Mid"_qs, u"zeta"_qs}));
        QCOMPARE(form.Items->item(2).AppParams, u"-z"_qs);
        QCOMPARE(form.Items->findIgnoringCase(u"MID"_qs), 1);
        // The automatic columns were measured with the rows.
        const int wide =
            QFontMetrics(form.ItemsList->font()).horizontalAdvance(form.Items->item(0).AppCaption);
        QVERIFY2(form.ItemsList->header()->sectionSize(1) >= wide,
                 qPrintable(QString::number(form.ItemsList->header()->sectionSize(1))));
        QVERIFY(!form.SettingsModified);

        // Nothing is left for later, and a later load fills at once.
        form.show();
        form.fillCatalogue();
        QCOMPARE(form.Items->count(), 3);
        form.Items->clear();
        form.LoadIni();
        QCOMPARE(form.Items->count(), 3);
    }

    // A read-ahead of another file, or one already used, is not taken.
    void readAheadOnlyForItsFile()
    {
        writeSettings("[DovraneCommonSettings]\nCaseSensitivity=1\n[b]\nAppName=/bin/b\n");
        SettingsPreload other(m_home.path() + u"/elsewhere.ini"_qs);
        FakePlatform fake;
        {
            TMainForm form(fake.bundle(), nullptr, {&other, false});
            QVERIFY(!other.isTaken());
            QCOMPARE(codes(form), QStringList{u"b"_qs});
            QVERIFY(form.swtCaseInsens->isChecked());
        }
        SettingsPreload preload(GetSettingsFilePath());
        IniFile taken;
        QVERIFY(preload.take(&taken));
        QCOMPARE(taken.readString(u"b"_qs, u"AppName"_qs), u"/bin/b"_qs);
        writeSettings("[DovraneCommonSettings]\n[c]\nAppName=/bin/c\n");
        TMainForm form(fake.bundle(), nullptr, {&preload, false});
        QCOMPARE(codes(form), QStringList{u"c"_qs});
    }

    // A large file is read on a thread of its own while the window starts.
    void largeFileReadAhead_data()
    {
        QTest::addColumn<QString>("earlySection");
        QTest::newRow("whole file first") << QString();
        QTest::newRow("options first") << QString(SettingsKeys::CommonSection);
    }

    void largeFileReadAhead()
    {
        QFETCH(QString, earlySection);
        // The options after the items, in a file that is not UTF-8.
        QByteArray content = "[first]\nAppName=/bin/first\n";
        for (int i = 0; i < 6000; ++i)
            content += "[code" + QByteArray::number(i) + "]\nAppCaption=caption number " +
                       QByteArray::number(i) + "\nAppName=/usr/bin/program\nAppParams=\"-x\"\n";
        content += "[c\xF6"
                   "de]\nAppCaption=K\xE4se\n"
                   "[DovraneCommonSettings]\nCaseSensitivity=1\nHotKey=Ctrl+\xC4\n";
        QVERIFY(content.size() > 256 * 1024);
        writeSettings(content);
        SettingsPreload preload(GetSettingsFilePath(), earlySection);
        FakePlatform fake;
        TMainForm form(fake.bundle(), nullptr, {&preload, true});
        QCOMPARE(preload.isTaken(), earlySection.isEmpty());
        QVERIFY(form.swtCaseInsens->isChecked());
        QVERIFY(!form.SettingsModified);
        // The rows of a large file come after the window is up.
        QCOMPARE(form.Items->count(), 0);
        form.fillCatalogue();
        QVERIFY(preload.isTaken());
        QCOMPARE(form.Items->count(), 6002);
        QCOMPARE(form.Items->item(form.Items->findExact(QString::fromUtf8("c\u00f6de"))).AppCaption,
                 QString::fromUtf8("K\u00e4se"));
        QCOMPARE(form.Items->item(form.Items->findExact(u"code5999"_qs)).AppCaption,
                 u"caption number 5999"_qs);
    }

    // What the read-ahead answers is what a load answers.
    void unreadableFileAsALoad()
    {
        const QString folder = m_home.path() + u"/a-folder.ini"_qs;
        QVERIFY(QDir().mkpath(folder));
        SettingsPreload preload(folder);
        IniFile ini;
        QVERIFY(!preload.take(&ini));
        QVERIFY(ini.sectionNames().isEmpty());
        SettingsPreload missing(m_home.path() + u"/missing.ini"_qs);
        QVERIFY(missing.take(&ini));
        QVERIFY(!missing.take(&ini)); // only once
    }
};

QTEST_MAIN(TestStartLoad)
#include "tst_startload.moc"
