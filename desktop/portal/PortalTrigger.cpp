/*
 * Builds the trigger text key first: a key without a usable keysym name ends in an empty string,
 * never in bare modifiers.
 */
#include "PortalTrigger.h"

#include "HotkeyService.h"
#include "xkb/VkKeysyms.h"

#include <xkbcommon/xkbcommon.h>

QString portalTrigger(quint32 modifiers, quint32 virtualKey)
{
    if (virtualKey == 0 || virtualKey > 0xFF)
        return {};
    const quint32 keysym = virtualKeyToKeysym(int(virtualKey));
    if (keysym == 0)
        return {};
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};
    QString text;
    // The order is fixed, so equal modifier bits give equal text, which PortalHotkeyService relies
    // on for its shortcut ids.
    if (modifiers & HotkeyService::ModControl)
        text += QStringLiteral("CTRL+");
    if (modifiers & HotkeyService::ModAlt)
        text += QStringLiteral("ALT+");
    if (modifiers & HotkeyService::ModShift)
        text += QStringLiteral("SHIFT+");
    if (modifiers & HotkeyService::ModWin)
        text += QStringLiteral("LOGO+");
    return text + QString::fromLatin1(name);
}
