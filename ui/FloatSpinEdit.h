#pragma once

#include <QDoubleSpinBox>

// A decimal spin box without bounds in the locale's notation. A value is shown
// with every digit it has and at least two decimals (0.5 shows 0.50, 0.0625
// shows 0.0625), so the text and the value are one. In fixed mode it always
// shows exactly two. Only the characters of a number
// can be typed; other printable keys ask for a beep. A text that is not a
// number counts as 0.
//
// Read-only, it is a display: the arrow keys and the wheel do not step it,
// and its up/down buttons only ask for a beep.
class FloatSpinEdit : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget *parent = nullptr);

    // Exactly two decimals, as a counter shows them.
    void setFixedTwoDecimals(bool on);
    bool fixedTwoDecimals() const { return m_fixedTwo; }

    // Paints its parent's background under itself and so counts as opaque:
    // a refresh repaints this field alone, not the box it sits in.
    void setPaintsOwnBackground(bool on);

    // The number the field's text stands for now, 0 for a text that is not
    // a number.
    double numberFromText() const;

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;

Q_SIGNALS:
    // A key or button the field refuses; the window makes it heard.
    void beepRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    double parse(const QString &text, bool *ok) const;

    bool m_fixedTwo = false;
    bool m_ownBackground = false;
};
