// The profile semantics of the settings file: where writes land, what reads
// give back, and that untouched bytes stay as they were.
#include "CodePage.h"
#include "IniFile.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Runs a small script on a document: "w|section|key|value" writes,
// "e|section" erases.
void run(IniFile &ini, const QStringList &script)
{
    for (const QString &step : script) {
        // The text is split at every bar, so a value in a script cannot contain one. "w|a|k|"
        // still has four fields, the last being an empty value.
        const QStringList f = step.split(u'|');
        if (f[0] == u"w")
            ini.writeString(f[1], f[2], f[3]);
        else if (f[0] == u"e")
            ini.eraseSection(f[1]);
        else
            QFAIL(qPrintable(u"bad step "_s + step));
    }
}

// The rules of the file written the plain way: a list of lines searched from
// the top for every call, as the classic profile functions do. The document
// must give the same bytes and the same answers after every step. A file that
// is not UTF-8 is read in its code page; a text that the code page cannot hold
// turns every line into UTF-8, and so do lines that a load would read in
// another encoding.
class ReferenceIni
{
public:
    // Settles the encoding and then cuts the content into lines, each kept with its own line end.
    // "a=1\r\n\nb" becomes "a=1" with CR LF, an empty line with LF and "b" without an end.
    explicit ReferenceIni(QByteArray content)
    {
        // The mark is looked for first: it makes the file UTF-8 whatever follows, and it is taken
        // off so that the first line can be recognised as a header.
        if (content.startsWith("\xEF\xBB\xBF")) {
            m_bom = content.left(3);
            content.remove(0, 3);
        } else if (!isValidUtf8(content) && !isUtf8ButForStrayBytes(content)) {
            m_codePage = CodePage::detect(content);
        }
        qsizetype pos = 0;
        while (pos < content.size()) {
            qsizetype stop = pos;
            while (stop < content.size() && content[stop] != '\n' && content[stop] != '\r')
                ++stop;
            Line line{content.mid(pos, stop - pos), {}};
            if (stop < content.size()) {
                // CR LF is one line end. Taken as two, it would put an empty line after every line
                // of such a file.
                const bool crlf =
                    content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n';
                line.end = content.mid(stop, crlf ? 2 : 1);
            }
            // The first line end found serves all lines added later. A file without any falls back
            // to LF after the loop.
            if (m_eol.isEmpty())
                m_eol = line.end;
            pos = stop + qMax<qsizetype>(line.end.size(), 1);
            m_lines.push_back(line);
        }
        if (m_eol.isEmpty())
            m_eol = "\n";
    }

    // Joins the lines again; for a document without changes this gives back the bytes it was built
    // from.
    QByteArray bytes() const
    {
        QByteArray out = m_bom;
        // Without the extra LF, a line ended by CR and the empty LF line after it would come out
        // as CR LF, which a load reads as a single end. With it the bytes are CR LF LF: two ends,
        // so the empty line survives.
        for (const Line &l : m_lines) {
            // An empty LF line after a CR one is still a line of its own.
            if (l.text.isEmpty() && l.end == "\n" && out.endsWith('\r'))
                out += '\n';
            out += l.text + l.end;
        }
        return out;
    }

    // Names come in file order and as spelled, repeats included. Headers with an empty name are
    // left out, though they still end the section before them.
    QStringList names() const
    {
        QStringList names;
        QString name;
        for (const Line &l : m_lines)
            if (header(l.text, &name) && !name.isEmpty())
                names.append(name);
        return names;
    }

    QString read(const QString &section, const QString &key) const
    {
        const qsizetype at = findEntry(findSection(section), key);
        if (at < 0)
            return u"<none>"_s;
        const QByteArray &text = m_lines[size_t(at)].text;
        // Cut at the first equals sign, so k=a=b;c reads as a=b;c.
        QByteArray value = trimmed(text.mid(text.indexOf('=') + 1));
        // Removes one pair of equal quotes at most: ""a"" becomes "a" with its inner quotes. The
        // length check keeps a lone quote, which would otherwise match itself as both ends.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.mid(1, value.size() - 2);
        return decode(value);
    }

    QString encoding() const { return m_codePage ? m_codePage->name() : u"UTF-8"_s; }

    // The encoding is checked both before and after the change: first whether the code page can
    // hold the new text, then in settle() whether the resulting bytes would still be recognised.
    void write(const QString &section, const QString &key, const QString &value)
    {
        // Has to come before writeLines(), because encode() takes the code page's result without
        // asking whether there is one.
        if (m_codePage && (!m_codePage->encode(section) || !m_codePage->encode(key) ||
                           !m_codePage->encode(value)))
            toUtf8();
        writeLines(section, key, value);
        settle();
    }

