#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <utility>
#include <vector>

// The document is kept as the file's own lines. A line that is not changed is
// written back byte for byte (its own line end included), so bytes that are
// not valid UTF-8, NUL bytes and odd line ends survive a round trip. Names and
// values are decoded as UTF-8 only when the caller asks for them.
//
// Every section keeps its lines in two runs: `body` runs from the header to
// its last entry, `tail` holds the lines after the last entry (comments,
// blank lines). A new key goes to the end of `body`, which is where the
// classic profile functions put it, in constant time.

namespace {

enum class LineEnd : quint8 { None, Lf, CrLf, Cr };

QByteArray lineEndBytes(LineEnd end)
{
    switch (end) {
    case LineEnd::None:
        return {};
    case LineEnd::Lf:
        return QByteArrayLiteral("\n");
    case LineEnd::CrLf:
        return QByteArrayLiteral("\r\n");
    case LineEnd::Cr:
        return QByteArrayLiteral("\r");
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
    qsizetype line;     // index into Section::body
    QString key;        // trimmed, decoded
    qsizetype keyStart; // the key's bytes (trimmed) in the line
    qsizetype keyLength;
    qsizetype valueStart; // first byte after '='
};

struct Section
{
    QString name; // trimmed, decoded, as spelled
    Line header;
    std::vector<Line> body;
    std::vector<Line> tail;
    std::vector<Entry> entries;
    // Built only for sections with many keys; folded key -> index in entries,
    // first occurrence only. `indexed` counts the entries already in it.
    mutable QHash<QString, qsizetype> keyIndex;
    mutable qsizetype indexed = 0;
    qsizetype nextSameName = -1; // the next section of the same name, in file order
    bool erased = false;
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

QString decode(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QString foldedName(const QString &name)
{
    return name.toCaseFolded();
}

// Classifies one line: a header gives its name in *name and answers 1; an
// entry answers 2 and fills *entry (except its line index); anything else 0.
int classify(const QByteArray &text, QString *name, Entry *entry)
{
    const qsizetype size = text.size();
    qsizetype first = 0;
    while (first < size && isBlank(text[first]))
        ++first;
    if (first == size)
        return 0;
    const char c = text[first];
    if (c == '[') {
        const qsizetype close = text.indexOf(']', first + 1);
        const qsizetype end = close < 0 ? size : close;
        *name = decode(trimmedBlanks(QByteArrayView(text).sliced(first + 1, end - first - 1)));
        return 1;
    }
    if (c == ';')
        return 0;
    const qsizetype equals = text.indexOf('=', first);
    if (equals < 0)
        return 0;
    qsizetype keyEnd = equals;
    while (keyEnd > first && isBlank(text[keyEnd - 1]))
        --keyEnd;
    entry->keyStart = first;
    entry->keyLength = keyEnd - first;
    entry->key = decode(QByteArrayView(text).sliced(first, keyEnd - first));
    entry->valueStart = equals + 1;
    return 2;
}

} // namespace

struct IniFile::Data
{
    bool bom = false;
    LineEnd lineEnd = LineEnd::Lf; // for lines this document adds
    std::vector<Line> preamble;    // lines before the first header
    std::vector<Section> sections;
    QHash<QString, qsizetype> sectionIndex; // folded name -> first live section
    bool modified = false;

    void parse(const QByteArray &content);
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name)
    {
        return const_cast<Section *>(std::as_const(*this).findSection(name));
    }
    void addSection(Section &&section, QHash<QString, qsizetype> *lastOfName);
};

void IniFile::Data::addSection(Section &&section, QHash<QString, qsizetype> *lastOfName)
{
    const qsizetype index = qsizetype(sections.size());
    const QString folded = foldedName(section.name);
    sections.push_back(std::move(section));
    const auto first = sectionIndex.constFind(folded);
    if (first == sectionIndex.constEnd()) {
        sectionIndex.insert(folded, index);
        return;
    }
    // A later section of a name already present: chain it after the last one,
    // so that erasing the first makes the next one the first.
    qsizetype last = lastOfName ? lastOfName->value(folded, *first) : *first;
    if (!lastOfName)
        while (sections[size_t(last)].nextSameName >= 0)
            last = sections[size_t(last)].nextSameName;
    sections[size_t(last)].nextSameName = index;
    if (lastOfName)
        lastOfName->insert(folded, index);
}

void IniFile::Data::parse(const QByteArray &content)
{
    qsizetype pos = 0;
    const qsizetype size = content.size();
    if (content.startsWith("\xEF\xBB\xBF")) {
        bom = true;
        pos = 3;
    }
    bool sawLineEnd = false;
    QHash<QString, qsizetype> lastOfName;
    Section *current = nullptr;
    const char *data = content.constData();
    while (pos < size) {
        qsizetype stop = pos;
        while (stop < size && data[stop] != '\n' && data[stop] != '\r')
            ++stop;
        Line line;
        line.text = content.sliced(pos, stop - pos);
        if (stop == size) {
            line.end = LineEnd::None;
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

        QString name;
        Entry entry;
        const int kind = classify(line.text, &name, &entry);
        if (kind == 1) {
            Section section;
            section.name = std::move(name);
            section.header = std::move(line);
            addSection(std::move(section), &lastOfName);
            current = &sections.back();
            continue;
        }
        if (!current) {
            preamble.push_back(std::move(line));
            continue;
        }
        if (kind == 2) {
            for (Line &t : current->tail)
                current->body.push_back(std::move(t));
            current->tail.clear();
            entry.line = qsizetype(current->body.size());
            current->body.push_back(std::move(line));
            current->entries.push_back(std::move(entry));
        } else {
            current->tail.push_back(std::move(line));
        }
    }
}

const Section *IniFile::Data::findSection(const QString &name) const
{
    const auto it = sectionIndex.constFind(foldedName(name));
    return it == sectionIndex.constEnd() ? nullptr : &sections[size_t(*it)];
}

namespace {

const Entry *findEntry(const Section &section, const QString &key)
{
    const qsizetype count = qsizetype(section.entries.size());
    if (count <= kLinearKeySearch) {
        for (const Entry &e : section.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }
    for (; section.indexed < count; ++section.indexed) {
        const QString folded = section.entries[size_t(section.indexed)].key.toCaseFolded();
        if (!section.keyIndex.contains(folded))
            section.keyIndex.insert(folded, section.indexed);
    }
    const auto it = section.keyIndex.constFind(key.toCaseFolded());
    return it == section.keyIndex.constEnd() ? nullptr : &section.entries[size_t(*it)];
}

} // namespace

IniFile::IniFile() : d(new Data) {}
IniFile::~IniFile()
{
    delete d;
}
IniFile::IniFile(const IniFile &other) : d(new Data(*other.d)) {}
IniFile &IniFile::operator=(const IniFile &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}
IniFile::IniFile(IniFile &&other) noexcept : d(std::exchange(other.d, new Data)) {}
IniFile &IniFile::operator=(IniFile &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

bool IniFile::load(const QString &path)
{
    *d = Data();
    QFile file(path);
    if (!file.exists())
        return true;
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    d->parse(content);
    return true;
}

IniFile IniFile::fromBytes(const QByteArray &content)
{
    IniFile ini;
    ini.d->parse(content);
    return ini;
}

QByteArray IniFile::toBytes() const
{
    const QByteArray newLineEnd = lineEndBytes(d->lineEnd);
    // Only the last line of a file can lack a line end; a line that had none
    // gets the document's own when something now follows it.
    std::vector<const Line *> lines;
    lines.reserve(d->preamble.size() + 4 * d->sections.size());
    for (const Line &l : d->preamble)
        lines.push_back(&l);
    for (const Section &s : d->sections) {
        if (s.erased)
            continue;
        lines.push_back(&s.header);
        for (const Line &l : s.body)
            lines.push_back(&l);
        for (const Line &l : s.tail)
            lines.push_back(&l);
    }
    qsizetype total = d->bom ? 3 : 0;
    for (const Line *l : lines)
        total += l->text.size() + 2;
    QByteArray out;
    out.reserve(total);
    if (d->bom)
        out.append("\xEF\xBB\xBF");
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &l = *lines[i];
        out.append(l.text);
        if (l.end != LineEnd::None)
            out.append(lineEndBytes(l.end));
        else if (i + 1 < lines.size())
            out.append(newLineEnd);
    }
    return out;
}

bool IniFile::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray content = toBytes();
    if (file.write(content) != content.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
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
    const Entry *e = findEntry(*s, key);
    if (!e)
        return defaultValue;
    QByteArrayView value =
        trimmedBlanks(QByteArrayView(s->body[size_t(e->line)].text).sliced(e->valueStart));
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
    return s && findEntry(*s, key);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray valueBytes = value.toUtf8();
    Section *s = d->findSection(section);
    if (!s) {
        Section added;
        added.name = section;
        added.header.text = '[' + section.toUtf8() + ']';
        added.header.end = d->lineEnd;
        d->addSection(std::move(added), nullptr);
        s = &d->sections.back();
    }
    if (const Entry *found = findEntry(*s, key)) {
        Line &line = s->body[size_t(found->line)];
        QByteArray text = line.text.sliced(found->keyStart, found->keyLength);
        text += '=';
        text += valueBytes;
        if (text == line.text)
            return;
        Entry &e = s->entries[size_t(found - s->entries.data())];
        e.keyStart = 0;
        e.valueStart = e.keyLength + 1;
        line.text = std::move(text);
        d->modified = true;
        return;
    }
    // After the last entry; the lines that followed it stay after the new one.
    Line line;
    const QByteArray keyBytes = key.toUtf8();
    line.text = keyBytes + '=' + valueBytes;
    line.end = d->lineEnd;
    Entry e;
    e.line = qsizetype(s->body.size());
    e.key = key;
    e.keyStart = 0;
    e.keyLength = keyBytes.size();
    e.valueStart = keyBytes.size() + 1;
    s->body.push_back(std::move(line));
    s->entries.push_back(std::move(e));
    d->modified = true;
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

void IniFile::eraseSection(const QString &section)
{
    const QString folded = foldedName(section);
    const auto it = d->sectionIndex.find(folded);
    if (it == d->sectionIndex.end())
        return;
    Section &s = d->sections[size_t(*it)];
    s.erased = true;
    if (s.nextSameName >= 0)
        *it = s.nextSameName;
    else
        d->sectionIndex.erase(it);
    // Free the lines now; the slot stays so indexes keep their meaning.
    s.body = {};
    s.tail = {};
    s.entries = {};
    s.keyIndex = {};
    d->modified = true;
}
