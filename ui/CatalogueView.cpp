/*
 * Paints the tree as usual, then centres a hint over it while one is set and the model has no
 * rows.
 */
#include "CatalogueView.h"

#include <QPainter>

void CatalogueView::setEmptyHint(const QString &hint)
{
    m_emptyHint = hint;
    viewport()->update();
}

bool CatalogueView::showsEmptyHint() const
{
    // Without a model the answer is false, even with a hint set.
    return !m_emptyHint.isEmpty() && model() && model()->rowCount(rootIndex()) == 0;
}

void CatalogueView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (showsEmptyHint()) {
        // In a scroll area paint events belong to the viewport, so the painter must open on it,
        // not on the view.
        QPainter painter(viewport());
        QColor colour = palette().color(QPalette::PlaceholderText);
        painter.setPen(colour);
        const int margin = fontMetrics().height();
        painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignCenter | Qt::TextWordWrap, m_emptyHint);
    }
}
