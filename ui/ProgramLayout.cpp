#include "ProgramLayout.h"

#include "KeyboardLayouts.h"

ProgramLayout::ProgramLayout(KeyboardLayouts &layouts, QObject *parent)
    : QObject(parent), m_layouts(layouts)
{
    // Direct: a change is told in the order the system made it, so that one
    // made just before the focus came or went is counted on its own side.
    connect(&m_layouts, &KeyboardLayouts::layoutChanged, this, &ProgramLayout::onLayoutChanged);
}

void ProgramLayout::setFocused(bool focused)
{
    if (focused == m_focused || !m_layouts.isAvailable())
        return;
    m_focused = focused;
    if (focused) {
        m_others = m_layouts.currentLayout();
        if (m_own && *m_own != m_others)
            m_layouts.activate(*m_own);
        return;
    }
    // A program that never chose a layout and saw none chosen leaves the
    // session's as it found it.
    if (m_own && *m_own != m_others)
        m_layouts.activate(m_others);
}

bool ProgramLayout::activate(quint32 handle)
{
    if (m_focused && !m_layouts.activate(handle))
        return false;
    m_own = handle;
    return true;
}

void ProgramLayout::onLayoutChanged(quint32, quint32 to)
{
    // While the program has the focus, a change is the program's or the
    // user's in its windows: it is the program's layout from now on.
    if (m_focused)
        m_own = to;
}
