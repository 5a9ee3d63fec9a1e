// A keyboard for a headless compositor: a virtual keyboard (the
// zwp_virtual_keyboard_v1 protocol of wlroots compositors) that stays for the
// whole session, so the seat never loses its keyboard between key presses,
// with the layouts given as its first argument ("us,ru"). Its layout group is
// the compositor's to switch: plain keys carry no modifier state. A key with
// modifiers sends them, and with them the first layout's group.
//
// Commands on standard input, one a line, each answered "ok" once the
// compositor has them (or "error ..."):
//   type <text>   the keys of the text's characters in the first layout,
//                 unshifted characters only
//   key <keysym>  one key by its keysym name in the first layout (Return, Escape),
//                 or with modifiers held: ctrl+alt+q (ctrl, alt, shift, logo)
//   keymap <layouts>  a new keymap of those layouts ("de,us,ru"), as when the
//                 user changes the list
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

// The protocol's two interfaces, from its published message list: the
// manager's create_virtual_keyboard(seat, new id), and the keyboard's
// keymap(format, fd, size), key(time, key, state), modifiers(...), destroy().
extern const wl_interface keyboardInterface;
const wl_interface *createTypes[] = {&wl_seat_interface, &keyboardInterface};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const wl_interface managerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};
const wl_interface *noTypes[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message keyboardRequests[] = {{"keymap", "uhu", noTypes},
                                       {"key", "uuu", noTypes},
                                       {"modifiers", "uuuu", noTypes},
                                       {"destroy", "", noTypes}};
const wl_interface keyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                        keyboardRequests,          0, nullptr};

wl_seat *seat = nullptr;
wl_proxy *manager = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0)
        manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &managerInterface, 1));
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

uint32_t now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The key (evdev code) giving the keysym on the first layout's first level.
int keyFor(xkb_keymap *keymap, xkb_keysym_t sym)
{
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
         ++k) {
        const xkb_keysym_t *syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms);
        for (int i = 0; i < n; ++i) {
            if (syms[i] == sym)
                return int(k) - 8;
        }
    }
    return -1;
}

void tap(wl_proxy *keyboard, int key)
{
    wl_proxy_marshal(keyboard, 1, now(), uint32_t(key), 1u);
    wl_proxy_marshal(keyboard, 1, now(), uint32_t(key), 0u);
}

} // namespace

int main(int argc, char **argv)
{
    const char *layouts = argc > 1 ? argv[1] : "us";
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("error no compositor");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::puts("error no seat or no virtual keyboards");
        return 1;
    }
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    auto *keyboard = static_cast<wl_proxy *>(
        wl_proxy_marshal_constructor(manager, 0, &keyboardInterface, seat, nullptr));
    // Compiles the layouts' keymap and hands it to the compositor.
    xkb_keymap *keymap = nullptr;
    const auto sendKeymap = [&](const char *layouts) {
        const xkb_rule_names names = {"evdev", "pc105", layouts, "", ""};
        xkb_keymap *compiled =
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!compiled)
            return false;
        char *text = xkb_keymap_get_as_string(compiled, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
        std::free(text);
        if (written)
            wl_proxy_marshal(keyboard, 0, uint32_t(XKB_KEYMAP_FORMAT_TEXT_V1), fd, uint32_t(size));
        if (fd >= 0)
            close(fd);
        if (!written) {
            xkb_keymap_unref(compiled);
            return false;
        }
        if (keymap)
            xkb_keymap_unref(keymap);
        keymap = compiled;
        return true;
    };
    if (!sendKeymap(layouts)) {
        std::puts("error no such layouts");
        return 1;
    }
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = true;
        if (line.rfind("type ", 0) == 0) {
            for (size_t i = 5; i < line.size() && ok; ++i) {
                const int key =
                    keyFor(keymap, xkb_utf32_to_keysym(static_cast<unsigned char>(line[i])));
                ok = key >= 0;
                if (ok)
                    tap(keyboard, key);
            }
        } else if (line.rfind("key ", 0) == 0) {
            std::string combination = line.substr(4);
            uint32_t mask = 0;
            for (size_t plus; (plus = combination.find('+')) != std::string::npos && plus > 0;) {
                const std::string name = combination.substr(0, plus);
                const char *mod = name == "ctrl"    ? XKB_MOD_NAME_CTRL
                                  : name == "alt"   ? XKB_MOD_NAME_ALT
                                  : name == "shift" ? XKB_MOD_NAME_SHIFT
                                  : name == "logo"  ? XKB_MOD_NAME_LOGO
                                                    : "";
                const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, mod);
                ok = ok && index != XKB_MOD_INVALID;
                if (ok)
                    mask |= 1u << index;
                combination.erase(0, plus + 1);
            }
            const int key = keyFor(
                keymap, xkb_keysym_from_name(combination.c_str(), XKB_KEYSYM_CASE_INSENSITIVE));
            ok = ok && key >= 0;
            if (ok && mask)
                wl_proxy_marshal(keyboard, 2, mask, 0u, 0u, 0u);
            if (ok)
                tap(keyboard, key);
            if (ok && mask)
                wl_proxy_marshal(keyboard, 2, 0u, 0u, 0u, 0u);
        } else if (line.rfind("keymap ", 0) == 0) {
            ok = sendKeymap(line.substr(7).c_str());
        } else {
            ok = false;
        }
        ok = ok && wl_display_roundtrip(display) >= 0;
        std::puts(ok ? "ok" : "error");
        std::fflush(stdout);
    }
    wl_proxy_marshal(keyboard, 3);
    wl_proxy_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