    // Removes the first section of the name, from its header up to the next header or the end of
    // the file. Comments and blank lines in between go with it.
    void erase(const QString &section)
    {
        const qsizetype h = findSection(section);
        if (h >= 0)
            m_lines.erase(m_lines.begin() + h, m_lines.begin() + end(h));
        settle();
    }

private:
    // Needs a code page to be set, and lets go of it only after all lines are decoded. Line ends
    // are left alone, and no byte-order mark is added.
    void toUtf8()
    {
        for (Line &l : m_lines)
            l.text = m_codePage->decode(l.text).toUtf8();
        m_codePage.reset();
    }

    // A change must leave bytes that a load reads in the document's encoding.
    void settle()
    {
        // Judges the output by the same tests, in the same order, as the constructor uses on
        // loaded content, so a document and its reloaded copy agree on the encoding.
        const QByteArray out = bytes();
        const bool utf8 =
            out.startsWith("\xEF\xBB\xBF") || isValidUtf8(out) || isUtf8ButForStrayBytes(out);
        // Without a code page the document is UTF-8. If its bytes would no longer be taken for
        // that, a byte-order mark settles it; once added, the mark stays through later changes.
        if (!m_codePage) {
            if (!utf8)
                m_bom = "\xEF\xBB\xBF"; // stray bytes kept, the file still UTF-8
            return;
        }
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there and
        // pass as less than 0x80.
        const bool ascii =
            std::all_of(out.begin(), out.end(), [](char c) { return uchar(c) < 0x80; });
        // Pure ASCII reads the same either way, so the code page is kept. Bytes that happen to
        // form valid UTF-8 beyond ASCII, or that point to another code page, would be misread by a
        // load, so the text moves to UTF-8.
        if (utf8 ? !ascii : CodePage::detect(out)->name() != m_codePage->name())
            toUtf8();
    }

    // Three outcomes: a missing section is added at the end of the file, an existing key is
    // replaced where it stands, and a new key goes in after the section's last entry.
    void writeLines(const QString &section, const QString &key, const QString &value)
    {
        const qsizetype h = findSection(section);
        if (h < 0) {
            // A last line without an end gets one first; otherwise x=1 and the new header would
            // run together as x=1[b].
            if (!m_lines.empty() && m_lines.back().end.isEmpty())
                m_lines.back().end = m_eol;
            m_lines.push_back({'[' + encode(section) + ']', m_eol});
            m_lines.push_back({encode(key) + '=' + encode(value), m_eol});
            return;
        }
        const qsizetype at = findEntry(h, key);
        if (at >= 0) {
            QByteArray &text = m_lines[size_t(at)].text;
            // The key keeps its spelling but loses the blanks around it, and the old value goes
            // with its quotes: "  KeY = old " becomes "KeY=new". The line end is not touched.
            text = trimmed(text.left(text.indexOf('='))) + '=' + encode(value);
            return;
        }
        // Starts at the header, so that a section without entries gets the new key directly below
        // it. Comments and blank lines after the last entry stay below the new line.
        qsizetype last = h;
        for (qsizetype j = h + 1; j < end(h); ++j)
            if (isEntry(m_lines[size_t(j)].text))
                last = j;
        if (m_lines[size_t(last)].end.isEmpty())
            m_lines[size_t(last)].end = m_eol;
        m_lines.insert(m_lines.begin() + last + 1, {encode(key) + '=' + encode(value), m_eol});
    }

    // A line of the file without its line end. The end is LF, CR or CR LF; it is empty only for
    // the last line of the file.
    struct Line
    {
        QByteArray text;
        QByteArray end;
    };

