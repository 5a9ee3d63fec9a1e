// Settings files written on Windows in an 8-bit code page: read in the code
// page they were written in, shown as written, and saved without a character
// lost: lines that do not change keep their bytes, a changed value is written
// in the file's code page, and a text the code page cannot hold turns the
// whole file into UTF-8, as does content that the next load would read in
// another encoding.
#include "CodePage.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TAVOLIN_FIXTURES "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every value of every section, as the program reads them.
QStringList everything(const IniFile &ini)
{
    QStringList out;
    for (const QString &section : ini.sectionNames()) {
        for (const QString &key :
             {u"AppCaption"_s, u"AppName"_s, u"AppParams"_s, u"FormLeft"_s, u"SelKeybLayout"_s})
            out += section + u'/' + key + u'=' + ini.readString(section, key, u"<none>"_s);
    }
    return out;
}

// What everything() gives for a section that holds one key.
QStringList newSection(const QString &section, const QString &key, const QString &value)
{
    QStringList out;
    for (const QString &k :
         {u"AppCaption"_s, u"AppName"_s, u"AppParams"_s, u"FormLeft"_s, u"SelKeybLayout"_s})
        out += section + u'/' + k + u'=' + (k == key ? value : u"<none>"_s);
    return out;
}

// Runs "w|section|key|value" (write) and "e|section" (erase) steps.
void run(IniFile &ini, const QStringList &script)
{
    for (const QString &step : script) {
        const QStringList f = step.split(u'|');
        if (f.at(0) == u"w")
            QVERIFY(ini.writeString(f.at(1), f.at(2), f.at(3)));
        else
            ini.eraseSection(f.at(1));
    }
}

// A German file in its code page: an item with an umlaut for its code, and
// one whose caption and folder hold the only other words above ASCII.
QByteArray germanCodes()
{
    return *CodePage::byName("windows-1252")
                ->encode(u"[DovraneCommonSettings]\r\nFormLeft=382\r\nSelKeybLayout=DEU\r\n"
                         "[ü]\r\nAppCaption=Uhr\r\nAppName=C:\\Programme\\Uhr\\uhr.exe\r\n"
                         "[ka]\r\nAppCaption=Kalender für Büro\r\nAppName=kal.exe\r\n"
                         "AppParams=\"D:\\Kunden\\Müller\"\r\n"_s);
}

} // namespace

class TestCodePages : public QObject
{
    Q_OBJECT

private slots:
    void windowsFiles_data();
    void readInTheirCodePage();
    void unchangedValuesKeepTheirBytes_data() { windowsFiles_data(); }
    void unchangedValuesKeepTheirBytes();
    void changedValueInTheFilesCodePage_data() { windowsFiles_data(); }
    void changedValueInTheFilesCodePage();
    void textOutsideTheCodePageMakesUtf8_data() { windowsFiles_data(); }
    void textOutsideTheCodePageMakesUtf8();
    void savedTextsReadBack_data();
    void savedTextsReadBack();
    void readInTheirCodePage_data() { windowsFiles_data(); }
    void detection_data();
    void detection();
    void everyByteSurvives_data();
    void everyByteSurvives();
    void strayBytes_data();
    void strayBytes();
    void strayBytesAfterAnErase();
};

void TestCodePages::windowsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("codes");    // in file order, the common section first
    QTest::addColumn<QStringList>("captions"); // of the items, in file order
    QTest::addColumn<QString>("paramsOfSecond");
    QTest::addColumn<QString>("held");    // a text the code page holds
    QTest::addColumn<QString>("foreign"); // a text it does not

    QTest::newRow("West European")
        << u"windows-1252.ini"_s << u"windows-1252"_s
        << QStringList{u"DovraneCommonSettings"_s, u"ff"_s, u"no"_s, u"ka"_s, u"mü"_s, u"te"_s}
        << QStringList{u"Firefox für Büro"_s, u"Notizen über Größen"_s, u"Kalender – Bürozeiten"_s,
                       u"Müller & Söhne"_s, u"Terminal"_s}
        << u"C:\\Dokumente\\Maßnahmen.txt"_s << u"Grüße € Œuvre"_s << u"Почта"_s;
    QTest::newRow("Cyrillic")
        << u"windows-1251.ini"_s << u"windows-1251"_s
        << QStringList{u"DovraneCommonSettings"_s, u"кл"_s, u"до"_s, u"pc"_s, u"bl"_s, u"we"_s}
        << QStringList{u"Калькулятор"_s, u"Документы"_s, u"Почта"_s, u"Блокнот"_s,
                       u"Погода на неделю"_s}
        << u"C:\\Мои документы"_s << u"Ёлка №1"_s << u"Müller"_s;
}

