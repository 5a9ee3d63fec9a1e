// The profile semantics of the settings file: where writes land, what reads
// give back, and that untouched bytes stay as they were.
#include "IniFile.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs a small script on a document: "w|section|key|value" writes,
// "e|section" erases.
void run(IniFile &ini, const QStringList &script)
{
    for (const QString &step : script) {
        const QStringList f = step.split(u'|');
        if (f[0] == u"w")
            ini.writeString(f[1], f[2], f[3]);
        else if (f[0] == u"e")
            ini.eraseSection(f[1]);
        else
            QFAIL(qPrintable(u"bad step "_s + step));
    }
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void readRule_data();
    void readRule();
    void lookups_data();
    void lookups();
    void listing_data();
    void listing();
    void duplicateSectionsErasedOneByOne();
    void unchangedWriteChangesNothing();
    void copiesAreIndependent();
};

void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("first write creates the section")
        << QByteArray() << QStringList{u"w|a|x|1"_s} << QByteArray("[a]\nx=1\n");
    QTest::newRow("new key after the last entry, before trailing lines")
        << QByteArray("[a]\nx=1\n\n;note\n[b]\ny=2\n") << QStringList{u"w|a|z|3"_s}
        << QByteArray("[a]\nx=1\nz=3\n\n;note\n[b]\ny=2\n");
    QTest::newRow("new key in a section without entries goes under its header")
        << QByteArray("[a]\n;c\n[b]\n") << QStringList{u"w|a|k|v"_s}
        << QByteArray("[a]\nk=v\n;c\n[b]\n");
    QTest::newRow("lines between entries stay where they are")
        << QByteArray("[a]\nx=1\n;mid\ny=2\n\n") << QStringList{u"w|a|z|3"_s}
        << QByteArray("[a]\nx=1\n;mid\ny=2\nz=3\n\n");
    QTest::newRow("replacement in place keeps the key's spelling")
        << QByteArray("[A]\n  KeY = old \nz=1\n") << QStringList{u"w|a|key|new"_s}
        << QByteArray("[A]\nKeY=new\nz=1\n");
    QTest::newRow("section name matched ignoring case")
        << QByteArray("[SeC]\nk=1\n") << QStringList{u"w|sec|K|2"_s} << QByteArray("[SeC]\nk=2\n");
    QTest::newRow("new section at the end of the file")
        << QByteArray("[a]\nx=1\n\n") << QStringList{u"w|b|y|2"_s, u"w|b|z|3"_s}
        << QByteArray("[a]\nx=1\n\n[b]\ny=2\nz=3\n");
    QTest::newRow("last line without a line end, new key")
        << QByteArray("[a]\nx=1") << QStringList{u"w|a|y|2"_s} << QByteArray("[a]\nx=1\ny=2\n");
    QTest::newRow("last line without a line end, new section")
        << QByteArray("[a]\nx=1") << QStringList{u"w|b|y|2"_s}
        << QByteArray("[a]\nx=1\n[b]\ny=2\n");
    QTest::newRow("last line without a line end, replaced")
        << QByteArray("[a]\nx=1") << QStringList{u"w|a|x|2"_s} << QByteArray("[a]\nx=2");
    QTest::newRow("CR LF kept") << QByteArray("[a]\r\nx=1\r\n")
                                << QStringList{u"w|a|y|2"_s, u"w|b|z|3"_s, u"w|a|x|0"_s}
                                << QByteArray("[a]\r\nx=0\r\ny=2\r\n[b]\r\nz=3\r\n");
    QTest::newRow("CR only kept") << QByteArray("[a]\rx=1\r")
                                  << QStringList{u"w|a|y|2"_s, u"w|b|z|3"_s}
                                  << QByteArray("[a]\rx=1\ry=2\r[b]\rz=3\r");
    QTest::newRow("mixed line ends: each line keeps its own, new lines take the first")
        << QByteArray("[a]\r\nx=1\ny=2\r") << QStringList{u"w|a|y|3"_s, u"w|a|z|4"_s}
        << QByteArray("[a]\r\nx=1\ny=3\rz=4\r\n");
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[a]\nx=1\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("\xEF\xBB\xBF[a]\nx=2\n");
    QTest::newRow("lines before the first header are kept and never entries")
        << QByteArray("x=1\njunk\n[a]\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("x=1\njunk\n[a]\nx=2\n");
    QTest::newRow("a comment with = is no entry")
        << QByteArray("[a]\n ;x=1\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("[a]\nx=2\n ;x=1\n");
    QTest::newRow("values written exactly as given")
        << QByteArray() << QStringList{u"w|a|k|  \"v\" ; x=y  "_s}
        << QByteArray("[a]\nk=  \"v\" ; x=y  \n");
    QTest::newRow("non-ASCII names and values in UTF-8")
        << QByteArray() << QStringList{u"w|Код|Ключ|Значение ü"_s}
        << QString(u"[Код]\nКлюч=Значение ü\n"_s).toUtf8();
    QTest::newRow("the first of duplicate keys is written")
        << QByteArray("[a]\nx=1\nX=2\n") << QStringList{u"w|a|x|9"_s}
        << QByteArray("[a]\nx=9\nX=2\n");
    QTest::newRow("the first of duplicate sections is written")
        << QByteArray("[a]\nx=1\n[A]\ny=3\n") << QStringList{u"w|a|y|4"_s}
        << QByteArray("[a]\nx=1\ny=4\n[A]\ny=3\n");
    QTest::newRow("erase removes the header and all lines of the section")
        << QByteArray(";top\n[a]\nx=1\n;c\n\n[b]\ny=2\n") << QStringList{u"e|A"_s}
        << QByteArray(";top\n[b]\ny=2\n");
    QTest::newRow("erase of a missing section changes nothing")
        << QByteArray("[a]\nx=1") << QStringList{u"e|b"_s} << QByteArray("[a]\nx=1");
    QTest::newRow("a section erased and written again goes to the end")
        << QByteArray("[a]\nx=1\n[b]\ny=2\n") << QStringList{u"e|a"_s, u"w|a|x|1"_s}
        << QByteArray("[b]\ny=2\n[a]\nx=1\n");
    QTest::newRow("erase of the last section before a line without end")
        << QByteArray("[a]\nx=1\n[b]\ny=2") << QStringList{u"e|b"_s, u"w|c|z|3"_s}
        << QByteArray("[a]\nx=1\n[c]\nz=3\n");
    QTest::newRow("header with rest of line and header without ]")
        << QByteArray("[ a ] tail=1\n[ b \n") << QStringList{u"w|a|k|1"_s, u"w|b|k|2"_s}
        << QByteArray("[ a ] tail=1\nk=1\n[ b \nk=2\n");
    QTest::newRow("value of 100,000 characters")
        << QByteArray("[a]\nk=1\n") << QStringList{u"w|a|k|"_s + QString(100000, u'v')}
        << QByteArray("[a]\nk=" + QByteArray(100000, 'v') + '\n');
}

void TestIniFile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, script);
    QFETCH(QByteArray, after);

    IniFile ini = IniFile::fromBytes(before);
    QCOMPARE(ini.toBytes(), before);
    run(ini, script);
    QCOMPARE(ini.toBytes(), after);
    QCOMPARE(ini.isModified(), before != after);
    // What was written reads back, and the result is stable when parsed again.
    for (const QString &step : script) {
        const QStringList f = step.split(u'|');
        if (f[0] == u"w" && f[3].trimmed() == f[3] && !f[3].startsWith(u'"'))
            QCOMPARE(ini.readString(f[1], f[2]), f[3]);
    }
    QCOMPARE(IniFile::fromBytes(after).toBytes(), after);
}

