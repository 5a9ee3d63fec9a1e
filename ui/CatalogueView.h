#pragma once

#include <QString>
#include <QTreeView>

// The catalogue's list. While it has no rows it shows, drawn in the empty
// list, how to add the first item.
class CatalogueView final : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    void setEmptyHint(const QString &hint);
    QString emptyHint() const { return m_emptyHint; }
    // Whether the hint is drawn now: the list has no rows.
    bool showsEmptyHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emptyHint;
};