    // Bytes that are not valid UTF-8 become replacement characters in the returned text only; the
    // stored line keeps them, so they are written back unchanged.
    QString decode(const QByteArray &bytes) const
    {
        return m_codePage ? m_codePage->decode(bytes) : QString::fromUtf8(bytes);
    }
    // With a code page set, the text must be one it can hold; write() sees to that by changing to
    // UTF-8 beforehand.
    QByteArray encode(const QString &text) const
    {
        return m_codePage ? *m_codePage->encode(text) : text.toUtf8();
    }
    // Strips blanks and tabs only. QByteArray::trimmed() would also remove other white space, such
    // as form feeds, which here belongs to the name or value.
    static QByteArray trimmed(QByteArray t)
    {
        while (!t.isEmpty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove(0, 1);
        while (!t.isEmpty() && (t.back() == ' ' || t.back() == '\t'))
            t.chop(1);
        return t;
    }
    // Sets the name only when it returns true. A header may be indented, and an empty name is a
    // header too.
    bool header(const QByteArray &text, QString *name) const
    {
        const QByteArray t = trimmed(text);
        if (!t.startsWith('['))
            return false;
        // What follows the first closing bracket is ignored: "[ a ] tail=1" gives "a". Without a
        // closing bracket the rest of the line is the name, so "[ b " gives "b".
        const qsizetype close = t.indexOf(']');
        *name = decode(trimmed(t.mid(1, close < 0 ? -1 : close - 1)));
        return true;
    }
    // A line such as "=e" counts as an entry with an empty key. A header with an equals sign after
    // its bracket does not.
    static bool isEntry(const QByteArray &text)
    {
        const QByteArray t = trimmed(text);
        return !t.startsWith('[') && !t.startsWith(';') && t.contains('=');
    }
    // Gives the line of the first header that matches in any letter case, or -1.
    qsizetype findSection(const QString &section) const
    {
        QString name;
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (header(m_lines[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
                return qsizetype(i);
        return -1;
    }
    // Gives the index just past the section's last line. Any header ends the section, even one
    // that repeats its name.
    qsizetype end(qsizetype h) const
    {
        QString name;
        qsizetype j = h + 1;
        while (j < qsizetype(m_lines.size()) && !header(m_lines[size_t(j)].text, &name))
            ++j;
        return j;
    }
    // Takes the -1 of findSection() and passes it on, so read() can chain the two calls without a
    // check between them.
    qsizetype findEntry(qsizetype h, const QString &key) const
    {
        if (h < 0)
            return -1;
        for (qsizetype j = h + 1; j < end(h); ++j) {
            const QByteArray &text = m_lines[size_t(j)].text;
            if (isEntry(text) &&
                decode(trimmed(text.left(text.indexOf('=')))).compare(key, Qt::CaseInsensitive) ==
                    0)
                return j;
        }
        return -1;
    }

    // Empty, or the three bytes of the UTF-8 mark, which bytes() puts in front of the first line.
    QByteArray m_bom;
    std::shared_ptr<const CodePage> m_codePage; // none: UTF-8
    // Not empty once the constructor is done, so each added line is properly ended.
    QByteArray m_eol;
    std::vector<Line> m_lines;
};

} // namespace

// The tests work on documents built from bytes in memory with fromBytes() and judge them by
// toBytes() and by reading values back; no settings file on disk is needed.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills a table from the _data slot and runs the test of the same name once per row.
    // QFETCH finds a column by its name, so the names in both must agree.
    void writes_data();
    void writes();
    void readRule_data();
    void readRule();
    void lookups_data();
    void lookups();
    void listing_data();
    void listing();
    void largeSection_data();
    void largeSection();
    void duplicateSectionsErasedOneByOne();
    void matchesPlainImplementation();
    void unchangedWriteChangesNothing();
    void copiesAreIndependent();
    void sectionsWrittenAsOneByOne_data();
    void sectionsWrittenAsOneByOne();
};

// Each row gives the bytes before, a script for run() and the exact bytes wanted afterwards.
void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("first write creates the section")
        << QByteArray() << QStringList{u"w|a|x|1"_s} << QByteArray("[a]\nx=1\n");
    // The new z=3 follows x=1 directly. The blank line and the note stay between it and [b], where
    // they were.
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
    // The section of the previous write is taken again by its name: an
    // erase in between, or a second section of the name, must not mislead it.
    QTest::newRow("write, erase, write the same section again")
        << QByteArray("[a]\nx=1\n[b]\ny=2\n") << QStringList{u"w|a|x|2"_s, u"e|a"_s, u"w|a|x|3"_s}
        << QByteArray("[b]\ny=2\n[a]\nx=3\n");
    // The first write and the erase both hit [A]. Only then is [a] the first section of that name,
    // and its x goes from 5 to 3.
    QTest::newRow("erased first of two sections of a name: the second is written")
        << QByteArray("[A]\nx=1\n[a]\nx=5\n") << QStringList{u"w|a|x|2"_s, u"e|A"_s, u"w|a|x|3"_s}
        << QByteArray("[a]\nx=3\n");
    // Compared as read, these values are already 1, yet the lines are rewritten: only a line that
    // already has the plain form counts as unchanged.
    QTest::newRow("the same ASCII value, but blanks around it, is written plain")
        << QByteArray("[a]\nx = 1 \nx2=\"1\"\n") << QStringList{u"w|a|x|1"_s, u"w|a|x2|1"_s}
        << QByteArray("[a]\nx=1\nx2=1\n");
    QTest::newRow("the same value unchanged, ASCII or not")
        << QByteArray("[a]\nx=1\ny=\xC3\xA9\n") << QStringList{u"w|a|x|1"_s, u"w|a|y|\u00e9"_s}
        << QByteArray("[a]\nx=1\ny=\xC3\xA9\n");
    QTest::newRow("last line without a line end, new key")
        << QByteArray("[a]\nx=1") << QStringList{u"w|a|y|2"_s} << QByteArray("[a]\nx=1\ny=2\n");
    QTest::newRow("last line without a line end, new section")
        << QByteArray("[a]\nx=1") << QStringList{u"w|b|y|2"_s}
        << QByteArray("[a]\nx=1\n[b]\ny=2\n");
    // The first line end of the file is CR, so y=2 is added with CR and comes to stand right
    // before an empty LF line. The second LF in the result keeps that line from merging into a CR
    // LF.
    QTest::newRow("an empty LF line after an added CR line stays a line")
        << QByteArray("[a]\rx=1\r\n\n;end\n") << QStringList{u"w|a|y|2"_s}
        << QByteArray("[a]\rx=1\r\ny=2\r\n\n;end\n");
    // Erasing [b] does not take back the line end that x=1 was given when [b] was added.
    QTest::newRow("a line end given to the last line stays")
        << QByteArray("[a]\nx=1") << QStringList{u"w|b|y|2"_s, u"e|b"_s}
        << QByteArray("[a]\nx=1\n");
    // Replacing a value adds no line after it, so the missing end stays missing.
    QTest::newRow("last line without a line end, replaced")
        << QByteArray("[a]\nx=1") << QStringList{u"w|a|x|2"_s} << QByteArray("[a]\nx=2");
    QTest::newRow("CR LF kept") << QByteArray("[a]\r\nx=1\r\n")
                                << QStringList{u"w|a|y|2"_s, u"w|b|z|3"_s, u"w|a|x|0"_s}
                                << QByteArray("[a]\r\nx=0\r\ny=2\r\n[b]\r\nz=3\r\n");
    QTest::newRow("CR only kept") << QByteArray("[a]\rx=1\r")
                                  << QStringList{u"w|a|y|2"_s, u"w|b|z|3"_s}
                                  << QByteArray("[a]\rx=1\ry=2\r[b]\rz=3\r");
    // The first end is CR LF, so z=4 gets CR LF, while the replaced y line keeps its CR.
    QTest::newRow("mixed line ends: each line keeps its own, new lines take the first")
        << QByteArray("[a]\r\nx=1\ny=2\r") << QStringList{u"w|a|y|3"_s, u"w|a|z|4"_s}
        << QByteArray("[a]\r\nx=1\ny=3\rz=4\r\n");
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[a]\nx=1\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("\xEF\xBB\xBF[a]\nx=2\n");
    QTest::newRow("lines before the first header are kept and never entries")
        << QByteArray("x=1\njunk\n[a]\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("x=1\njunk\n[a]\nx=2\n");
    // The new x=2 goes under the header and above the comment, because the comment does not count
    // as the last entry.
    QTest::newRow("a comment with = is no entry")
        << QByteArray("[a]\n ;x=1\n") << QStringList{u"w|a|x|2"_s}
        << QByteArray("[a]\nx=2\n ;x=1\n");
    // Quotes and outer blanks are written raw although a read would strip them. The read-back
    // check in writes() therefore leaves such values out.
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
    // The erase takes away the only line without an end, and [c] then follows x=1 on a line of its
    // own.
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
    // Parsing alone must not alter a byte, so this is checked before the script runs.
    QCOMPARE(ini.toBytes(), before);
    run(ini, script);
    QCOMPARE(ini.toBytes(), after);
    // The flag has to stay down for scripts whose steps leave the file as it was, such as erasing
    // a missing section.
    QCOMPARE(ini.isModified(), before != after);
    // What was written reads back (unless erased), and the result is stable
    // when parsed again.
    for (const QString &step : script) {
        // One erase anywhere in the script ends the read-back, since a written value may be gone
        // by then.
        if (script.filter(QRegularExpression(u"^e\\|"_s)).size() > 0)
            break;
        const QStringList f = step.split(u'|');
        // Values with outer blanks or a leading quote read back differently from how they were
        // written.
        if (f[0] == u"w" && f[3].trimmed() == f[3] && !f[3].startsWith(u'"'))
            QCOMPARE(ini.readString(f[1], f[2]), f[3]);
    }
    QCOMPARE(IniFile::fromBytes(after).toBytes(), after);
}

// Each line is placed in a section [s] and read by its key k.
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
    // The value is two quotes, a, two quotes. The outermost pair goes and the inner one is kept as
    // text.
    QTest::newRow("only one pair removed") << QByteArray("k=\"\"a\"\"") << u"\"a\""_s;
    QTest::newRow("empty quotes") << QByteArray("k=\"\"") << QString();
    // A single character cannot be both the opening and the closing quote.
    QTest::newRow("lone quote") << QByteArray("k=\"") << u"\""_s;
    QTest::newRow("different quotes kept") << QByteArray("k=\"a'") << u"\"a'"_s;
    QTest::newRow("quote at one end kept") << QByteArray("k=\"a") << u"\"a"_s;
    QTest::newRow("blanks inside quotes kept") << QByteArray("k=' '") << u" "_s;
    QTest::newRow("empty") << QByteArray("k=") << QString();
    QTest::newRow("equals and semicolons in the value") << QByteArray("k=a=b;c") << u"a=b;c"_s;
    QTest::newRow("long value not cut")
        << QByteArray("k=" + QByteArray(5000, 'x')) << QString(5000, u'x');
    QTest::newRow("UTF-8") << QString(u"k=ßü€😀"_s).toUtf8() << u"ßü€😀"_s;
    // The lengths are given because a conversion from a plain literal would stop at the NUL: five
    // bytes for the line, three characters for the value.
    QTest::newRow("NUL byte kept") << QByteArray("k=a\0b", 5) << QStringView(u"a\0b", 3).toString();
    // Only at the very start of a file are these three bytes a byte-order mark; in a value they
    // are an ordinary character.
    QTest::newRow("leading U+FEFF kept") << QByteArray("k=\xEF\xBB\xBFv") << u"\uFEFFv"_s;
}

void TestIniFile::readRule()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    const IniFile ini = IniFile::fromBytes("[s]\n" + line + "\n");
    // Together with the default in the next line this shows that an empty result comes from the
    // entry itself and not from a missing key.
    QVERIFY(ini.hasKey(u"s"_s, u"k"_s));
    QCOMPARE(ini.readString(u"s"_s, u"k"_s, u"default"_s), value);
}

