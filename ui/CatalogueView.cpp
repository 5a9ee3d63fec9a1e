#include "CatalogueView.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

void CatalogueView::setEmptyHint(const QString &hint)
{
    m_emptyHint = hint;
    viewport()->update();
}

bool CatalogueView::showsEmptyHint() const
{
    return !m_emptyHint.isEmpty() && model() && model()->rowCount(rootIndex()) == 0;
}

void CatalogueView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    if (showsEmptyHint()) {
        QColor colour = palette().color(QPalette::PlaceholderText);
        painter.setPen(colour);
        const int margin = fontMetrics().height();
        painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignCenter | Qt::TextWordWrap, m_emptyHint);
    }
    if (hasFocus()) {
        // As the style marks the focus of other controls: once the keyboard moved it.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// The mark comes and goes with the focus, over the whole list.
void CatalogueView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void CatalogueView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}
