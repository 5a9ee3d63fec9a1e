#include "ProgramLayout.h"

#include "KeyboardLayouts.h"
#include "WindowPresence.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

ProgramLayout::ProgramLayout(KeyboardLayouts &layouts, const WindowPresence &presence,
                             QWidget *window)
    : QObject(window), m_layouts(layouts), m_presence(&presence), m_window(window)
{
    // Direct: a change is told in the order the system made it, so that one
    // made just before the focus came or went is counted on its own side.
    connect(&m_layouts, &KeyboardLayouts::layoutChanged, this, &ProgramLayout::onLayoutChanged);
    // A list that comes only after the focus: the layout found then is the
    // one to give back.
    connect(&m_layouts, &KeyboardLayouts::layoutListChanged, this, [this] {
        if (m_focused && m_others.isEmpty())
            m_others = m_layouts.nameOf(m_layouts.currentLayout());
    });
    connect(qApp, &QApplication::focusChanged, this, &ProgramLayout::update);
    // The window layer's news too: the widget layer says nothing when a
    // window that hid with the focus loses it only later.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ProgramLayout::update);
    // Showing and hiding count at once: the window system's report of the
    // focus comes later (a lost focus about a tenth of a second later under
    // X11), and meanwhile the user may type in another program, or be back.
    window->installEventFilter(this);
    // Hidden counts at once too, though a parked window keeps the system's
    // focus until the window manager has taken it away.
    connect(&presence, &WindowPresence::stateChanged, this, &ProgramLayout::update);
}

bool ProgramLayout::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        update();
    return false;
}

bool ProgramLayout::windowHasFocus() const
{
    // The window system's focus, as Qt's window layer has it: the widget
    // layer forgets the active window when it hides, but does not learn it
    // again when a window that kept the system's focus shows again.
    // Away in any way (hidden, or minimized to the taskbar, where a Wayland
    // compositor may leave the keyboard focus on the minimized window), the
    // window does not have it.
    if (!m_window->isVisible() || !m_presence || !m_presence->isShown())
        return false;
    const QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *top : windows) {
        if (top->windowHandle() != focus || !top->isVisible())
            continue;
        for (const QWidget *w = top; w; w = w->parentWidget()) {
            if (w == m_window)
                return true;
        }
    }
    return false;
}

void ProgramLayout::update()
{
    setFocused(windowHasFocus());
}

void ProgramLayout::setFocused(bool focused)
{
    if (focused == m_focused || !m_layouts.isAvailable())
        return;
    m_focused = focused;
    if (focused) {
        m_others = m_layouts.nameOf(m_layouts.currentLayout());
        if (m_own && *m_own != m_others)
            m_layouts.activateNamed(*m_own);
        return;
    }
    // A program that never chose a layout and saw none chosen leaves the
    // session's as it found it.
    if (m_own && *m_own != m_others)
        m_layouts.activateNamed(m_others);
}

bool ProgramLayout::activate(const QString &name)
{
    if (m_focused && !m_layouts.activateNamed(name))
        return false;
    m_own = name;
    return true;
}

void ProgramLayout::onLayoutChanged(quint32, quint32 to)
{
    // While the program has the focus, a change is the program's or the
    // user's in its windows: it is the program's layout from now on.
    if (m_focused)
        m_own = m_layouts.nameOf(to);
}