void TestIniFile::lookups_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<default>" when absent

    // One file for many rows. It has a repeated section in another letter case, repeated keys, a
    // header with text after it, one without a closing bracket and one with an empty name.
    const QByteArray file("skip=0\n[Common]\nKey=1\nkey=2\n;Hidden=1\nplain line\n=empty key\n"
                          "[common]\nKey=3\nOther=4\n[Zwei] trailing\nA=5\n[Open\nB=6\n[]\nE=7\n");
    QTest::newRow("case of the section") << file << u"COMMON"_s << u"key"_s << u"1"_s;
    QTest::newRow("first duplicate key wins") << file << u"Common"_s << u"KEY"_s << u"1"_s;
    // Other exists only in the second section of the name, which is not searched.
    QTest::newRow("first duplicate section wins")
        << file << u"common"_s << u"Other"_s << u"<default>"_s;
    QTest::newRow("comment is no entry") << file << u"Common"_s << u"Hidden"_s << u"<default>"_s;
    QTest::newRow("line without = is no entry")
        << file << u"Common"_s << u"plain line"_s << u"<default>"_s;
    // Asking for the empty section name finds the [] section further down, and not the lines above
    // the first header.
    QTest::newRow("lines before the first header")
        << file << QString() << u"skip"_s << u"<default>"_s;
    QTest::newRow("rest of the header ignored") << file << u"zwei"_s << u"a"_s << u"5"_s;
    QTest::newRow("header without ]") << file << u"open"_s << u"b"_s << u"6"_s;
    QTest::newRow("empty section name still readable") << file << QString() << u"E"_s << u"7"_s;
    QTest::newRow("missing section") << file << u"none"_s << u"a"_s << u"<default>"_s;
    QTest::newRow("missing key") << file << u"Zwei"_s << u"b"_s << u"<default>"_s;
    QTest::newRow("byte-order mark not part of the name")
        << QByteArray("\xEF\xBB\xBF[a]\nk=1\n") << u"a"_s << u"k"_s << u"1"_s;
    // The file begins with a bracket, so the bytes after it are part of the name. The literal is
    // cut there because the a would be read as another hex digit.
    QTest::newRow("names beginning with U+FEFF") << QByteArray("[\xEF\xBB\xBF"
                                                               "a]\n\xEF\xBB\xBFk=1\n")
                                                 << u"\uFEFFa"_s << u"\uFEFFk"_s << u"1"_s;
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
    // hasKey() has to agree with readString() about what exists.
    QCOMPARE(ini.hasKey(section, key), value != u"<default>");
}

