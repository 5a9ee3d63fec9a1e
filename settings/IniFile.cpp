#include "IniFile.h"

#include "CodePage.h"
#include "CodeRules.h"
#include "FileOnDisk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// The document is kept as the file's own lines, which point into the bytes
// read from disk until they are changed. A line that is not changed is
// written back byte for byte (its own line end included), so NUL bytes, odd
// line ends and bytes of another encoding survive a round trip. Names and
// values are decoded only where the caller needs them: as UTF-8 (also in a
// file that is UTF-8 but for some stray bytes, which stay as they are), or,
// in a file that is not UTF-8 (one written on Windows), in the 8-bit code
// page detected at the load. Changed values are written in the file's own
// encoding while it can hold them; a text that the code page cannot hold turns
// the whole document into UTF-8, every character kept. So does changed content
// whose bytes the next load would take for another encoding (the code page is
// told from the words above ASCII, and those change): what is written must
// read back as the texts it was written from.
//
// A section covers a run of lines: its header, the lines up to its last
// entry, then the lines after it (comments, blank lines). Keys added later are
// kept per section and written after its last entry, which is where the
// classic profile functions put them. Sections are found through a hash of
// their names ignoring case, keys by a short scan or, in large sections, a
// hash; so a load and a save stay linear in the size of the file.

namespace {

enum class LineEnd : quint8 { None, Lf, CrLf, Cr };

QByteArrayView lineEndBytes(LineEnd end)
{
    switch (end) {
    case LineEnd::None:
        return {};
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Cr:
        return "\r";
    }
    return {};
}

struct Line
{
    QByteArray text; // without its line end
    LineEnd end = LineEnd::None;
};

struct Entry
{
    qsizetype line; // index into Data::lines
    qsizetype keyStart;
    qsizetype keyLength;  // the key's bytes, blanks trimmed
    qsizetype valueStart; // first byte after '='
};

// A section name as a hash key that ignores letter case. The hash is taken
// once: a look-up compares texts only when the hashes agree.
struct Name
{
    explicit Name(const QString &name) : text(name), hash(CodeRules::foldedHash(name)) {}
    QString text;
    size_t hash;
    bool operator==(const Name &other) const
    {
        return hash == other.hash && text.compare(other.text, Qt::CaseInsensitive) == 0;
    }
};

size_t qHash(const Name &name, size_t seed)
{
    return name.hash ^ seed;
}

struct Section
{
    QString name;          // trimmed, decoded, as spelled
    qsizetype header = 0;  // index of the header line
    qsizetype bodyEnd = 0; // one past the last entry line (header + 1 without entries)
    qsizetype end = 0;     // one past the last line of the section
    qsizetype firstEntry = 0;
    qsizetype entryCount = 0;
    std::vector<qsizetype> added; // entries written after the load, in order
    // Only for sections with many keys: folded key -> entry, first occurrence.
    // `indexed` counts the keys (loaded, then added) already in it.
    mutable QHash<QString, qsizetype> keyIndex;
    mutable qsizetype indexed = 0;
    qsizetype nextSameName = -1; // the next section of the same name, in file order
    bool erased = false;