void TestCodePages::readInTheirCodePage()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, captions);
    QFETCH(QString, paramsOfSecond);
    const QByteArray bytes = fixture(file);
    QVERIFY(!bytes.isEmpty());
    const IniFile ini = IniFile::fromBytes(bytes);
    QCOMPARE(ini.encoding(), encoding);
    QCOMPARE(ini.sectionNames(), codes);
    QStringList read;
    for (const QString &code : codes.mid(1))
        read += ini.readString(code, u"AppCaption"_s);
    QCOMPARE(read, captions);
    QCOMPARE(ini.readString(codes.at(2), u"appparams"_s), paramsOfSecond);
    // Names match ignoring letter case here too.
    QCOMPARE(ini.readString(codes.at(4).toUpper(), u"AppCaption"_s), captions.at(3));
}

// The save after a start, as the program makes it: the position and every
// item's values again, unchanged. The file stays as Windows wrote it.
void TestCodePages::unchangedValuesKeepTheirBytes()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, codes);
    const QByteArray bytes = fixture(file);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    IniFile ini;
    QVERIFY(ini.load(path));
    const IniFile loaded = ini;
    QVERIFY(ini.writeString(codes.at(0), u"FormLeft"_s, u"400"_s));
    for (const QString &code : codes.mid(1)) {
        QVERIFY(ini.writeString(code, u"AppCaption"_s, loaded.readString(code, u"AppCaption"_s)));
        QVERIFY(ini.writeString(code, u"AppName"_s, loaded.readString(code, u"AppName"_s)));
        QVERIFY(ini.writeString(code, u"AppParams"_s,
                                u'"' + loaded.readString(code, u"AppParams"_s) + u'"'));
    }
    QVERIFY(ini.save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray expected = bytes;
    expected.replace("FormLeft=382", "FormLeft=400");
    QCOMPARE(f.readAll(), expected);
    QCOMPARE(ini.encoding(), encoding);
}

void TestCodePages::changedValueInTheFilesCodePage()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, codes);
    QFETCH(QString, held);
    const QByteArray bytes = fixture(file);
    IniFile ini = IniFile::fromBytes(bytes);
    const QStringList before = everything(ini);
    QVERIFY(ini.writeString(codes.at(1), u"AppCaption"_s, held));
    QVERIFY(ini.writeString(held, u"AppName"_s, held)); // a new item named in it
    const QByteArray written = ini.toBytes();
    QCOMPARE(ini.encoding(), encoding);
    // The changed line holds the code page's bytes; the others are untouched.
    const QByteArray heldBytes = *CodePage::byName(encoding.toLatin1().constData())->encode(held);
    QVERIFY(written.contains(QByteArray("AppCaption=" + heldBytes + "\r\n")));
    QVERIFY(written.endsWith(QByteArray("[" + heldBytes + "]\r\nAppName=" + heldBytes + "\r\n")));
    QCOMPARE(written.count("\r\n"), bytes.count("\r\n") + 2);

    const IniFile again = IniFile::fromBytes(written);
    QCOMPARE(again.encoding(), encoding);
    QCOMPARE(again.readString(codes.at(1), u"AppCaption"_s), held);
    QCOMPARE(again.readString(held, u"AppName"_s), held);
    QStringList expected = before;
    const QString changed = codes.at(1) + u"/AppCaption="_s;
    for (QString &line : expected)
        if (line.startsWith(changed))
            line = changed + held;
    expected += newSection(held, u"AppName"_s, held);
    QCOMPARE(everything(again), expected);
}

