#pragma once

#include <QDoubleSpinBox>

// A decimal spin box without bounds that shows at least two decimals and
// keeps any further digits the value has (0.0625 stays 0.0625), in the
// locale's notation.
class FloatSpinEdit : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;
};