    qsizetype keyCount() const { return entryCount + qsizetype(added.size()); }
    qsizetype entryAt(qsizetype i) const
    {
        return i < entryCount ? firstEntry + i : added[size_t(i - entryCount)];
    }
};

constexpr qsizetype kLinearKeySearch = 16;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A text of the file: UTF-8 (without a code page), a leading U+FEFF kept as
// a character of the text, or the file's 8-bit code page.
QString decodeText(QByteArrayView bytes, const CodePage *codePage)
{
    if (codePage)
        return codePage->decode(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                         QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The name of a header line whose '[' is at `open`: it runs to the first ']'
// (or the end of the line), blanks trimmed; the rest of the line is ignored.
QByteArrayView headerName(QByteArrayView line, qsizetype open)
{
    qsizetype close = line.indexOf(']', open + 1);
    if (close < 0)
        close = line.size();
    return trimmedBlanks(line.sliced(open + 1, close - open - 1));
}

// Where the next header line at or after `from` starts (a line whose first
// byte other than blanks is '['), or `size`. `begin` is where lines start.
qsizetype nextHeaderLine(const char *data, qsizetype begin, qsizetype from, qsizetype size,
                         qsizetype *open)
{
    while (from < size) {
        const auto *bracket =
            static_cast<const char *>(std::memchr(data + from, '[', size_t(size - from)));
        if (!bracket)
            return size;
        const qsizetype at = bracket - data;
        qsizetype start = at;
        while (start > begin && isBlank(data[start - 1]))
            --start;
        if (start == begin || data[start - 1] == '\n' || data[start - 1] == '\r') {
            *open = at - start;
            return start;
        }
        from = at + 1;
    }
    return size;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The encoding a load reads a file in: none for UTF-8 (a byte-order mark says
// UTF-8 whatever follows; so does a file that is UTF-8 but for some stray
// bytes, which are kept as they are), else the 8-bit code page it was most
// likely written in.
std::shared_ptr<const CodePage> codePageOf(QByteArrayView content)
{
    if (content.startsWith("\xEF\xBB\xBF") || isValidUtf8(content) ||
        isUtf8ButForStrayBytes(content))
        return nullptr;
    return CodePage::detect(content);
}

// Key names match ignoring case; ASCII on both sides needs no decoding.
bool sameKey(QByteArrayView fileKey, const QString &key, const CodePage *codePage)
{
    if (fileKey.size() == key.size()) {
        bool ascii = true;
        bool equal = true;
        for (qsizetype i = 0; i < key.size() && ascii; ++i) {
            const auto b = uchar(fileKey[i]);
            const char16_t c = key[i].unicode();
            if (b >= 0x80 || c >= 0x80) {
                ascii = false;
                break;
            }
            if (equal && b != c) {
                const auto lb = (b >= 'A' && b <= 'Z') ? b + 32 : b;
                const auto lc = (c >= 'A' && c <= 'Z') ? c + 32 : c;
                equal = lb == lc;
            }
        }
        if (ascii)
            return equal;
    } else {
        // Different lengths can still match only through non-ASCII text.
        bool ascii = true;
        for (const char b : fileKey)
            ascii = ascii && uchar(b) < 0x80;
        for (const QChar c : key)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return false;
    }
    return decodeText(fileKey, codePage).compare(key, Qt::CaseInsensitive) == 0;
}

// The bytes are the text's own in ASCII.
bool sameAscii(QByteArrayView bytes, QStringView text)
{
    if (bytes.size() != text.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80 || uchar(bytes[i]) != c)
            return false;
    }
    return true;
}

} // namespace

struct IniFile::Data
{
    QByteArray source; // the bytes read; unchanged lines point into it
    bool bom = false;
    std::shared_ptr<const CodePage> codePage; // none: UTF-8
    LineEnd lineEnd = LineEnd::Lf;            // for lines this document adds
    std::vector<Line> lines;
    std::vector<Entry> entries;
    qsizetype preambleEnd = 0; // lines before the first header
    // The file's last line when it has no line end: it gets one as soon as
    // a line is put after it, and keeps it (as a rewrite of the file would).
    qsizetype openLine = -1;
    std::vector<Section> sections;
    QHash<Name, qsizetype> sectionIndex; // first live section of each name
    bool modified = false;
    // The section the latest write found, by its name as asked for: a save
    // writes the keys of one section after another. (-1: none.)
    QString lastWritten;
    qsizetype lastWrittenAt = -1;
    QString unreadReason; // why the latest load could not read the file
    // False from a change until the bytes written next are found to be read
    // back in `codePage` (which the unchanged bytes of the file always are).
    bool codePageHolds = true;

    void parse(QByteArray content);
    // The encoding of `source`, as a load finds it; answers where its lines start.
    qsizetype detectEncoding();
    void parseLines(qsizetype pos);
    const Section *findSection(const QString &name) const
    {
        const auto it = sectionIndex.constFind(Name{name});
        return it == sectionIndex.constEnd() ? nullptr : &sections[size_t(*it)];
    }
    Section *findSection(const QString &name)
    {
        return const_cast<Section *>(std::as_const(*this).findSection(name));
    }
    void addSection(Section &&section, QHash<Name, qsizetype> *lastOfName);
    qsizetype findEntry(const Section &section, const QString &key) const;
    // An entry's value as readString() gives it.
    QString valueOf(const Entry &entry) const;
    QByteArrayView keyBytes(const Entry &e) const
    {
        return QByteArrayView(lines[size_t(e.line)].text).sliced(e.keyStart, e.keyLength);
    }
    template<typename Fn> void forEachLine(Fn &&fn) const;
    QString decode(QByteArrayView bytes) const { return decodeText(bytes, codePage.get()); }
    bool canEncode(const QString &text) const { return !codePage || codePage->encode(text); }
    QByteArray encode(const QString &text) const
    {
        return codePage ? codePage->encode(text).value_or(QByteArray()) : text.toUtf8();
    }
    void convertToUtf8();
    void touch()
    {
        modified = true;
        codePageHolds = false;
    }
    QByteArray bytes() const;
    QByteArray bytesThatReadBack();
};

void IniFile::Data::convertToUtf8()
{
    const CodePage &page = *codePage;
    const auto utf8Size = [&](QByteArrayView bytes) { return page.decode(bytes).toUtf8().size(); };
    // The entries' offsets count bytes of the old lines: move them first.
    for (Entry &e : entries) {
        const QByteArrayView text(lines[size_t(e.line)].text);
        if (isAscii(text.first(e.valueStart)))
            continue;
        const qsizetype keyStart = utf8Size(text.first(e.keyStart));
        e.keyLength = utf8Size(text.sliced(e.keyStart, e.keyLength));
        e.keyStart = keyStart;
        e.valueStart = utf8Size(text.first(e.valueStart));
    }
    for (Line &line : lines)
        if (!isAscii(line.text))
            line.text = page.decode(line.text).toUtf8();
    codePage.reset();
    touch();
}

void IniFile::Data::addSection(Section &&section, QHash<Name, qsizetype> *lastOfName)
{
    const qsizetype index = qsizetype(sections.size());
    Name name{section.name};
    sections.push_back(std::move(section));
    const auto first = sectionIndex.constFind(name);
    if (first == sectionIndex.constEnd()) {
        sectionIndex.insert(std::move(name), index);
        return;
    }
    // A later section of a name already present: chain it after the last one,
    // so that erasing the first makes the next one the first.
    qsizetype last = *first;
    if (lastOfName)
        last = lastOfName->value(name, last);
    else
        while (sections[size_t(last)].nextSameName >= 0)
            last = sections[size_t(last)].nextSameName;
    sections[size_t(last)].nextSameName = index;
    if (lastOfName)
        lastOfName->insert(std::move(name), index);
}

qsizetype IniFile::Data::detectEncoding()
{
    qsizetype pos = 0;
    if (source.startsWith("\xEF\xBB\xBF")) {
        bom = true;
        pos = 3;
    }
    codePage = codePageOf(source);
    return pos;
}

void IniFile::Data::parse(QByteArray content)
{
    source = std::move(content);
    parseLines(detectEncoding());
}

void IniFile::Data::parseLines(qsizetype pos)
{
    const char *data = source.constData();
    const qsizetype size = source.size();
    const qsizetype newlines = std::count(data, data + size, '\n');
    lines.reserve(size_t(newlines + 1));
    entries.reserve(size_t(newlines + 1));
    sections.reserve(size_t(std::count(data, data + size, '[')));
    sectionIndex.reserve(qsizetype(sections.capacity()));

    bool sawLineEnd = false;
    QHash<Name, qsizetype> lastOfName;
    Section *current = nullptr;
    while (pos < size) {
        qsizetype stop = pos;
        while (stop < size && data[stop] != '\n' && data[stop] != '\r')
            ++stop;
        const qsizetype index = qsizetype(lines.size());
        Line &line = lines.emplace_back();
        line.text = QByteArray::fromRawData(data + pos, stop - pos);
        if (stop == size) {
            pos = size;
        } else if (data[stop] == '\n') {
            line.end = LineEnd::Lf;
            pos = stop + 1;
        } else if (stop + 1 < size && data[stop + 1] == '\n') {
            line.end = LineEnd::CrLf;
            pos = stop + 2;
        } else {
            line.end = LineEnd::Cr;
            pos = stop + 1;
        }
        if (!sawLineEnd && line.end != LineEnd::None) {
            lineEnd = line.end;
            sawLineEnd = true;
        }
        const QByteArrayView text(line.text);
        qsizetype first = 0;
        while (first < text.size() && isBlank(text[first]))
            ++first;
        const bool header = first < text.size() && text[first] == '[';
        if (current && !header)
            current->end = index + 1;
        if (first == text.size() || text[first] == ';')
            continue;
        if (header) {
            Section section;
            section.name = decode(headerName(text, first));
            section.header = index;
            section.bodyEnd = section.end = index + 1;
            section.firstEntry = qsizetype(entries.size());
            addSection(std::move(section), &lastOfName);
            current = &sections.back();
            if (sections.size() == 1)
                preambleEnd = index;
            continue;
        }
        const qsizetype equals = text.indexOf('=', first);
        if (!current || equals < 0)
            continue;
        qsizetype keyEnd = equals;
        while (keyEnd > first && isBlank(text[keyEnd - 1]))
            --keyEnd;
        entries.push_back(Entry{index, first, keyEnd - first, equals + 1});
        ++current->entryCount;
        current->bodyEnd = index + 1;
    }
    if (sections.empty())
        preambleEnd = qsizetype(lines.size());
    if (!lines.empty() && lines.back().end == LineEnd::None)
        openLine = qsizetype(lines.size()) - 1;
}

qsizetype IniFile::Data::findEntry(const Section &section, const QString &key) const
{
    const qsizetype count = section.keyCount();
    if (count <= kLinearKeySearch) {
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype e = section.entryAt(i);
            if (sameKey(keyBytes(entries[size_t(e)]), key, codePage.get()))
                return e;
        }
        return -1;
    }
    for (; section.indexed < count; ++section.indexed) {
        const qsizetype e = section.entryAt(section.indexed);
        const QString folded = decode(keyBytes(entries[size_t(e)])).toCaseFolded();
        if (!section.keyIndex.contains(folded))
            section.keyIndex.insert(folded, e);
    }
    return section.keyIndex.value(key.toCaseFolded(), -1);
}

template<typename Fn> void IniFile::Data::forEachLine(Fn &&fn) const
{
    for (qsizetype i = 0; i < preambleEnd; ++i)
        fn(lines[size_t(i)]);
    for (const Section &s : sections) {
        if (s.erased)
            continue;
        for (qsizetype i = s.header; i < s.bodyEnd; ++i)
            fn(lines[size_t(i)]);
        for (const qsizetype e : s.added)
            fn(lines[size_t(entries[size_t(e)].line)]);
        for (qsizetype i = s.bodyEnd; i < s.end; ++i)
            fn(lines[size_t(i)]);
    }
}

IniFile::IniFile() : d(std::make_unique<Data>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile &other) : d(std::make_unique<Data>(*other.d)) {}
IniFile &IniFile::operator=(const IniFile &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}
// A moved-from document stays usable: it is empty.
IniFile::IniFile(IniFile &&other) noexcept : d(std::exchange(other.d, std::make_unique<Data>())) {}
IniFile &IniFile::operator=(IniFile &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

namespace {

// The file's bytes, or false with the system's reason ("Permission denied").
bool readWhole(const QString &path, const QFileInfo &info, QByteArray *content, QString *reason)
{
    if (info.isDir()) {
        *reason = QStringLiteral("Is a directory");
        return false;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        *content = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool IniFile::load(const QString &path)
{
    *d = Data();
    // A link that points at nothing counts as no file: the save creates its target.
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QByteArray content;
    if (!readWhole(path, info, &content, &d->unreadReason))
        return false;
    d->parse(std::move(content));
    return true;
}

bool IniFile::load(const QString &path, const QString &section,
                   const std::function<void(bool readable, IniFile &&part)> &early)
{
    *d = Data();
    const QFileInfo info(path);
    if (!info.exists()) {
        early(true, IniFile());
        return true;
    }
    QByteArray content;
    if (!readWhole(path, info, &content, &d->unreadReason)) {
        IniFile none;
        none.d->unreadReason = d->unreadReason;
        early(false, std::move(none));
        return false;
    }
    d->source = std::move(content);
    const qsizetype begin = d->detectEncoding();
    early(true, sectionPart(begin, section));
    d->parseLines(begin);
    return true;
}

// The lines from the first header of `section` up to the next header, parsed
// as the whole file is, in the encoding found for it.
IniFile IniFile::sectionPart(qsizetype begin, const QString &section) const
{
    IniFile part;
    const char *data = d->source.constData();
    const qsizetype size = d->source.size();
    qsizetype open = 0;
    for (qsizetype line = nextHeaderLine(data, begin, begin, size, &open); line < size;) {
        qsizetype lineEnd = line + open;
        while (lineEnd < size && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        const QByteArrayView text(data + line, lineEnd - line);
        if (d->decode(headerName(text, open)).compare(section, Qt::CaseInsensitive) == 0) {
            qsizetype nextOpen = 0;
            const qsizetype end = nextHeaderLine(data, begin, lineEnd, size, &nextOpen);
            part.d->source = QByteArray(data + line, end - line);
            part.d->codePage = d->codePage;
            part.d->parseLines(0);
            break;
        }
        line = nextHeaderLine(data, begin, lineEnd, size, &open);
    }
    return part;
}

IniFile IniFile::unreadable(const QString &reason)
{
    IniFile ini;
    ini.d->unreadReason = reason;
    return ini;
}

IniFile IniFile::fromBytes(const QByteArray &content)
{
    IniFile ini;
    // An own copy: the lines point into it, and the caller's bytes may be raw data.
    ini.d->parse(QByteArray(content.constData(), content.size()));
    return ini;
}

QByteArray IniFile::Data::bytes() const
{
    // Only the last line of a file can lack a line end; a line that had none
    // gets the document's own when something now follows it.
    qsizetype total = bom ? 3 : 0;
    forEachLine([&](const Line &l) { total += l.text.size() + 2; });
    QByteArray out;
    out.reserve(total);
    if (bom)
        out.append("\xEF\xBB\xBF");
    const QByteArrayView newLineEnd = lineEndBytes(lineEnd);
    bool open = false;
    forEachLine([&](const Line &l) {
        if (open)
            out.append(newLineEnd);
        // A CR and then an empty LF line would read as one CR LF, and the
        // empty line would be gone. Only an added line (with the document's
        // CR) comes before one, so that CR becomes a CR LF.
        if (l.text.isEmpty() && l.end == LineEnd::Lf && out.endsWith('\r'))
            out.append('\n');
        out.append(l.text);
        out.append(lineEndBytes(l.end));
        open = l.end == LineEnd::None;
    });
    return out;
}

QByteArray IniFile::Data::bytesThatReadBack()
{
    QByteArray out = bytes();
    if (codePage && !codePageHolds) {
        // A load takes ASCII alike in every encoding; other bytes must be
        // taken for this code page again, or the texts are written in UTF-8.
        const auto next = codePageOf(out);
        if (next ? next->name() != codePage->name() : !isAscii(out)) {
            convertToUtf8();
            out = bytes();
        }
        codePageHolds = true;
    } else if (!codePage && !codePageHolds) {
        // UTF-8 with stray bytes: a change (an erased section) can leave them
        // the most, and the next load would take the file for a code page. A
        // byte-order mark keeps it UTF-8; the stray bytes stay as they are.
        if (!bom && codePageOf(out)) {
            bom = true;
            out = bytes();
        }
        codePageHolds = true;
    }
    return out;
}

QByteArray IniFile::toBytes() const
{
    return d->bytesThatReadBack();
}

bool IniFile::save(const QString &path, QString *error) const
{
    return writeWholeFile(path, toBytes(), error);
}

QString IniFile::encoding() const
{
    if (d->codePage && !d->codePageHolds)
        d->bytesThatReadBack();
    return d->codePage ? d->codePage->name() : QStringLiteral("UTF-8");
}

QString IniFile::unreadReason() const
{
    return d->unreadReason;
}

bool IniFile::isModified() const
{
    return d->modified;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Section *s = d->findSection(section);
    if (!s)
        return defaultValue;
    const qsizetype e = d->findEntry(*s, key);
    if (e < 0)
        return defaultValue;
    return d->valueOf(d->entries[size_t(e)]);
}

QString IniFile::Data::valueOf(const Entry &entry) const
{
    QByteArrayView value =
        trimmedBlanks(QByteArrayView(lines[size_t(entry.line)].text).sliced(entry.valueStart));
    if (value.size() >= 2) {
        const char q = value.front();
        if ((q == '"' || q == '\'') && value.back() == q)
            value = value.sliced(1, value.size() - 2);
    }
    return decode(value);
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const Section *s = d->findSection(section);
    return s && d->findEntry(*s, key) >= 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = d->lastWrittenAt >= 0 && section == d->lastWritten
                     ? &d->sections[size_t(d->lastWrittenAt)]
                     : d->findSection(section);
    const qsizetype found = s ? d->findEntry(*s, key) : -1;
    if (s) {
        d->lastWritten = section;
        d->lastWrittenAt = s - d->sections.data();
    }
    // The same text in ASCII, as "key=value": the same bytes in every
    // encoding, so nothing changes (and nothing needs encoding). Being a
    // line's text, it holds no line break.
    if (found >= 0) {
        const Entry &e = d->entries[size_t(found)];
        if (e.keyStart == 0 && e.valueStart == e.keyLength + 1 &&
            sameAscii(QByteArrayView(d->lines[size_t(e.line)].text).sliced(e.valueStart), value))
            return true;
    }
    // A line break would end the line early, and what follows it would be
    // read as lines of their own: other keys, even other sections. (A name
    // found in the document came from one line, so it holds none.)
    if (CodeRules::hasLineBreak(value) || (!s && CodeRules::hasLineBreak(section)) ||
        (found < 0 && CodeRules::hasLineBreak(key)))
        return false;
    if (d->codePage && (!d->canEncode(value) || (!s && !d->canEncode(section)) ||
                        (found < 0 && !d->canEncode(key))))
        d->convertToUtf8();
    const QByteArray valueBytes = d->encode(value);
    const auto closeOpenLine = [this] {
        d->lines[size_t(d->openLine)].end = d->lineEnd;
        d->openLine = -1;
    };
    if (!s) {
        if (d->openLine >= 0)
            closeOpenLine();
        const qsizetype header = qsizetype(d->lines.size());
        d->lines.push_back(Line{'[' + d->encode(section) + ']', d->lineEnd});
        Section added;
        added.name = section;
        added.header = header;
        added.bodyEnd = added.end = header + 1;
        d->addSection(std::move(added), nullptr);
        s = &d->sections.back();
    }
    if (found >= 0) {
        // In place, as "key=value" with the key spelled as in the file.
        Entry &e = d->entries[size_t(found)];
        Line &line = d->lines[size_t(e.line)];
        if (e.keyStart == 0 && e.valueStart == e.keyLength + 1 &&
            QByteArrayView(line.text).sliced(e.valueStart) == valueBytes)
            return true;
        QByteArray text;
        text.reserve(e.keyLength + 1 + valueBytes.size());
        text.append(d->keyBytes(e));
        text.append('=');
        text.append(valueBytes);
        line.text = std::move(text);
        e.keyStart = 0;
        e.valueStart = e.keyLength + 1;
        d->touch();
        return true;
    }
    // After the last entry; the lines that followed it stay after the new one.
    if (d->openLine >= s->header && d->openLine < s->bodyEnd)
        closeOpenLine();
    const QByteArray keyBytes = d->encode(key);
    const qsizetype lineIndex = qsizetype(d->lines.size());
    d->lines.push_back(Line{keyBytes + '=' + valueBytes, d->lineEnd});
    const qsizetype entryIndex = qsizetype(d->entries.size());
    d->entries.push_back(Entry{lineIndex, 0, keyBytes.size(), keyBytes.size() + 1});
    s->added.push_back(entryIndex);
    d->touch();
    return true;
}

bool IniFile::writeSections(const QStringList &sections, const QStringList &keys,
                            const std::function<void(qsizetype i, QString *values)> &valuesOf)
{
    // Each section is looked up once: its place in the file orders the
    // writes, and the first write to it finds it as the section last written.
    constexpr qsizetype New = std::numeric_limits<qsizetype>::max();
    std::vector<std::pair<qsizetype, qsizetype>> order; // place, index in `sections`
    order.reserve(size_t(sections.size()));
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const Section *s = d->findSection(sections.at(i));
        order.emplace_back(s ? qsizetype(s - d->sections.data()) : New, i);
    }
    // Writes to one section, and the new sections, keep their order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QString> values(size_t(keys.size()));
    bool written = true;
    for (const auto &[place, i] : order) {
        const QString &section = sections.at(i);
        if (place != New) {
            d->lastWritten = section;
            d->lastWrittenAt = place;
        }
        valuesOf(i, values.data());
        for (qsizetype k = 0; k < keys.size(); ++k)
            written = writeString(section, keys.at(k), values[size_t(k)]) && written;
    }
    return written;
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    names.reserve(qsizetype(d->sections.size()));
    for (const Section &s : d->sections)
        if (!s.erased && !s.name.isEmpty())
            names.append(s.name);
    return names;
}

void IniFile::readSections(const QStringList &keys,
                           const std::function<void(const QString &, QString *)> &take) const
{
    // The sections of one name are chained in file order; the first of them
    // not erased answers for all, as the look-up by name does.
    const std::vector<Section> &sections = d->sections;
    std::vector<qsizetype> answering(sections.size(), -1);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (answering[i] >= 0)
            continue;
        qsizetype live = -1;
        for (qsizetype j = qsizetype(i); j >= 0 && live < 0; j = sections[size_t(j)].nextSameName)
            if (!sections[size_t(j)].erased)
                live = j;
        for (qsizetype j = qsizetype(i); j >= 0; j = sections[size_t(j)].nextSameName)
            answering[size_t(j)] = live;
    }
    std::vector<QString> values(size_t(keys.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section &s = sections[i];
        if (s.erased || s.name.isEmpty())
            continue;
        const Section &source = sections[size_t(answering[i])];
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const qsizetype e = d->findEntry(source, keys.at(k));
            values[size_t(k)] = e < 0 ? QString() : d->valueOf(d->entries[size_t(e)]);
        }
        take(s.name, values.data());
    }
}

void IniFile::eraseSection(const QString &section)
{
    const auto it = d->sectionIndex.find(Name{section});
    if (it == d->sectionIndex.end())
        return;
    Section &s = d->sections[size_t(*it)];
    s.erased = true;
    d->lastWrittenAt = -1;
    if (s.nextSameName >= 0)
        *it = s.nextSameName;
    else
        d->sectionIndex.erase(it);
    s.added = {};
    s.keyIndex = {};
    d->touch();
}
