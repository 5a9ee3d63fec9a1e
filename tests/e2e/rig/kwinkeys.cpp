// A keyboard for a headless KWin: KWin's fake-input protocol
// (org_kde_kwin_fake_input, version 4), which KWin offers to a client when
// it runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. The device stays for the
// whole session, so the seat keeps a keyboard between key presses. KWin's
// keymap (the layout in force) makes the letter of each key.
//
// Commands on standard input, one a line, each answered "ok" once KWin has
// them (or "error ..."):
//   key <evdev code> <1 press | 0 release>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The interface's requests in the order KWin documents them; only
// authenticate and keyboard_key are sent.
const wl_interface *noTypes[] = {nullptr, nullptr, nullptr};
const wl_message fakeInputRequests[] = {
    {"authenticate", "ss", noTypes},  {"pointer_motion", "ff", noTypes},
    {"button", "uu", noTypes},        {"axis", "uf", noTypes},
    {"touch_down", "2uff", noTypes},  {"touch_motion", "2uff", noTypes},
    {"touch_up", "2u", noTypes},      {"touch_cancel", "2", noTypes},
    {"touch_frame", "2", noTypes},    {"pointer_motion_absolute", "3ff", noTypes},
    {"keyboard_key", "4uu", noTypes},
};
const wl_interface fakeInputInterface = {"org_kde_kwin_fake_input", 4, 11,
                                         fakeInputRequests,         0, nullptr};
constexpr uint32_t Authenticate = 0;
constexpr uint32_t KeyboardKey = 10;

wl_proxy *fakeInput = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, fakeInputInterface.name) == 0 && version >= 4)
        fakeInput =
            static_cast<wl_proxy *>(wl_registry_bind(registry, name, &fakeInputInterface, 4));
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("error no compositor");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::puts("error no org_kde_kwin_fake_input (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1?)");
        return 1;
    }
    wl_proxy_marshal(fakeInput, Authenticate, "tavolin e2e", "the test's keyboard");
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        uint32_t code = 0;
        uint32_t pressed = 0;
        words >> command >> code >> pressed;
        if (command != "key" || !words) {
            std::puts("error unknown command");
        } else {
            wl_proxy_marshal(fakeInput, KeyboardKey, code, pressed);
            std::puts(wl_display_roundtrip(display) >= 0 ? "ok" : "error compositor gone");
        }
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
