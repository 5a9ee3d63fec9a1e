#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// An INI file held in memory with the semantics of the classic profile
// functions: names match ignoring case, new keys go to the end of their
// section, new sections to the end of the file, unknown lines are kept.
// One load reads the file once; one save writes it once, atomically.
// Lines the program does not change are written back byte for byte.
// Reads build look-up tables lazily: do not share one object between threads.
class IniFile
{
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile &);
    IniFile &operator=(const IniFile &);
    IniFile(IniFile &&) noexcept;
    IniFile &operator=(IniFile &&) noexcept;

    // Reads the whole file. A missing file (a link to nothing included) gives
    // an empty document and true; a file that exists but cannot be read gives
    // an empty document and false (unreadReason() says why). A file that is
    // UTF-8, or UTF-8 but for some stray bytes (isUtf8ButForStrayBytes), is
    // read as UTF-8, the stray bytes kept in their lines; any other file is
    // read in the 8-bit code page it most likely was written in.
    //
    // A byte-order mark at the start of the file is kept apart; a U+FEFF at the
    // start of a name or a value is part of it.
    bool load(const QString &path);
    // As load(path); and before the whole file is parsed, `early` is given
    // what the load will answer and a document of the lines of the first
    // section named `section` alone (empty when there is none), in which
    // readString(section, key) reads what it reads in the whole document.
    bool load(const QString &path, const QString &section,
              const std::function<void(bool readable, IniFile &&part)> &early);
    static IniFile fromBytes(const QByteArray &content);
    // An empty document of a file that could not be read, for `reason`.
    static IniFile unreadable(const QString &reason);
    QByteArray toBytes() const;

    // Writes the document through a temporary file, checked to its sync,
    // and a rename (writeWholeFile); a symbolic link stays and its target is
    // written (or created). On failure, a full disk or a file-size limit
    // included, the file on disk is unchanged, false is returned and *error
    // (if given) holds the system's reason.
    bool save(const QString &path, QString *error = nullptr) const;

    // "UTF-8", or the code page the file was read in ("windows-1252").
    // Values are written in it while it can hold them; a text it cannot hold
    // turns the whole document into UTF-8, every other character kept. So does
    // changed content whose bytes a load would take for another encoding: the
    // bytes written always read back as the texts of the document. (The
    // document finds that out when it first gives its bytes, or its encoding,
    // after a change.)
    QString encoding() const;

    // Why the load that made this document could not read the file (the
    // system's words: "Permission denied"); empty when it could.
    QString unreadReason() const;

    // True once a write or an erase changed the content since load.
    bool isModified() const;

    // The value with the blanks around it removed and one pair of enclosing
    // quotes (double or single) removed; the default when the key is absent.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    bool hasKey(const QString &section, const QString &key) const;

    // Replaces an existing key in place, appends a new key after the last
    // entry of its section, or appends a new section at the end of the file.
    // A section, key or value with a line break (CR or LF) cannot be kept on
    // its line: it is refused, false is returned and nothing changes.
    bool writeString(const QString &section, const QString &key, const QString &value);
    // The same as writeString(sections[i], keys[k], value k of section i) for
    // every section in turn and every key, with the same document as the
    // result: but the sections the document has are written in the order
    // they stand in the file, then the new ones in the order given, which
    // reads the document's memory front to back. `valuesOf(i, values)` fills
    // the values of section i, one for each key. False when any write was
    // refused (that value alone is not written).
    bool writeSections(const QStringList &sections, const QStringList &keys,
                       const std::function<void(qsizetype i, QString *values)> &valuesOf);

    // Section names in file order, as spelled; an empty name is skipped.
    QStringList sectionNames() const;

    // Every section that sectionNames() lists, in its order, with the values
    // of `keys` as readString(name, key) reads them (empty when absent; a
    // later section of a name gives the first one's values): the same
    // answers in one pass, without looking each section up by its name.
    // `take` may move the values out of the array it is given.
    void readSections(const QStringList &keys,
                      const std::function<void(const QString &name, QString *values)> &take) const;

    // Removes the header line and all lines of the section.
    void eraseSection(const QString &section);

private:
    IniFile sectionPart(qsizetype begin, const QString &section) const;
    struct Data;
    std::unique_ptr<Data> d;
};
