/*
 * Offers the XKB groups of a shared X11Keyboard as layouts. Nothing is cached here: the list, the
 * current group and the lock request all go to the keyboard object, and its group changes are
 * passed on as layout changes.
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
    const QList<X11Keyboard::GroupName> groups = m_keyboard.groupNames();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const X11Keyboard::GroupName &group = groups.at(g);
        // As setxkbmap names it: "ru(phonetic)".
        const QString name = group.variant.isEmpty() ? group.layout
                                                     : group.layout + QLatin1Char('(') +
                                                           group.variant + QLatin1Char(')');
        // The handle is the position in group order, which activate() passes on to lockGroup().
        // Groups "us" and "ru" with variant "phonetic" give handles 0 and 1; the tag comes from
        // the layout code alone.
        entries.append({languageTag(group.layout), quint32(g), name});
    }
    return entries;
}

quint32 X11KeyboardLayouts::currentLayout()
{
    // 0 is also the first group's handle, so only isAvailable() tells the two apart.
    return isAvailable() ? m_keyboard.queryLockedGroup() : 0;
}

bool X11KeyboardLayouts::activate(quint32 handle)
{
    return m_keyboard.lockGroup(handle);
}
