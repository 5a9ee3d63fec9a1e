#pragma once

#include <QWidget>

// A plain mark of the keyboard focus, for controls whose style draws none
// that one can see (lists with style-sheet rows, small picture buttons): a
// ring in the highlight colour over the control's edge, shown while the
// control has a focus that did not come from the mouse. It lies over the
// control as a sibling of its own and takes no input.
class FocusMark final : public QWidget
{
    Q_OBJECT
public:
    // Marks `control` from now on; the mark is owned by its parent.
    static FocusMark *attach(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusMark(QWidget *control);
    void follow();

    QWidget *m_control;
};
