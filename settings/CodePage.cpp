#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

namespace {

// What the detector may answer, and the Windows code page each stands for
// (an ISO 8859 answer means a text without the Windows extras).
constexpr std::pair<const char *, const char *> Candidates[] = {
    {"windows-1252", "windows-1252"}, {"ISO-8859-1", "windows-1252"},
    {"windows-1251", "windows-1251"}, {"windows-1250", "windows-1250"},
    {"ISO-8859-2", "windows-1250"},   {"windows-1253", "windows-1253"},
    {"ISO-8859-7", "windows-1253"},   {"windows-1254", "windows-1254"},
    {"ISO-8859-9", "windows-1254"},   {"windows-1255", "windows-1255"},
    {"ISO-8859-8", "windows-1255"},   {"ISO-8859-8-I", "windows-1255"},
    {"windows-1256", "windows-1256"},
};

inline bool isWordBreak(uchar c)
{
    return c <= ' ' || std::strchr("=[]\"'\\/:;.,()&+-_", c) != nullptr;
}

// The words that hold a byte above ASCII, one per line. The keys, numbers
// and paths around them are English-looking ASCII that would only drown the
// few words the code page can be told from.
QByteArray nonAsciiWords(QByteArrayView text)
{
    // A settings file has a few dozen such words; a sample of this size
    // decides as well as the whole of a large file would, in a fraction of the time.
    constexpr qsizetype Enough = 64 * 1024;
    QByteArray sample;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && sample.size() < Enough) {
        while (i < n && isWordBreak(uchar(text[i])))
            ++i;
        const qsizetype start = i;
        bool high = false;
        while (i < n && !isWordBreak(uchar(text[i]))) {
            high = high || uchar(text[i]) >= 0x80;
            ++i;
        }
        if (high) {
            sample.append(text.sliced(start, i - start));
            sample.append('\n');
        }
    }
    return sample;
}

// When the detector names no code page: Cyrillic words are written almost
// only with bytes above ASCII, West European words mostly with ASCII letters.
const char *fallbackName(QByteArrayView sample)
{
    qsizetype high = 0;
    qsizetype letters = 0;
    for (const char c : sample) {
        if (c == '\n')
            continue;
        ++letters;
        high += uchar(c) >= 0x80 ? 1 : 0;
    }
    return letters > 0 && high * 4 >= letters * 3 ? "windows-1251" : "windows-1252";
}

const char *detectedName(QByteArrayView text)
{
    const QByteArray sample = nonAsciiWords(text);
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return fallbackName(sample);
    const char *chosen = nullptr;
    ucsdet_setText(detector, sample.constData(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector, &count, &status);
    // The matches come best first; the first 8-bit Windows one wins.
    for (int32_t i = 0; U_SUCCESS(status) && i < count && !chosen; ++i) {
        const char *name = ucsdet_getName(matches[i], &status);
        for (const auto &[answer, codePage] : Candidates) {
            if (U_SUCCESS(status) && std::strcmp(name, answer) == 0) {
                chosen = codePage;
                break;
            }
        }
    }
    ucsdet_close(detector);
    return chosen ? chosen : fallbackName(sample);
}

} // namespace

std::shared_ptr<const CodePage> CodePage::byName(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name, &status);
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    auto page = std::make_shared<CodePage>();
    page->m_name = QString::fromLatin1(name);
    bool usable = U_SUCCESS(status);
    for (int byte = 0; byte < 256 && usable; ++byte) {
        const char in = char(byte);
        UChar out[2] = {};
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t length = ucnv_toUChars(converter, out, 2, &in, 1, &status);
        // ASCII must stay ASCII: the file's structure is read from it.
        usable = U_SUCCESS(status) && length == 1 && (byte >= 0x80 || out[0] == byte);
        if (usable && byte >= 0x80)
            page->m_high[size_t(byte - 0x80)] = out[0];
    }
    ucnv_close(converter);
    if (!usable)
        return nullptr;
    for (int byte = 0x80; byte < 0x100; ++byte)
        page->m_reverse.emplace_back(page->m_high[size_t(byte - 0x80)], uchar(byte));
    std::sort(page->m_reverse.begin(), page->m_reverse.end());
    // Two bytes for one character would make a written file read differently.
    const bool unique = std::adjacent_find(page->m_reverse.begin(), page->m_reverse.end(),
                                           [](const auto &a, const auto &b) {
                                               return a.first == b.first;
                                           }) == page->m_reverse.end();
    const bool clearOfAscii = page->m_reverse.front().first >= 0x80;
    if (!unique || !clearOfAscii)
        return nullptr;
    return page;
}

std::shared_ptr<const CodePage> CodePage::detect(QByteArrayView text)
{
    if (auto page = byName(detectedName(text)))
        return page;
    return byName("windows-1252");
}

QString CodePage::decode(QByteArrayView bytes) const
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (const char c : bytes) {
        const auto b = uchar(c);
        *dst++ = b < 0x80 ? char16_t(b) : m_high[size_t(b - 0x80)];
    }
    return out;
}

std::optional<QByteArray> CodePage::encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *dst++ = char(c);
            continue;
        }
        const auto it =
            std::lower_bound(m_reverse.begin(), m_reverse.end(), std::pair<char16_t, uchar>(c, 0));
        if (it == m_reverse.end() || it->first != c)
            return std::nullopt;
        *dst++ = char(it->second);
    }
    return out;
}

bool isValidUtf8(QByteArrayView bytes)
{
    // Most files are ASCII: those need no decoder. Eight bytes at a time.
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    const char *data = bytes.data();
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < n && uchar(data[i]) < 0x80)
        ++i;
    if (i == n)
        return true;
    // The rest is measured by ICU's strict decoder, which refuses every
    // ill-formed sequence (overlong forms, surrogates, cut sequences).
    qsizetype pos = i;
    while (pos < n) {
        const int32_t chunk = int32_t(std::min<qsizetype>(n - pos, 1 << 24));
        // A chunk must not end inside a sequence: back up to a lead byte.
        qsizetype end = pos + chunk;
        if (end < n) {
            while (end > pos && (uchar(data[end]) & 0xC0) == 0x80)
                --end;
            if (end == pos)
                return false;
        }
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, data + pos, int32_t(end - pos), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return false;
        pos = end;
    }
    return true;
}

namespace {

// The length of the well-formed UTF-8 sequence at `p` (a byte above ASCII),
// or 0 when that byte is stray.
int sequenceLength(const uchar *p, const uchar *end)
{
    const uchar lead = p[0];
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

bool isUtf8ButForStrayBytes(QByteArrayView bytes)
{
    qsizetype utf8Lines = 0;
    qsizetype strayLines = 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *end = p + bytes.size();
    bool wellFormed = false;
    bool stray = false;
    const auto endLine = [&] {
        strayLines += stray ? 1 : 0;
        utf8Lines += wellFormed && !stray ? 1 : 0;
        wellFormed = stray = false;
    };
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            if (c == '\n' || c == '\r')
                endLine();
            ++p;
            continue;
        }
        if (const int length = sequenceLength(p, end)) {
            wellFormed = true;
            p += length;
        } else {
            stray = true;
            ++p;
        }
    }
    endLine();
    return utf8Lines > 0 && utf8Lines >= strayLines;
}