// A text the code page cannot hold: the file becomes UTF-8, and every text
// that was in it reads as before.
void TestCodePages::textOutsideTheCodePageMakesUtf8()
{
    QFETCH(QString, file);
    QFETCH(QStringList, codes);
    QFETCH(QString, foreign);
    IniFile ini = IniFile::fromBytes(fixture(file));
    const QStringList before = everything(ini);
    QVERIFY(ini.writeString(u"new"_s, u"AppCaption"_s, foreign));
    QCOMPARE(ini.encoding(), u"UTF-8"_s);
    const QByteArray written = ini.toBytes();
    QVERIFY(isValidUtf8(written));
    const IniFile again = IniFile::fromBytes(written);
    QCOMPARE(again.encoding(), u"UTF-8"_s);
    QCOMPARE(again.readString(u"new"_s, u"AppCaption"_s), foreign);
    QCOMPARE(everything(again), before + newSection(u"new"_s, u"AppCaption"_s, foreign));
    // Writing more keeps it so.
    IniFile more = again;
    QVERIFY(more.writeString(codes.at(1), u"AppName"_s, u"x"_s));
    QVERIFY(isValidUtf8(more.toBytes()));
}

// The code page is told from the words above ASCII: when changes leave
// other words, the bytes as they stand may be taken for another encoding at
// the next load. What a save writes must read back as the texts it was
// written from, in the file's code page while that is so, else in UTF-8.
void TestCodePages::savedTextsReadBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("encoding"); // of the file written

    QTest::newRow("a lone byte left, read as another letter")
        << QByteArray("[\xFF]\n[a]\nAppCaption=M\xFCller\n") << QStringList{u"e|a"_s} << u"UTF-8"_s;
    QTest::newRow("Cyrillic, one item left")
        << fixture(u"windows-1251.ini"_s) << QStringList{u"e|кл"_s, u"e|до"_s, u"e|pc"_s, u"e|we"_s}
        << u"UTF-8"_s;
    QTest::newRow("German, an umlaut code left")
        << germanCodes() << QStringList{u"e|ka"_s} << u"UTF-8"_s;
    QTest::newRow("German, the other umlauts written away")
        << germanCodes()
        << QStringList{u"w|ka|AppCaption|Kalender"_s, u"w|ka|AppParams|\"D:\\Kunden\""_s}
        << u"UTF-8"_s;
    QTest::newRow("West European bytes left that are UTF-8")
        << QByteArray("[a]\r\nAppCaption=\xC3\xBC"
                      "ber\r\n[b]\r\nAppCaption=M\xFCller\r\nAppName=Gr\xF6\xDF"
                      "e\r\n")
        << QStringList{u"e|b"_s} << u"UTF-8"_s;
    QTest::newRow("Cyrillic, one item erased")
        << fixture(u"windows-1251.ini"_s) << QStringList{u"e|кл"_s} << u"windows-1251"_s;
    QTest::newRow("West European, a caption changed")
        << fixture(u"windows-1252.ini"_s) << QStringList{u"w|ff|AppCaption|Firefox für Zuhause"_s}
        << u"windows-1252"_s;
}

void TestCodePages::savedTextsReadBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, script);
    QFETCH(QString, encoding);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    IniFile ini;
    QVERIFY(ini.load(path));
    QVERIFY(ini.encoding() != u"UTF-8"_s);
    run(ini, script);
    const QStringList names = ini.sectionNames();
    const QStringList texts = everything(ini);
    QVERIFY(ini.save(path));

    IniFile again;
    QVERIFY(again.load(path));
    QCOMPARE(again.sectionNames(), names);
    QCOMPARE(everything(again), texts);
    QCOMPARE(again.encoding(), encoding);
    QCOMPARE(ini.encoding(), encoding);
}