void TestIniFile::readRule_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");

    QTest::newRow("bare") << QByteArray("k=v") << u"v"_s;
    QTest::newRow("blanks around") << QByteArray("k = \t v w \t ") << u"v w"_s;
    QTest::newRow("blanks around the key") << QByteArray(" \tk\t =v") << u"v"_s;
    QTest::newRow("double quotes") << QByteArray("k=\" a \"") << u" a "_s;
    QTest::newRow("single quotes") << QByteArray("k='a'") << u"a"_s;
    QTest::newRow("quotes inside blanks") << QByteArray("k=  \" a \"  ") << u" a "_s;
    QTest::newRow("only one pair removed") << QByteArray("k=\"\"a\"\"") << u"\"a\""_s;
    QTest::newRow("empty quotes") << QByteArray("k=\"\"") << QString();
    QTest::newRow("lone quote") << QByteArray("k=\"") << u"\""_s;
    QTest::newRow("different quotes kept") << QByteArray("k=\"a'") << u"\"a'"_s;
    QTest::newRow("quote at one end kept") << QByteArray("k=\"a") << u"\"a"_s;
    QTest::newRow("blanks inside quotes kept") << QByteArray("k=' '") << u" "_s;
    QTest::newRow("empty") << QByteArray("k=") << QString();
    QTest::newRow("equals and semicolons in the value") << QByteArray("k=a=b;c") << u"a=b;c"_s;
    QTest::newRow("long value not cut")
        << QByteArray("k=" + QByteArray(5000, 'x')) << QString(5000, u'x');
    QTest::newRow("UTF-8") << QString(u"k=ßü€😀"_s).toUtf8() << u"ßü€😀"_s;
    QTest::newRow("NUL byte kept") << QByteArray("k=a\0b", 5) << QStringView(u"a\0b", 3).toString();
}

void TestIniFile::readRule()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    const IniFile ini = IniFile::fromBytes("[s]\n" + line + "\n");
    QVERIFY(ini.hasKey(u"s"_s, u"k"_s));
    QCOMPARE(ini.readString(u"s"_s, u"k"_s, u"default"_s), value);
}

