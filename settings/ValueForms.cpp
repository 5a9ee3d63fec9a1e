/*
 * Converts booleans, integers and floating-point numbers to and from their stored text. Each
 * parser takes the whole text or none of it: a stray character, blanks included, gives nullopt,
 * which leaves the choice of a fallback to the caller. Booleans are read through the integer
 * parser. The floating-point pair should be given the same locale, since the decimal separator
 * comes from it.
 */
#include "ValueForms.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ValueForms {

QString formatBool(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<bool> parseBool(const QString &text)
{
    // Any text parseInt() takes works here: "$0" is false, "-1" is true, "yes" gives nullopt.
    const std::optional<int> number = parseInt(text);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

QString formatInt(int value)
{
    return QString::number(value);
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<int> parseInt(const QString &text)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    bool negative = false;
    if (pos < size && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    int base = 10;
    if (pos < size && (text[pos] == u'$' || text[pos] == u'x' || text[pos] == u'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < size && text[pos] == u'0' &&
               (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    // An empty text, a lone sign or a bare prefix such as "0x" has no digits.
    if (pos == size)
        return std::nullopt;
    // Decimal must fit an int; hexadecimal may use all 32 bits (so "$FFFFFFFF"
    // is -1), the way the classic conversion treats it.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (; pos < size; ++pos) {
        const int digit = hexDigit(text[pos]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
        // Checked after each digit, so the 64-bit product cannot wrap however long the text is.
        if (magnitude > limit)
            return std::nullopt;
    }
    // Negating unsigned avoids signed overflow: "-2147483648" gives the bits 0x80000000, whose
    // negation is the same pattern, the smallest int.
    const auto bits = quint32(magnitude);
    const quint32 result = negative ? quint32(0u - bits) : bits;
    return int(result);
}

QString formatFloat(double value, const QLocale &locale)
{
    if (value == 0) // also -0
        return QStringLiteral("0");
    char buffer[64];
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 is stored as "0.3".
    const auto res =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, res.ptr);
    // to_chars gives "1e-05" / "1.5e+20"; the stored form is "1E-5" / "1.5E20".
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        bool negativeExponent = false;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            negativeExponent = exponent[0] == '-';
            exponent.erase(0, 1);
        }
        // Drops the zero padding: "05" becomes "5", while "20" stays.
        const size_t firstNonZero = exponent.find_first_not_of('0');
        exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
        text = mantissa + 'E' + (negativeExponent ? "-" : "") + exponent;
    }
    QString result = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const QString separator = locale.decimalPoint();
    if (separator != u".")
        result.replace(u'.', separator);
    return result;
}

std::optional<double> parseFloat(const QString &text, const QLocale &locale)
{
    QString normalized = text;
    const QString separator = locale.decimalPoint();
    // In a locale with a decimal comma, "1,5" and "1.5" both end up as "1.5"; "1,234.5" becomes
    // "1.234.5" and fails below at the second point.
    if (!separator.isEmpty() && separator != u".")
        normalized.replace(separator, QStringLiteral("."));
    std::string ascii;
    ascii.reserve(size_t(normalized.size()));
    // from_chars would also read "inf" and "nan"; this filter refuses their letters and makes the
    // narrowing to char lossless.
    for (const QChar c : normalized) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E';
        if (!allowed)
            return std::nullopt;
        ascii.push_back(char(u));
    }
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    bool negative = false;
    // from_chars takes no leading plus, so the sign is read here and applied at the end.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars would take a second sign; the mantissa starts with a digit or a point.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(begin, end, value, std::chars_format::general);
    // Unread text, such as the "e" of "1e", leaves ptr before end; "1e999" is reported as out of
    // range.
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace ValueForms
