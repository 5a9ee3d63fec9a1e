/*
 * Presents the keyboard's XKB groups as layouts by passing calls on to X11Keyboard. An entry's
 * handle is its position in layoutCodes, which is the group number that activate locks.
 */
#include "X11KeyboardLayouts.h"

#include "X11Keyboard.h"
#include "xkb/LanguageTag.h"

X11KeyboardLayouts::X11KeyboardLayouts(X11Keyboard &keyboard, QObject *parent)
    : KeyboardLayouts(parent), m_keyboard(keyboard)
{
    connect(&m_keyboard, &X11Keyboard::groupChanged, this, &KeyboardLayouts::layoutChanged);
}

bool X11KeyboardLayouts::isAvailable() const
{
    return m_keyboard.isValid();
}

QString X11KeyboardLayouts::languageTag(const QString &layoutCode)
{
    return xkbLanguageTag(layoutCode);
}

QList<KeyboardLayouts::Entry> X11KeyboardLayouts::installedLayouts()
{
    QList<Entry> entries;
    if (!isAvailable())
        return entries;
    const QStringList codes = m_keyboard.layoutCodes();
    for (int g = 0; g < codes.size(); ++g)
        entries.append({languageTag(codes.at(g)), quint32(g)});
    return entries;
}

// Asks the server instead of using the stored group, which lags behind until the state
// notification is handled, for instance right after activate.
quint32 X11KeyboardLayouts::currentLayout()
{
    return isAvailable() ? m_keyboard.queryLockedGroup() : 0;
}

bool X11KeyboardLayouts::activate(quint32 handle)
{
    return m_keyboard.lockGroup(handle);
}