void TestIniFile::lookups_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<default>" when absent

    const QByteArray file("skip=0\n[Common]\nKey=1\nkey=2\n;Hidden=1\nplain line\n=empty key\n"
                          "[common]\nKey=3\nOther=4\n[Zwei] trailing\nA=5\n[Open\nB=6\n[]\nE=7\n");
    QTest::newRow("case of the section") << file << u"COMMON"_s << u"key"_s << u"1"_s;
    QTest::newRow("first duplicate key wins") << file << u"Common"_s << u"KEY"_s << u"1"_s;
    QTest::newRow("first duplicate section wins")
        << file << u"common"_s << u"Other"_s << u"<default>"_s;
    QTest::newRow("comment is no entry") << file << u"Common"_s << u"Hidden"_s << u"<default>"_s;
    QTest::newRow("line without = is no entry")
        << file << u"Common"_s << u"plain line"_s << u"<default>"_s;
    QTest::newRow("lines before the first header")
        << file << QString() << u"skip"_s << u"<default>"_s;
    QTest::newRow("rest of the header ignored") << file << u"zwei"_s << u"a"_s << u"5"_s;
    QTest::newRow("header without ]") << file << u"open"_s << u"b"_s << u"6"_s;
    QTest::newRow("empty section name still readable") << file << QString() << u"E"_s << u"7"_s;
    QTest::newRow("missing section") << file << u"none"_s << u"a"_s << u"<default>"_s;
    QTest::newRow("missing key") << file << u"Zwei"_s << u"b"_s << u"<default>"_s;
    QTest::newRow("byte-order mark not part of the name")
        << QByteArray("\xEF\xBB\xBF[a]\nk=1\n") << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("CR-only file") << QByteArray("[a]\rk=1\rj=2\r") << u"a"_s << u"j"_s << u"2"_s;
    QTest::newRow("non-ASCII case")
        << QString(u"[ÄÖÜ]\nСЛОВО=x\n"_s).toUtf8() << u"äöü"_s << u"слово"_s << u"x"_s;
}

void TestIniFile::lookups()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const IniFile ini = IniFile::fromBytes(content);
    QCOMPARE(ini.readString(section, key, u"<default>"_s), value);
    QCOMPARE(ini.hasKey(section, key), value != u"<default>");
}

void TestIniFile::listing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("file order as spelled, duplicates, empty name skipped")
        << QByteArray("x\n[b]\n[  A b ]\n[]\n[ ]\n[c\n[B]\n")
        << QStringList{u"b"_s, u"A b"_s, u"c"_s, u"B"_s};
    QTest::newRow("indented header") << QByteArray(" \t[x]\n") << QStringList{u"x"_s};
    QTest::newRow("bracket not first is no header") << QByteArray("a[x]\n;[y]\n") << QStringList();
}

void TestIniFile::listing()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QCOMPARE(IniFile::fromBytes(content).sectionNames(), names);
}

void TestIniFile::duplicateSectionsErasedOneByOne()
{
    IniFile ini = IniFile::fromBytes("[a]\nx=1\n[b]\n[A]\nx=2\n[a]\nx=3\n");
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"1"_s);
    ini.eraseSection(u"A"_s);
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"2"_s);
    QCOMPARE(ini.sectionNames(), (QStringList{u"b"_s, u"A"_s, u"a"_s}));
    ini.eraseSection(u"a"_s);
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"3"_s);
    ini.eraseSection(u"a"_s);
    QVERIFY(!ini.hasKey(u"a"_s, u"x"_s));
    QCOMPARE(ini.toBytes(), QByteArray("[b]\n"));
    ini.writeString(u"a"_s, u"x"_s, u"4"_s);
    QCOMPARE(ini.toBytes(), QByteArray("[b]\n[a]\nx=4\n"));
}

void TestIniFile::unchangedWriteChangesNothing()
{
    const QByteArray content("[a]\nx=1\ny = 2\n");
    IniFile ini = IniFile::fromBytes(content);
    ini.writeString(u"A"_s, u"X"_s, u"1"_s);
    ini.eraseSection(u"none"_s);
    QVERIFY(!ini.isModified());
    QCOMPARE(ini.toBytes(), content);
    // The same value in another spelling of the line is a change of the file.
    ini.writeString(u"a"_s, u"y"_s, u"2"_s);
    QVERIFY(ini.isModified());
    QCOMPARE(ini.toBytes(), QByteArray("[a]\nx=1\ny=2\n"));
}

void TestIniFile::copiesAreIndependent()
{
    IniFile a = IniFile::fromBytes("[s]\nk=1\n");
    IniFile b = a;
    b.writeString(u"s"_s, u"k"_s, u"2"_s);
    b.eraseSection(u"s"_s);
    b.writeString(u"t"_s, u"k"_s, u"3"_s);
    QCOMPARE(a.toBytes(), QByteArray("[s]\nk=1\n"));
    QCOMPARE(b.toBytes(), QByteArray("[t]\nk=3\n"));
    IniFile c = std::move(b);
    QCOMPARE(c.readString(u"t"_s, u"k"_s), u"3"_s);
    a = c;
    QCOMPARE(a.toBytes(), c.toBytes());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
