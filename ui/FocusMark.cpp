#include "FocusMark.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

FocusMark *FocusMark::attach(QWidget *control)
{
    return new FocusMark(control);
}

FocusMark::FocusMark(QWidget *control) : QWidget(control->parentWidget()), m_control(control)
{
    setObjectName(control->objectName() + QLatin1String("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    hide();
    follow();
}

void FocusMark::follow()
{
    setGeometry(m_control->geometry());
    raise();
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // As styles mark the focus: when the keyboard (or the program) moved
        // it, not at a click.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason) {
            follow();
            show();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        follow();
        break;
    default:
        break;
    }
    return false;
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
