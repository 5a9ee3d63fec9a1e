/*
 * Translates between a layout's place in the list and its name, reading installedLayouts() afresh
 * on each call, so that a stored name finds its layout after a reordering.
 */
#include "KeyboardLayouts.h"

QString KeyboardLayouts::nameOf(quint32 handle)
{
    const QList<Entry> entries = installedLayouts();
    for (const Entry &entry : entries) {
        if (entry.handle == handle)
            return entry.name;
    }
    return {};
}

std::optional<quint32> KeyboardLayouts::handleOf(const QString &name)
{
    // An Entry's name defaults to empty; without this check an empty request would match an
    // unnamed entry.
    if (name.isEmpty())
        return std::nullopt;
    const QList<Entry> entries = installedLayouts();
    for (const Entry &entry : entries) {
        if (entry.name == name)
            return entry.handle;
    }
    return std::nullopt;
}

bool KeyboardLayouts::activateNamed(const QString &name)
{
    const std::optional<quint32> handle = handleOf(name);
    return handle && activate(*handle);
}
