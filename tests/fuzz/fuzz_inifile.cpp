// The INI engine on any bytes: load, read every section and key, write and
// erase a few, save, load again. Then:
// - lines the changes do not touch come back byte for byte, in their order, in
//   every encoding (UTF-8, UTF-8 with stray bytes, a code page); only where a
//   text the code page cannot hold turned the file into UTF-8, as their texts;
// - every read after the reload equals the same read before the save;
// - nothing but the written values (and erased sections) reads differently.
#include "CodePage.h"
#include "IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QByteArray g_input; // for the report
QString g_changes;  // for the report

[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    const QByteArray safe(" []=;/|");
    std::fprintf(stderr, "%s %s\nchanges: %s\ninput: %s\n", what,
                 detail.toUtf8().toPercentEncoding(safe).constData(),
                 g_changes.toUtf8().toPercentEncoding(safe).constData(),
                 g_input.toPercentEncoding(safe).constData());
    std::abort();
}

// UTF-8 as text, a leading U+FEFF included (QString::fromUtf8 drops it).
QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// A text of a file read in `encoding` ("UTF-8" or a code page's name).
QString decodedIn(const QString &encoding, QByteArrayView bytes)
{
    if (encoding == u"UTF-8")
        return decoded(bytes);
    return CodePage::byName(encoding.toLatin1().constData())->decode(bytes);
}

// The file's lines without their ends (LF, CR LF or CR), the byte-order mark
// left out.
std::vector<QByteArray> linesOf(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            lines.push_back(bytes.mid(start, i - start));
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.push_back(bytes.mid(start));
    return lines;
}

QByteArray trimmedBlanks(QByteArray text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A header's name, or nothing for a line that is no header.
std::optional<QString> headerName(const QString &encoding, const QByteArray &line)
{
    const QByteArray t = trimmedBlanks(line);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    return decodedIn(encoding, trimmedBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1)));
}

