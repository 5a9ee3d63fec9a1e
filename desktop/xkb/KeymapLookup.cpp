/*
 * Translates between keysyms and keycodes by reading an XKB keymap, without keeping any state. One
 * direction searches the keys for the best place a keysym appears, the other reads a single place
 * directly. Both return 0 for "none", also when the keymap is null.
 */
#include "KeymapLookup.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace KeymapLookup {

quint8 keycodeForKeysym(xkb_keymap *keymap, quint32 keysym)
{
    if (!keymap || keysym == 0)
        return 0;
    quint8 best = 0;
    quint32 bestRank = ~0u;
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    // The result is a quint8, so higher keycodes are left out rather than cut down to a wrong key.
    const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t kc = min; kc <= max; ++kc) {
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap, kc);
        for (xkb_layout_index_t g = 0; g < groups; ++g) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, kc, g);
            for (xkb_level_index_t l = 0; l < levels; ++l) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, g, l, &syms);
                for (int i = 0; i < n; ++i) {
                    // Group weighs more than level: group 0 level 3 ranks 3 and beats group 1
                    // level 0, which ranks 64. With the strict comparison below, a tie keeps the
                    // lowest keycode.
                    const quint32 rank = g * 64 + l;
                    if (syms[i] == keysym && rank < bestRank) {
                        best = quint8(kc);
                        bestRank = rank;
                    }
                }
            }
        }
    }
    return best;
}

quint32 keysymAt(xkb_keymap *keymap, quint8 keycode, quint32 group, quint32 level)
{
    if (!keymap || keycode == 0)
        return 0;
    if (group >= xkb_keymap_num_layouts_for_key(keymap, keycode))
        group = 0;
    const xkb_keysym_t *syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, keycode, group, level, &syms);
    // A level the key does not have yields no keysyms and so 0; where a level holds several, the
    // first stands for it.
    return n > 0 ? syms[0] : 0;
}

} // namespace KeymapLookup
