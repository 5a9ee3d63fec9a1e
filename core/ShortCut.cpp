/*
 * Converts key combinations between their 16-bit value and their text. Both directions take key
 * names from ShortCutKeyName, which tries the fixed names first and then the caller's layout
 * function. Parsing searches the codes for a matching name, so a text reads back reliably only
 * with the layout that wrote it.
 */
#include "ShortCut.h"

#include <array>

namespace {

// An empty result means that the key has no fixed name, which sends ShortCutKeyName to the layout.
QString fixedKeyName(int code)
{
    switch (code) {
    case 0x08:
        return QStringLiteral("BkSp");
    case 0x09:
        return QStringLiteral("Tab");
    case 0x0D:
        return QStringLiteral("Enter");
    case 0x1B:
        return QStringLiteral("Esc");
    case 0x20:
        return QStringLiteral("Space");
    case 0x21:
        return QStringLiteral("PgUp");
    case 0x22:
        return QStringLiteral("PgDn");
    case 0x23:
        return QStringLiteral("End");
    case 0x24:
        return QStringLiteral("Home");
    case 0x25:
        return QStringLiteral("Left");
    case 0x26:
        return QStringLiteral("Up");
    case 0x27:
        return QStringLiteral("Right");
    case 0x28:
        return QStringLiteral("Down");
    case 0x2D:
        return QStringLiteral("Ins");
    case 0x2E:
        return QStringLiteral("Del");
    default:
        break;
    }
    // For digits and capital letters the virtual-key code equals the character code, so 0x41 is
    // "A".
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        return QString(QChar(code));
    if (code >= 0x60 && code <= 0x69) // numeric keypad: named like the main digits
        return QString(QChar(u'0' + (code - 0x60)));
    // Subtracting 0x6F makes the numbering start at 1: 0x70 gives F1 and 0x87 gives F24.
    if (code >= 0x70 && code <= 0x87)
        return u'F' + QString::number(code - 0x6F);
    return {};
}

const QString &shiftPrefix()
{
    static const QString text = QStringLiteral("Shift+");
    return text;
}
const QString &ctrlPrefix()
{
    static const QString text = QStringLiteral("Ctrl+");
    return text;
}
const QString &altPrefix()
{
    static const QString text = QStringLiteral("Alt+");
    return text;
}

} // namespace

QString ShortCutKeyName(int code, const KeyNameFn &layoutKeyName)
{
    // The mask lets callers pass a whole ShortCut, flags included.
    const int key = code & 0xFF;
    QString name = fixedKeyName(key);
    // Code 0 is no key at all, whatever the layout says.
    if (name.isEmpty() && key != 0 && layoutKeyName)
        name = layoutKeyName(key);
    return name;
}

QString FormatShortCutText(ShortCut value, const KeyNameFn &layoutKeyName)
{
    // A key without a name empties the whole text, so modifiers are not shown by themselves.
    const QString name = ShortCutKeyName(value, layoutKeyName);
    if (name.isEmpty())
        return {};
    QString text;
    // The prefixes come in a fixed order: 0x6041 holds 0x2000, 0x4000 and 0x41, and reads
    // "Shift+Ctrl+A".
    if (value & ShortCutFlag::Shift)
        text += shiftPrefix();
    if (value & ShortCutFlag::Ctrl)
        text += ctrlPrefix();
    if (value & ShortCutFlag::Alt)
        text += altPrefix();
    return text + name;
}

ShortCut ParseShortCutText(const QString &text, const KeyNameFn &layoutKeyName)
{
    ShortCut flags = 0;
    QStringView rest(text);
    // Takes one prefix per round, in any order; a repeated one changes nothing because the flags
    // are OR-ed. "^a" leaves "a" with the Ctrl flag and ends as 0x4041, and "Ctrl++" leaves "+" as
    // the key's name.
    for (;;) {
        if (rest.startsWith(shiftPrefix(), Qt::CaseInsensitive)) {
            flags |= ShortCutFlag::Shift;
            rest = rest.sliced(shiftPrefix().size());
        } else if (rest.startsWith(u'^') && rest.size() > 1) {
            // A caret names Ctrl before a key; alone it is a layout's "^" key.
            flags |= ShortCutFlag::Ctrl;
            rest = rest.sliced(1);
        } else if (rest.startsWith(ctrlPrefix(), Qt::CaseInsensitive)) {
            flags |= ShortCutFlag::Ctrl;
            rest = rest.sliced(ctrlPrefix().size());
        } else if (rest.startsWith(altPrefix(), Qt::CaseInsensitive)) {
            flags |= ShortCutFlag::Alt;
            rest = rest.sliced(altPrefix().size());
        } else {
            break;
        }
    }
    // Prefixes without a key, such as "Ctrl+", give 0 and drop the flags.
    if (rest.isEmpty())
        return 0;
    // Codes 8 to 0x255 in increasing order; a name depends only on the low
    // byte, so each low byte is asked for once. A code above 255 can win only
    // for a low byte below 8 (0x101..0x107), and then keeps its 0x100 bit.
    std::array<QString, 256> names;
    // Kept apart from the names because an empty name is a valid answer: without it, the layout
    // would be asked again for nameless keys.
    std::array<bool, 256> known{};
    for (int code = 8; code <= 0x255; ++code) {
        const int key = code & 0xFF;
        if (!known[size_t(key)]) {
            names[size_t(key)] = ShortCutKeyName(key, layoutKeyName);
            known[size_t(key)] = true;
        }
        const QString &name = names[size_t(key)];
        // The lowest matching code wins. "1" gives the main digit 0x31, not the keypad's 0x61 of
        // the same name, so a keypad digit turned into text comes back as the main one.
        if (!name.isEmpty() && rest.compare(name, Qt::CaseInsensitive) == 0)
            return ShortCut(code | flags);
    }
    return 0;
}
