// The shortcut text form: parse, format and parse again give the same
// combination, and every key that has a name comes back from its text.
// The layout's key names are drawn from the input, out of names a keyboard
// layout really gives (single characters, keysym names, keypad keys).
#include "ShortCut.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Codes that have no fixed name: the layout names them.
constexpr int kLayoutCodes[] = {0x0C, 0x13, 0x14, 0x2C, 0x2F, 0x5B, 0x5C, 0x5D, 0x5F,
                                0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x90, 0x91, 0xA6,
                                0xAD, 0xAE, 0xAF, 0xB3, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE,
                                0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE2};

const char *const kNames[] = {"",
                              ";",
                              "=",
                              ",",
                              "-",
                              ".",
                              "/",
                              "`",
                              "[",
                              "\\",
                              "]",
                              "'",
                              "^",
                              "+",
                              "#",
                              "<",
                              "Ü",
                              "Ö",
                              "Ä",
                              "ß",
                              "´",
                              "Ж",
                              "Ю",
                              "Э",
                              "²",
                              "É",
                              "Num *",
                              "Num +",
                              "Num -",
                              "Num .",
                              "Num /",
                              "Caps Lock",
                              "Print",
                              "Menu",
                              "Pause",
                              "Scroll Lock",
                              "Num Lock",
                              "Super L",
                              "Super R",
                              "Help",
                              "XF86AudioMute",
                              "XF86AudioPlay",
                              "Clear",
                              "*",
                              "$",
                              "%",
                              "&",
                              "~",
                              "|",
                              "!"};

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::array<QString, 256> layout;
    for (int code : kLayoutCodes)
        layout[size_t(code)] = QString::fromUtf8(
            kNames[input.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]);
    const KeyNameFn names = [&layout](int vk) { return layout[size_t(vk & 0xFF)]; };
    const ShortCut flags = ShortCut(input.ConsumeIntegralInRange(0, 7) * ShortCutFlag::Shift);
    const QString text = QString::fromStdString(input.ConsumeRemainingBytesAsString());

    // Whatever the text, a combination it names formats to a text naming it.
    const ShortCut parsed = ParseShortCutText(text, names);
    if (parsed != 0) {
        const QString formatted = FormatShortCutText(parsed, names);
        if (formatted.isEmpty())
            fail("a parsed combination has no text", text);
        if (ParseShortCutText(formatted, names) != parsed)
            fail("parse, format, parse changed the combination", text);
    }

    // Every key the layout names, with a set of modifiers, comes back from its
    // text as the first code of that name (the layout may give two keys one
    // name). The fixed names do not depend on the input: the unit test checks
    // them.
    std::array<QString, 256> keyName;
    for (int code = 0; code < 256; ++code)
        keyName[size_t(code)] = ShortCutKeyName(code, names);
    for (int code : kLayoutCodes) {
        if (keyName[size_t(code)].isEmpty())
            continue;
        int first = code;
        for (int other = 8; other < 256; ++other) {
            if (keyName[size_t(other)].compare(keyName[size_t(code)], Qt::CaseInsensitive) == 0) {
                first = other;
                break;
            }
        }
        const QString formatted = FormatShortCutText(ShortCut(code | flags), names);
        const ShortCut back = ParseShortCutText(formatted, names);
        if ((back & 0xFF) != first || (back & ShortCutFlag::All) != flags)
            fail("a named key does not come back from its text", formatted);
    }
    return 0;
}