// An entry's key, or nothing for a line that is no entry.
std::optional<QString> entryKey(const QString &encoding, const QByteArray &line)
{
    const QByteArray t = trimmedBlanks(line);
    if (t.startsWith('[') || t.startsWith(';') || !t.contains('='))
        return std::nullopt;
    return decodedIn(encoding, trimmedBlanks(t.left(t.indexOf('='))));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name or value the file can hold as given: no line break; for names, no
// blanks at the ends and none of the characters that end them.
QString cleaned(std::string bytes, bool name)
{
    QString text = decoded(bytes);
    text.remove(u'\n');
    text.remove(u'\r');
    if (name) {
        text.remove(u'=');
        text.remove(u']');
        text.remove(u'[');
        text.remove(u';');
        text = text.trimmed();
        text.remove(u'\t');
        if (text.isEmpty())
            text = QStringLiteral("n");
    }
    return text;
}

using Reads = std::map<std::pair<QString, QString>, std::pair<bool, QString>>;

Reads readAll(const IniFile &ini, const QStringList &sections, const QStringList &keys)
{
    Reads reads;
    for (const QString &s : sections)
        for (const QString &k : keys)
            reads[{s.toCaseFolded(), k.toCaseFolded()}] = {ini.hasKey(s, k), ini.readString(s, k)};
    return reads;
}

// A line as the comparison sees it: the section it stands in (its name
// folded; a header stands in its own) and its bytes, or its text where the
// file changed its encoding. So a repeated line is matched only with a copy
// of it in a section of the same name.
struct Line
{
    QString section;
    QByteArray bytes;
    QString text;
    bool byBytes = true;
    bool operator==(const Line &o) const
    {
        return section == o.section && (byBytes ? bytes == o.bytes : text == o.text);
    }
};

std::vector<Line> sectionedLines(const QString &encoding, const QByteArray &file, bool byBytes)
{
    std::vector<Line> out;
    QString section;
    for (const QByteArray &bytes : linesOf(file)) {
        if (const auto name = headerName(encoding, bytes))
            section = name->toCaseFolded();
        out.push_back({section, bytes, decodedIn(encoding, bytes), byBytes});
    }
    return out;
}

// A common subsequence of two line lists: which lines of each are kept. The
// one taken keeps the most lines of `a` marked `rather` (those outside the
// erased sections), and of those the one that keeps the most lines besides:
// an erased section's lines never stand in for lines that the changes leave
// where they were (the same lines of a section written anew at the end, an
// empty line kept where the changes leave it).
std::pair<std::vector<bool>, std::vector<bool>>
common(const std::vector<Line> &a, const std::vector<Line> &b, const std::vector<bool> &rather)
{
    const size_t n = a.size(), m = b.size();
    // A line marked `rather` counts more than all the others together.
    const auto weight = [&](size_t i) { return rather[i] ? unsigned(n + 1) : 1u; };
    std::vector<std::vector<unsigned>> len(n + 1, std::vector<unsigned>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            len[i][j] = std::max(
                {len[i + 1][j], len[i][j + 1], a[i] == b[j] ? len[i + 1][j + 1] + weight(i) : 0u});
    std::vector<bool> keptA(n), keptB(m);
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j] && len[i][j] == len[i + 1][j + 1] + weight(i)) {
            keptA[i++] = keptB[j++] = true;
        } else if (len[i + 1][j] >= len[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return {keptA, keptB};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    FuzzedDataProvider input(data, size);
    // The changes come from the input's end, the file is the rest.
    struct Change
    {
        bool erase;
        QString section, key, value;
    };
    const int count = input.ConsumeIntegralInRange(0, 4);
    std::vector<std::tuple<int, uint8_t, uint8_t, std::string, std::string>> raw;
    for (int i = 0; i < count; ++i)
        raw.emplace_back(input.ConsumeIntegralInRange(0, 3), input.ConsumeIntegral<uint8_t>(),
                         input.ConsumeIntegral<uint8_t>(), input.ConsumeRandomLengthString(12),
                         input.ConsumeRandomLengthString(24));
    const QByteArray original = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    g_input = original;
    g_changes.clear();

    IniFile ini = IniFile::fromBytes(original);
    const QString loadedIn = ini.encoding();
    // No change, no difference: the bytes come back as they were.
    if (ini.toBytes() != original)
        fail("a document without changes does not give back its bytes");

    const std::vector<QByteArray> before = linesOf(original);
    QStringList sections = ini.sectionNames();
    QStringList keys;
    for (const QByteArray &line : before)
        if (const auto key = entryKey(loadedIn, line); key && !key->isEmpty() && keys.size() < 48)
            keys.append(*key);
    sections = sections.mid(0, 32);

    std::vector<Change> changes;
    for (const auto &[kind, s, k, name, value] : raw) {
        Change c;
        c.erase = kind == 0;
        // Most changes name what the file has; some name something new.
        c.section = !sections.isEmpty() && kind != 3 ? sections.at(s % sections.size())
                                                     : cleaned(name, true);
        c.key = !keys.isEmpty() && (k & 1) ? keys.at((k >> 1) % keys.size()) : cleaned(value, true);
        c.value = cleaned(value, false);
        changes.push_back(c);
        g_changes += (c.erase ? u"erase "_s : u"write "_s) + c.section + u'|' + c.key + u'|' +
                     c.value + u"; "_s;
    }
    QStringList allSections = sections, allKeys = keys;
    for (const Change &c : changes) {
        allSections.append(c.section);
        allKeys.append(c.key);
    }
    const Reads atLoad = readAll(ini, allSections, allKeys);

    for (const Change &c : changes) {
        if (c.erase)
            ini.eraseSection(c.section);
        else
            ini.writeString(c.section, c.key, c.value);
    }
    const Reads beforeSave = readAll(ini, allSections, allKeys);
    const QStringList namesBeforeSave = ini.sectionNames();

    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    QString error;
    if (!ini.save(path, &error))
        fail("the save failed:", error);
    IniFile again;
    if (!again.load(path))
        fail("the saved file cannot be loaded");
    const QByteArray saved = again.toBytes();
    if (saved != ini.toBytes())
        fail("the file on disk is not what the document holds");

    // In whatever encoding the file was read and is written, what the save
    // wrote reads back as the texts it was written from.
    for (const auto &[where, value] : readAll(again, allSections, allKeys))
        if (beforeSave.at(where) != value)
            fail("a read after the reload differs from the read before the save:",
                 where.first + u'/' + where.second + u'=' + beforeSave.at(where).second + u'/' +
                     value.second);
    if (again.sectionNames() != namesBeforeSave)
        fail("the sections after the reload differ:",
             namesBeforeSave.join(u'|') + u" / "_s + again.sectionNames().join(u'|'));

    // Nothing reads differently but what was written, or lay in an erased section.
    for (const auto &[where, value] : atLoad) {
        bool touched = false;
        for (const Change &c : changes)
            touched = touched || (sameName(c.section, where.first) &&
                                  (c.erase || sameName(c.key, where.second)));
        if (!touched && beforeSave.at(where) != value)
            fail("a value that was not written changed:", where.first + u'/' + where.second);
    }

    // Line by line: a line of the old file that is gone must be an entry of a
    // written key or a line of an erased section; a new line must be a
    // written section's header or a written entry.
    const QString savedIn = again.encoding();
    const bool sameEncoding = savedIn == loadedIn;
    const std::vector<Line> old = sectionedLines(loadedIn, original, sameEncoding);
    const std::vector<Line> after = sectionedLines(savedIn, saved, sameEncoding);
    std::vector<bool> outsideErased(old.size());
    for (size_t i = 0; i < old.size(); ++i) {
        outsideErased[i] = true;
        for (const Change &c : changes)
            outsideErased[i] =
                outsideErased[i] && !(c.erase && sameName(c.section, old[i].section));
    }
    const auto [keptBefore, keptAfter] = common(old, after, outsideErased);
    for (size_t i = 0; i < old.size(); ++i) {
        if (keptBefore[i])
            continue;
        bool explained = false;
        for (const Change &c : changes) {
            if (c.erase)
                explained = explained || sameName(c.section, old[i].section);
            else if (const auto key = entryKey(loadedIn, old[i].bytes))
                explained =
                    explained || (sameName(c.section, old[i].section) && sameName(c.key, *key));
        }
        if (!explained)
            fail("a line that no change touches is gone:", old[i].text);
    }
    for (size_t j = 0; j < after.size(); ++j) {
        if (keptAfter[j])
            continue;
        bool explained = false;
        for (const Change &c : changes) {
            if (c.erase)
                continue;
            const QString tail = u'=' + c.value;
            const QString &line = after[j].text;
            if (!sameName(c.section, after[j].section))
                continue;
            explained = explained || line == u'[' + c.section + u']' ||
                        (line.endsWith(tail) && sameName(line.chopped(tail.size()), c.key));
        }
        if (!explained)
            fail("a line that no change made is new:", after[j].text);
    }
    return 0;
}
