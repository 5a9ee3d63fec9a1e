#include "FloatSpinEdit.h"

#include <limits>

FloatSpinEdit::FloatSpinEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(15);
    setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    setSingleStep(0.01);
    setKeyboardTracking(true);
}

QString FloatSpinEdit::textFromValue(double value) const
{
    QString text = locale().toString(value, 'f', 15);
    const QChar point = locale().decimalPoint().at(0);
    const int dot = text.indexOf(point);
    if (dot >= 0) {
        int end = text.size();
        while (end > dot + 3 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        text.truncate(end);
    }
    text.remove(locale().groupSeparator());
    return text;
}

double FloatSpinEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const double v = locale().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

QValidator::State FloatSpinEdit::validate(QString &text, int &) const
{
    if (text.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    locale().toDouble(text, &ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}