void TestIniFile::listing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    // "[  A b ]" is listed as "A b", the two headers with empty names are skipped, and [B] is
    // listed although it matches [b].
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

void TestIniFile::largeSection_data()
{
    QTest::addColumn<int>("keys");
    // Key3 is read and rewritten in the test, so a row needs at least four keys.
    QTest::newRow("few keys") << 5;
    QTest::newRow("many keys") << 300; // large sections look keys up through an index
}

void TestIniFile::largeSection()
{
    QFETCH(int, keys);
    QByteArray content("[big]\n");
    for (int i = 0; i < keys; ++i)
        content += "Key" + QByteArray::number(i) + '=' + QByteArray::number(i) + '\n';
    // KEY3 repeats an existing key in other letters and must lose to the first. The other two
    // entries test letter case beyond ASCII, and the comment marks where new keys have to go in.
    content += "KEY3=duplicate\nk=kelvin\n\xC3\x84rger=1\n;end\n";
    IniFile ini = IniFile::fromBytes(content);
    QCOMPARE(ini.readString(u"BIG"_s, u"key3"_s), u"3"_s);
    QCOMPARE(ini.readString(u"big"_s, u"KEY%1"_s.arg(keys - 1)), QString::number(keys - 1));
    QCOMPARE(ini.readString(u"big"_s, u"\u212A"_s), u"kelvin"_s); // KELVIN SIGN folds to k
    QCOMPARE(ini.readString(u"big"_s, u"ärger"_s), u"1"_s);
    // The keys are numbered from 0, so this is the first number that does not exist.
    QVERIFY(!ini.hasKey(u"big"_s, u"Key%1"_s.arg(keys)));

    // New keys go after the last entry and are found at once, in any case.
    for (int i = 0; i < 40; ++i) {
        // Reading after each write shows whether lookups keep up with added lines. The section
        // grows from 8 to 48 entries in the small case and from 303 to 343 in the large one.
        ini.writeString(u"big"_s, u"New%1"_s.arg(i), QString::number(i));
        QCOMPARE(ini.readString(u"big"_s, u"NEW%1"_s.arg(i)), QString::number(i));
    }
    // Both writes use another spelling than the file. The lines stay New7 and Key3, and the
    // duplicate KEY3 keeps its value.
    ini.writeString(u"big"_s, u"new7"_s, u"seven"_s);
    ini.writeString(u"big"_s, u"KEY3"_s, u"three"_s);
    QByteArray expected = content;
    // The search respects letter case and takes in the line end, so neither KEY3=duplicate nor
    // Key30=30 is touched.
    expected.replace("Key3=3\n", "Key3=three\n");
    QByteArray added;
    for (int i = 0; i < 40; ++i)
        added +=
            "New" + QByteArray::number(i) + '=' + (i == 7 ? "seven" : QByteArray::number(i)) + '\n';
    expected.replace(";end\n", QByteArray(added + ";end\n"));
    QCOMPARE(ini.toBytes(), expected);
    QCOMPARE(IniFile::fromBytes(expected).readString(u"big"_s, u"new39"_s), u"39"_s);
}