// Settings files are small: a few words must be enough to tell the code page.
void TestCodePages::detection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("caption"); // of the section [a]

    QTest::newRow("UTF-8") << QString(u"[a]\nAppCaption=Müller Почта\n"_s).toUtf8() << u"UTF-8"_s
                           << u"Müller Почта"_s;
    QTest::newRow("ASCII") << QByteArray("[a]\nAppCaption=Plain\n") << u"UTF-8"_s << u"Plain"_s;
    QTest::newRow("byte-order mark, then bytes that are not UTF-8")
        << QByteArray("\xEF\xBB\xBF[a]\nAppCaption=x\n[b]\nk=\xFC\n") << u"UTF-8"_s << u"x"_s;
    QTest::newRow("one German word")
        << QByteArray("[a]\r\nAppCaption=M\xFCller\r\nAppName=x.exe\r\n") << u"windows-1252"_s
        << u"Müller"_s;
    QTest::newRow("one French phrase")
        << QByteArray("[a]\r\nAppCaption=R\xE9sum\xE9 de l'ann\xE9\x65\r\n") << u"windows-1252"_s
        << u"Résumé de l'année"_s;
    QTest::newRow("euro sign and quotes")
        << QByteArray("[a]\r\nAppCaption=\x93Preis\x94 in \x80\r\n") << u"windows-1252"_s
        << u"“Preis” in €"_s;
    QTest::newRow("one Russian word")
        << QByteArray("[a]\r\nAppCaption=\xCF\xEE\xF7\xF2\xE0\r\nAppName=mail.exe\r\n")
        << u"windows-1251"_s << u"Почта"_s;
    QTest::newRow("Russian code and caption")
        << QByteArray("[DovraneCommonSettings]\r\nFormLeft=382\r\n[\xEA\xEB]\r\n"
                      "AppName=calc.exe\r\n[a]\r\nAppCaption=\xCA\xE0\xEB\xFC\xEA\xF3\xEB\xFF\xF2"
                      "\xEE\xF0\r\n")
        << u"windows-1251"_s << u"Калькулятор"_s;
    QTest::newRow("Ukrainian")
        << QByteArray(
               "[a]\r\nAppCaption=\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xE8 \xB3 \xF4\xE0\xE9\xEB\xE8\r\n")
        << u"windows-1251"_s << u"Програми і файли"_s;
}

void TestCodePages::detection()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, encoding);
    QFETCH(QString, caption);
    const IniFile ini = IniFile::fromBytes(content);
    QCOMPARE(ini.encoding(), encoding);
    QCOMPARE(ini.readString(u"a"_s, u"AppCaption"_s), caption);
    QCOMPARE(ini.toBytes(), content);
}

// Every byte above ASCII, the few that name no character in the code page
// included, reads as one character and comes back as the same byte, or, once
// the file is UTF-8, as that character.
void TestCodePages::everyByteSurvives_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("West European") << u"windows-1252.ini"_s << u"windows-1252"_s;
    QTest::newRow("Cyrillic") << u"windows-1251.ini"_s << u"windows-1251"_s;
}

void TestCodePages::everyByteSurvives()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    const auto page = CodePage::byName(encoding.toLatin1().constData());
    QVERIFY(page);
    QByteArray high;
    for (int b = 0x80; b < 0x100; ++b)
        high += char(b);
    const QString text = page->decode(high);
    QCOMPARE(text.size(), 128);
    QCOMPARE(page->encode(text), std::optional<QByteArray>(high));

    const QByteArray original = fixture(file);
    const QByteArray content = original + "[a]\r\nAppParams=" + high + "\r\n";
    IniFile ini = IniFile::fromBytes(content);
    const QStringList before = everything(ini);
    QCOMPARE(ini.encoding(), encoding);
    QCOMPARE(ini.readString(u"a"_s, u"AppParams"_s), text);
    QVERIFY(ini.writeString(u"a"_s, u"AppName"_s, u"😀"_s)); // in no 8-bit code page
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    QCOMPARE(again.encoding(), u"UTF-8"_s);
    QCOMPARE(again.readString(u"a"_s, u"AppParams"_s), text);
    QCOMPARE(again.readString(u"a"_s, u"AppName"_s), u"😀"_s);
    QStringList expected = before;
    expected.replace(expected.indexOf(u"a/AppName=<none>"_s), u"a/AppName=😀"_s);
    QCOMPARE(everything(again), expected);
}

