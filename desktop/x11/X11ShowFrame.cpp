#include "X11ShowFrame.h"

#include "Xcb.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The depth of a Qt window of 32-bit pixels without alpha, as the server
// takes them: the same bytes as QImage::Format_RGB32 on a little-endian
// server.
constexpr uint8_t FrameDepth = 24;

} // namespace

X11ShowFrame::X11ShowFrame(xcb_connection_t *connection) : m_connection(connection) {}

X11ShowFrame::~X11ShowFrame()
{
    drop();
}

void X11ShowFrame::keep(QWidget *widget)
{
    drop();
    // A window never shown has no frame yet.
    if (!widget || !widget->testAttribute(Qt::WA_WState_Created) || !widget->windowHandle())
        return;
    QWindow *window = widget->windowHandle();
    if (window->devicePixelRatio() != 1.0 || !m_connection)
        return;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return;
    const auto xWindow = static_cast<xcb_window_t>(widget->winId());
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, xWindow), nullptr));
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!geometry || geometry->depth != FrameDepth || image.width() != geometry->width ||
        image.height() != geometry->height || image.isNull())
        return;

    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, FrameDepth, pixmap, xWindow, geometry->width, geometry->height);
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    // In strips that fit the largest request (in 4-byte units), less its head.
    const uint32_t requestBytes = xcb_get_maximum_request_length(m_connection) * 4u;
    const int stride = static_cast<int>(image.bytesPerLine());
    const int rows =
        std::max(1, static_cast<int>((requestBytes - 64) / static_cast<uint32_t>(stride)));
    for (int y = 0; y < image.height(); y += rows) {
        const int count = std::min(rows, image.height() - y);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                      static_cast<uint16_t>(image.width()), static_cast<uint16_t>(count), 0,
                      static_cast<int16_t>(y), 0, FrameDepth, static_cast<uint32_t>(stride * count),
                      image.constScanLine(y));
    }
    xcb_free_gc(m_connection, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(m_connection, xWindow, XCB_CW_BACK_PIXMAP, &background);
    xcb_flush(m_connection);

    m_pixmap = pixmap;
    m_xWindow = xWindow;
    m_widget = widget;
    m_window = window;
    widget->installEventFilter(this);
    window->installEventFilter(this);
}

bool X11ShowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pixmap) {
        // A frame of another size, font or look than the next show's is
        // dropped: the program paints that show itself.
        const QEvent::Type type = event->type();
        if (watched == m_widget && (type == QEvent::Resize || type == QEvent::FontChange ||
                                    type == QEvent::PaletteChange || type == QEvent::StyleChange ||
                                    type == QEvent::LanguageChange)) {
            drop();
        } else if (watched == m_window && event->type() == QEvent::Expose &&
                   m_window->isExposed()) {
            // Qt paints in answer to this Expose: the frame goes after that.
            QTimer::singleShot(0, this, &X11ShowFrame::drop);
        }
    }
    return QObject::eventFilter(watched, event);
}

void X11ShowFrame::drop()
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    m_widget = nullptr;
    m_window = nullptr;
    if (!m_pixmap)
        return;
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(m_connection, m_xWindow, XCB_CW_BACK_PIXMAP, &none);
    xcb_free_pixmap(m_connection, m_pixmap);
    xcb_flush(m_connection);
    m_pixmap = 0;
    m_xWindow = 0;
}