// After each erase the next section of the same name has to answer, so x reads 1, then 2, then 3,
// and is then gone.
void TestIniFile::duplicateSectionsErasedOneByOne()
{
    IniFile ini = IniFile::fromBytes("[a]\nx=1\n[b]\n[A]\nx=2\n[a]\nx=3\n");
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"1"_s);
    ini.eraseSection(u"A"_s);
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"2"_s);
    // The erase was asked for as A but removed the first match, [a]. The remaining headers keep
    // their own spelling.
    QCOMPARE(ini.sectionNames(), (QStringList{u"b"_s, u"A"_s, u"a"_s}));
    ini.eraseSection(u"a"_s);
    QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"3"_s);
    ini.eraseSection(u"a"_s);
    QVERIFY(!ini.hasKey(u"a"_s, u"x"_s));
    QCOMPARE(ini.toBytes(), QByteArray("[b]\n"));
    ini.writeString(u"a"_s, u"x"_s, u"4"_s);
    QCOMPARE(ini.toBytes(), QByteArray("[b]\n[a]\nx=4\n"));
}

// Runs the same random steps on IniFile and on ReferenceIni and compares them after each step. A
// change to the rules of the file has to be made in both.
void TestIniFile::matchesPlainImplementation()
{
    // The last piece is not valid UTF-8, so files that contain it also exercise the handling of
    // code pages and stray bytes.
    const QList<QByteArray> pieces = {"[a]",   "[A]",  " [ b ] x",   "[c",   "[]",       "x=1",
                                      "X = 2", " y=3", ";x=9",       "junk", "",         "=e",
                                      "Ä=ü",   "ä=4",  "z\t=\t'q' ", "[Ä]",  "\xFF=\xFE"};
    const QList<QByteArray> ends = {"\n", "\r\n", "\r"};
    const QStringList sections = {u"a"_s, u"A"_s, u"b"_s, u"c"_s, u"d"_s, QString(), u"ä"_s};
    const QStringList keys = {u"x"_s, u"X"_s, u"y"_s, u"z"_s, u"Ä"_s, QString()};
    const QStringList values = {u"1"_s, u"v v"_s, u" q "_s, u"\"p\""_s, QString(), u"ü"_s};
    // The seed is fixed, so every run goes through the same files and steps, and a failure can be
    // repeated.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 1500; ++round) {
        QByteArray content = rng.bounded(8) == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        const int lineCount = int(rng.bounded(12));
        for (int i = 0; i < lineCount; ++i) {
            content += pieces[rng.bounded(pieces.size())];
            // The last line goes without an end about half of the time. Of the ends that are
            // written, five in six are LF: three in four rolls allow LF only, and the others pick
            // any of the three.
            if (i + 1 < lineCount || rng.bounded(2))
                content += ends[rng.bounded(rng.bounded(4) == 0 ? 3 : 1)];
        }
        IniFile ini = IniFile::fromBytes(content);
        ReferenceIni reference(content);
        QString script;
        for (int step = 0; step < 8; ++step) {
            const QString section = sections[rng.bounded(sections.size())];
            if (rng.bounded(5) == 0) {
                ini.eraseSection(section);
                reference.erase(section);
                script += u" erase(%1)"_s.arg(section);
            } else {
                const QString key = keys[rng.bounded(keys.size())];
                const QString value = values[rng.bounded(values.size())];
                ini.writeString(section, key, value);
                reference.write(section, key, value);
                script += u" write(%1,%2,%3)"_s.arg(section, key, value);
            }
            // A failure prints the starting bytes, percent-encoded so that line ends and stray
            // bytes can be seen, and the steps so far, which is enough to replay the case.
            const QByteArray context =
                "file " + content.toPercentEncoding() + " after" + script.toUtf8();
            QVERIFY2(ini.toBytes() == reference.bytes(), context.constData());
            QVERIFY2(ini.encoding() == reference.encoding(), context.constData());
            QVERIFY2(ini.sectionNames() == reference.names(), context.constData());
            for (const QString &s : sections)
                for (const QString &k : keys)
                    QVERIFY2(ini.readString(s, k, u"<none>"_s) == reference.read(s, k),
                             QByteArray(context + " reading " + s.toUtf8() + '/' + k.toUtf8())
                                 .constData());
            // The reading of all sections in one pass answers as the reads by name.
            QStringList listed;
            QString differs;
            // The callback gets one value per entry of keys, in that order, and an empty one for a
            // missing key. For a repeated section name the values must be those of the first
            // section, because a read by name answers from there.
            ini.readSections(keys, [&](const QString &name, QString *got) {
                listed << name;
                for (qsizetype k = 0; k < keys.size(); ++k)
                    if (got[k] != ini.readString(name, keys[k]) && differs.isEmpty())
                        differs = name + u'/' + keys[k] + u'=' + got[k];
            });
            QVERIFY2(listed == reference.names(), context.constData());
            QVERIFY2(differs.isEmpty(), QByteArray(context + " in one pass " + differs.toUtf8()));
        }
    }
}

