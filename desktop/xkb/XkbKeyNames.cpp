/*
 * Gives a key its display name from the keymap, and finds the virtual key behind a native keycode.
 * Naming goes from virtual key to keysym to keycode, then reads what that key carries in the
 * current group, so the label follows the active layout.
 */
#include "XkbKeyNames.h"

#include "KeymapSource.h"
#include "VkKeysyms.h"

#include <xkbcommon/xkbcommon.h>

namespace {

bool isKeypad(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

QString characterOf(xkb_keysym_t sym)
{
    char buffer[16];
    // The returned length counts the closing zero byte, so 1 or less means no character.
    const int n = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    if (n <= 1)
        return {};
    const QString text = QString::fromUtf8(buffer, n - 1);
    for (QChar c : text) {
        // Return and Space type characters that cannot be seen on a label; an empty result makes
        // keyName use the keysym's name.
        if (!c.isPrint() || c.isSpace())
            return {};
    }
    return text;
}

} // namespace

QString XkbKeyNames::keyName(int virtualKey) const
{
    const quint8 keycode = m_keyboard.keycodeForKeysym(virtualKeyToKeysym(virtualKey));
    if (keycode == 0)
        return {};
    xkb_keysym_t sym = m_keyboard.keysymAt(keycode, m_keyboard.currentGroup(), 0);
    // A key may have nothing in the current group; the first group then labels it.
    if (sym == XKB_KEY_NoSymbol)
        sym = m_keyboard.keysymAt(keycode, 0, 0);
    if (sym == XKB_KEY_NoSymbol)
        return {};
    // For a key with KP_Home on level 0 and KP_7 on level 1, the first has no character, so the
    // second gives "Num 7".
    if (isKeypad(sym)) {
        // Keypad operators carry their character only on the level NumLock gives.
        const QString text = characterOf(sym).isEmpty()
                                 ? characterOf(m_keyboard.keysymAt(keycode, 0, 1))
                                 : characterOf(sym);
        if (!text.isEmpty())
            return QStringLiteral("Num ") + text;
    }
    if (const QString text = characterOf(sym); !text.isEmpty())
        return text.toUpper();
    char name[64];
    if (xkb_keysym_get_name(sym, name, sizeof name) <= 0)
        return {};
    return QString::fromLatin1(name).replace(QLatin1Char('_'), QLatin1Char(' '));
}

int XkbKeyNames::virtualKeyOfNativeKey(quint32 keycode) const
{
    // Checked before the cast to quint8, which would turn keycode 294 into 38.
    if (keycode == 0 || keycode > 0xFF)
        return 0;
    // With a Cyrillic layout first and a Latin one second, a letter key is recognised through the
    // second.
    for (quint32 group = 0; group < m_keyboard.groupCount(); ++group) {
        if (const int vk = keysymToVirtualKey(m_keyboard.keysymAt(quint8(keycode), group, 0)))
            return vk;
    }
    return 0;
}
