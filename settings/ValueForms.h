#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The text forms of the values the settings file stores.
namespace ValueForms {

QString formatBool(bool value);                     // "1" / "0"
std::optional<bool> parseBool(const QString &text); // any integer; non-zero is true

QString formatInt(int value);
// Optional sign, then decimal digits or hexadecimal digits after "$", "x" or "0x".
std::optional<int> parseInt(const QString &text);

// Shortest general form with at most 15 significant digits, the locale's
// decimal separator, exponent form below 1E-4 and from 1E15 ("1E-5").
QString formatFloat(double value, const QLocale &locale = QLocale());
// Accepts the locale's decimal separator or a point; no group separators.
std::optional<double> parseFloat(const QString &text, const QLocale &locale = QLocale());

} // namespace ValueForms