// A write of the value already there, even with the names in other letters, must not mark the
// document as modified.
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
    // The value was 2 before as well; only the blanks around the equals sign are gone.
    QCOMPARE(ini.toBytes(), QByteArray("[a]\nx=1\ny=2\n"));
}

// Changes to a copy, including the erase and the new section, must not show in the source, and the
// reverse. Moving and assigning over an existing document must carry the whole content along.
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

// Many sections written at once (in the file's order) give the document
// that writing them one after another in the order given gives.
void TestIniFile::sectionsWrittenAsOneByOne_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("sections"); // "name|x|y": the values of keys x and y

    // The file has c, a, b, while the list gives a, n2, b, n1, c. The new sections go to the end
    // in the order of the list, n2 before n1, and c gets an empty y although it had none.
    QTest::newRow("sections in another order than the file's, and new ones")
        << QByteArray("[c]\nx=1\n[a]\nx=2\ny=3\n;end\n[b]\ny=4\n")
        << QStringList{u"a|5|3"_s, u"n2|1|2"_s, u"b|6|7"_s, u"n1|3|4"_s, u"c|1|"_s};
    // a and A are one section, so the later entry wins and the section ends with x=second and y=2
    // under its old header [A].
    QTest::newRow("one section written twice, in two letter cases")
        << QByteArray("[b]\nx=1\n[A]\nx=2\n")
        << QStringList{u"a|first|1"_s, u"b|2|2"_s, u"A|second|2"_s};
    // The header takes the spelling of the first mention, nEw, and the values of the second, 3 and
    // 3.
    QTest::newRow("a new section written twice, in two letter cases")
        << QByteArray("[b]\nx=1\n") << QStringList{u"nEw|1|1"_s, u"b|2|2"_s, u"NeW|3|3"_s};
    // Only the first [a] is written; the x=9 in the second one stays.
    QTest::newRow("two sections of one name in the file")
        << QByteArray("[a]\nx=1\n[b]\nx=0\n[a]\nx=9\n") << QStringList{u"b|1|1"_s, u"a|2|2"_s};
    QTest::newRow("unchanged values, blanks and quotes around some")
        << QByteArray("[b]\nx = 1\ny=\"2\"\n[a]\nx=3\ny=4\n")
        << QStringList{u"a|3|4"_s, u"b|1|2"_s};
    QTest::newRow("a value the file's code page cannot hold")
        << QByteArray("[b]\nx=caf\xE9\n[a]\nx=d\xE9j\xE0\n")
        << QStringList{u"a|\u0161|1"_s, u"b|caf\u00e9|2"_s};
}