// A file that is UTF-8 but for some stray bytes is read as UTF-8; one written
// in a code page that happens to hold a well-formed UTF-8 pair is read in its
// code page. The save keeps every untouched line's bytes, stray ones included.
void TestCodePages::strayBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("reads"); // section/key=value
    QTest::addColumn<QByteArray>("keptLine");

    QTest::newRow("UTF-8 with one Latin-1 comment")
        << u"utf-8-with-a-latin-1-comment.ini"_s << u"UTF-8"_s
        << QStringList{u"café/AppCaption=Café Müller"_s, u"café/AppName=/home/u/Müller/run"_s,
                       u"plain/AppName=/bin/true"_s}
        << QByteArray("; Ge\xE4ndert von J\xFCrgen, Gr\xF6\xDF"
                      "e der Liste\n");
    QTest::newRow("windows-1252 with one valid UTF-8 pair")
        << u"windows-1252-with-a-utf-8-pair.ini"_s << u"windows-1252"_s
        << QStringList{u"copy/AppCaption=Â© 2003 Firma"_s,
                       u"grüße/AppName=C:\\Programme\\Größe\\run.exe"_s,
                       u"grüße/AppCaption=Grüße aus Köln"_s}
        << QByteArray("AppCaption=\xC2\xA9 2003 Firma\n");
}

void TestCodePages::strayBytes()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, reads);
    QFETCH(QByteArray, keptLine);
    const QByteArray content = fixture(file);
    QVERIFY(!content.isEmpty());
    QVERIFY(!isValidUtf8(content));
    IniFile ini = IniFile::fromBytes(content);
    QCOMPARE(ini.encoding(), encoding);
    const auto check = [&](const IniFile &document) {
        for (const QString &read : std::as_const(reads)) {
            const QString section = read.section(u'/', 0, 0);
            const QString key = read.section(u'/', 1).section(u'=', 0, 0);
            QCOMPARE(document.readString(section, key), read.section(u'=', 1));
        }
    };
    check(ini);
    // A changed value, a new item: both read back; the rest keeps its bytes.
    QVERIFY(ini.writeString(u"plain"_s, u"AppParams"_s, u"\"Straße\""_s));
    QVERIFY(ini.writeString(u"neu"_s, u"AppName"_s, u"/home/u/Jürgen/neu"_s));
    const QByteArray saved = ini.toBytes();
    QVERIFY2(saved.contains(keptLine), saved.constData());
    const IniFile again = IniFile::fromBytes(saved);
    QCOMPARE(again.encoding(), encoding);
    check(again);
    QCOMPARE(again.readString(u"plain"_s, u"AppParams"_s), u"Straße"_s);
    QCOMPARE(again.readString(u"neu"_s, u"AppName"_s), u"/home/u/Jürgen/neu"_s);
}

// Erased sections can leave the stray bytes the most: the file still reads
// as UTF-8 (a byte-order mark now says so), its stray line as it was.
void TestCodePages::strayBytesAfterAnErase()
{
    const QByteArray content = "[a]\nAppName=/home/ü/x\n; J\xFCrgen\n[b]\nAppName=/b/\xC3\xA9\n"
                               "[c]\nAppCaption=Caf\xC3\xA9\n";
    IniFile ini = IniFile::fromBytes(content);
    QCOMPARE(ini.encoding(), u"UTF-8"_s);
    ini.eraseSection(u"b"_s);
    ini.eraseSection(u"c"_s);
    const QByteArray saved = ini.toBytes();
    QVERIFY(saved.contains("; J\xFCrgen\n"));
    const IniFile again = IniFile::fromBytes(saved);
    QCOMPARE(again.encoding(), u"UTF-8"_s);
    QCOMPARE(again.readString(u"a"_s, u"AppName"_s), u"/home/ü/x"_s);
}

QTEST_GUILESS_MAIN(TestCodePages)
#include "tst_codepages.moc"
