#pragma once

#include <QLabel>

// A label drawn as a link (blue, underlined, hand cursor) that takes no focus
// and reports a left click.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr, bool bold = false);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