void TestIniFile::sectionsWrittenAsOneByOne()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, sections);
    const QStringList keys{u"x"_s, u"y"_s};
    IniFile oneByOne = IniFile::fromBytes(before);
    IniFile atOnce = IniFile::fromBytes(before);
    QStringList names;
    QList<QStringList> values;
    for (const QString &line : std::as_const(sections)) {
        const QStringList parts = line.split(u'|');
        names << parts.at(0);
        values << parts.mid(1);
        // Field 0 is the section name, so the value of key k is field 1 + k.
        for (qsizetype k = 0; k < keys.size(); ++k)
            QVERIFY(oneByOne.writeString(parts.at(0), keys.at(k), parts.at(1 + k)));
    }
    // Notes which entries were asked for. They may come in the file's order rather than the
    // list's, so the indexes are sorted before they are checked.
    QList<qsizetype> asked;
    // The callback gets the index of a section in names and fills one value for each key, in the
    // order of keys.
    QVERIFY(atOnce.writeSections(names, keys, [&](qsizetype i, QString *out) {
        asked << i;
        for (qsizetype k = 0; k < keys.size(); ++k)
            out[k] = values.at(i).at(k);
    }));
    QCOMPARE(atOnce.toBytes(), oneByOne.toBytes());
    QCOMPARE(atOnce.encoding(), oneByOne.encoding());
    std::sort(asked.begin(), asked.end());
    // The right count, together with sorted indexes that run from 0 without a gap, rules out both
    // an entry left out and one asked for twice.
    QCOMPARE(asked.size(), names.size()); // each section's values asked for once
    for (qsizetype i = 0; i < asked.size(); ++i)
        QCOMPARE(asked.at(i), i);

    // A value that cannot be kept on its line is refused alone, as writeString refuses it.
    IniFile refused = IniFile::fromBytes(before);
    // A line break inside a value would make a second line of the file. Only that value is
    // refused: the call reports false, yet the other key of the same section is still written.
    IniFile refusedOneByOne = IniFile::fromBytes(before);
    QVERIFY(!refusedOneByOne.writeString(names.at(0), keys.at(0), u"a\nb"_s));
    QVERIFY(refusedOneByOne.writeString(names.at(0), keys.at(1), u"kept"_s));
    QVERIFY(!refused.writeSections({names.at(0)}, keys, [](qsizetype, QString *out) {
        out[0] = u"a\nb"_s;
        out[1] = u"kept"_s;
    }));
    QCOMPARE(refused.toBytes(), refusedOneByOne.toBytes());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
