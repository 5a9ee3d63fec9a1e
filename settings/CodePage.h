#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// An 8-bit Windows code page, in which settings files written on Windows keep
// their texts. Every byte stands for one character and each character for
// at most one byte, so a file read in it can be written back unchanged.
class CodePage
{
public:
    // The code page of a text that is not valid UTF-8: the 8-bit Windows code
    // page that the text's non-ASCII words most likely come from (West
    // European when nothing better is found). Never null.
    static std::shared_ptr<const CodePage> detect(QByteArrayView text);

    // A code page by its name ("windows-1252"); null for a name that is
    // unknown or not a one-byte code page that keeps ASCII.
    static std::shared_ptr<const CodePage> byName(const char *name);

    QString name() const { return m_name; }
    QString decode(QByteArrayView bytes) const;
    // Nothing when a character has no byte in this code page.
    std::optional<QByteArray> encode(QStringView text) const;

private:
    QString m_name;
    std::array<char16_t, 128> m_high{};                // bytes 0x80..0xFF
    std::vector<std::pair<char16_t, uchar>> m_reverse; // sorted by character
};

// True when `bytes` is well-formed UTF-8 throughout.
bool isValidUtf8(QByteArrayView bytes);

// True when `bytes` is UTF-8 but for some stray bytes (a comment saved by a
// Latin-1 editor, a line pasted from an old file): its lines that hold
// well-formed UTF-8 above ASCII, and no stray byte, are at least as many as
// its lines that hold a stray byte (one above ASCII outside a well-formed
// sequence). A file written in an 8-bit code page has stray bytes on nearly
// every line with a letter above ASCII; a well-formed sequence there is a
// rare accident of two bytes.
bool isUtf8ButForStrayBytes(QByteArrayView bytes);
