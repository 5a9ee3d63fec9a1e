#pragma once

#include "ShowFrame.h"

#include <QObject>
#include <QPointer>

struct xcb_connection_t;
class QWindow;

// Keeps the frame as the X window's background pixmap: the server fills the
// window with it at the map, as it fills any window's background, before the
// program's Expose arrives. At the first Expose after the show, or when the
// window's size, font or look changes meanwhile, the background goes back
// to none (what Qt asks for) and the pixmap is freed, so later exposes behave
// as they always did.
class X11ShowFrame final : public QObject, public ShowFrame
{
public:
    explicit X11ShowFrame(xcb_connection_t *connection);
    ~X11ShowFrame() override;

    void keep(QWidget *window) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drop();

    xcb_connection_t *m_connection;
    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window;
    quint32 m_xWindow = 0;
    quint32 m_pixmap = 0;
};
