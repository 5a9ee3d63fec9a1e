#include "FloatSpinEdit.h"

#include "Countdown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

#include <limits>

FloatSpinEdit::FloatSpinEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(15);
    setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    setSingleStep(0.01);
    setKeyboardTracking(true);
}

void FloatSpinEdit::setFixedTwoDecimals(bool on)
{
    m_fixedTwo = on;
    const double v = value();
    lineEdit()->setText(textFromValue(v));
}

void FloatSpinEdit::setPaintsOwnBackground(bool on)
{
    m_ownBackground = on;
    setAttribute(Qt::WA_OpaquePaintEvent, on);
}

bool FloatSpinEdit::event(QEvent *event)
{
    const bool handled = QDoubleSpinBox::event(event);
    // The style clears the attribute when it polishes a spin box.
    if (m_ownBackground &&
        (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    return handled;
}

void FloatSpinEdit::paintEvent(QPaintEvent *event)
{
    if (m_ownBackground) {
        QPainter painter(this);
        const QWidget *under = parentWidget() ? parentWidget() : this;
        painter.fillRect(event->rect(), under->palette().brush(under->backgroundRole()));
    }
    QDoubleSpinBox::paintEvent(event);
}

QString FloatSpinEdit::textFromValue(double value) const
{
    if (m_fixedTwo)
        return Countdown::counterText(value, locale());
    // Every digit of the value, at least two decimals: the text is the value,
    // so what the field shows is what the countdown waits and what is saved.
    QString text = locale().toString(value, 'f', QLocale::FloatingPointShortest);
    text.remove(locale().groupSeparator());
    const QString point = locale().decimalPoint();
    qsizetype dot = text.indexOf(point);
    if (dot < 0) {
        dot = text.size();
        text += point;
    }
    while (text.size() < dot + point.size() + 2)
        text += locale().zeroDigit();
    return text;
}

double FloatSpinEdit::parse(const QString &text, bool *ok) const
{
    QLocale plain = locale();
    plain.setNumberOptions(plain.numberOptions() | QLocale::RejectGroupSeparator);
    return plain.toDouble(text, ok);
}

double FloatSpinEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const double v = parse(text, &ok);
    return ok ? v : 0.0;
}

double FloatSpinEdit::numberFromText() const
{
    return valueFromText(lineEdit()->text());
}

namespace {

// Whether `text` is digits, a sign, one decimal separator `point`, one
// exponent letter with its own sign, in that order, any part left out. A
// hand-written match: the counter validates on every refresh, and a pattern
// would load the regular expression engine at start. Like the pattern it
// replaces, it lets one newline end the text.
bool hasNumberShape(QStringView text, QStringView point)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    qsizetype at = 0;
    const qsizetype end = text.size();
    auto digits = [&] {
        while (at < end && text[at] >= u'0' && text[at] <= u'9')
            ++at;
    };
    auto sign = [&] {
        if (at < end && (text[at] == u'+' || text[at] == u'-'))
            ++at;
    };
    sign();
    digits();
    if (text.sliced(at).startsWith(point)) {
        at += point.size();
        digits();
    }
    if (at < end && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        sign();
        digits();
    }
    return at == end;
}

} // namespace

QValidator::State FloatSpinEdit::validate(QString &text, int &) const
{
    // Any text of a number's shape is accepted; one that is not a whole
    // number yet counts as 0.
    return hasNumberShape(text, locale().decimalPoint()) ? QValidator::Acceptable
                                                         : QValidator::Invalid;
}

void FloatSpinEdit::fixup(QString &input) const
{
    input = textFromValue(valueFromText(input));
}

void FloatSpinEdit::stepBy(int steps)
{
    if (isReadOnly()) {
        Q_EMIT beepRequested();
        return;
    }
    QDoubleSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled FloatSpinEdit::stepEnabled() const
{
    // A read-only field keeps its buttons pressable, so that they can beep.
    if (isReadOnly())
        return StepUpEnabled | StepDownEnabled;
    return QDoubleSpinBox::stepEnabled();
}

void FloatSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            event->accept();
            return;
        default:
            QDoubleSpinBox::keyPressEvent(event);
            return;
        }
    }
    const QString typed = event->text();
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && typed.size() == 1 && typed.at(0).isPrint()) {
        QLineEdit *edit = lineEdit();
        QString candidate = edit->text();
        int at = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            at = edit->selectionStart();
            candidate.remove(at, edit->selectedText().size());
        }
        candidate.insert(at, typed);
        int pos = at + 1;
        if (validate(candidate, pos) == QValidator::Invalid) {
            Q_EMIT beepRequested();
            event->accept();
            return;
        }
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void FloatSpinEdit::wheelEvent(QWheelEvent *event)
{
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QDoubleSpinBox::wheelEvent(event);
}
