#include "WaylandBackends.h"

#include "WaylandKeymap.h"
#include "kde/KdeKeyboardLayouts.h"
#include "null/NullDesktop.h"
#include "portal/PortalHotkeyService.h"
#include "sway/SwayHotkeyService.h"
#include "sway/SwayIpc.h"
#include "sway/SwayKeyboardLayouts.h"
#include "xkb/XkbKeyNames.h"

#include <QDBusConnection>

#include <cstdio>
#include <functional>

namespace {

void sayNoHotkeyService()
{
    std::fputs("tavolin: this Wayland desktop offers no global hotkey service of its own: the "
               "open hotkey set in Options is not available. Bind a key in the desktop's "
               "settings to the session-bus call that opens Tavolin (see the README).\n",
               stderr);
}

// Each maker answers null when its desktop service is not there. Whether the
// portal offers global shortcuts is learnt without waiting: the service says
// so itself, and registrations wait for the answer.
std::unique_ptr<HotkeyService> portalHotkeys()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    auto portal = std::make_unique<PortalHotkeyService>(bus);
    QObject::connect(portal.get(), &PortalHotkeyService::versionKnown, [](uint version) {
        if (version == 0)
            sayNoHotkeyService();
    });
    return portal;
}

// KDE's keyboard service is looked for without waiting: the layouts are
// there once it has told them, also when it comes after us.
std::unique_ptr<KdeKeyboardLayouts> kdeLayouts()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<KdeKeyboardLayouts>(bus);
}

std::unique_ptr<HotkeyService> unavailableHotkeys()
{
    sayNoHotkeyService();
    return std::make_unique<NullHotkeyService>();
}

} // namespace

WaylandBackends makeWaylandBackends()
{
    WaylandBackends b;
    const std::shared_ptr<SwayIpc> sway = SwayIpc::connectToSession();
    if (sway)
        b.shared.push_back(sway);

    // The open hotkey: the first of the desktop's own services that answers.
    SwayHotkeyService *swayHotkeys = nullptr;
    if (sway) {
        auto hotkeys = std::make_unique<SwayHotkeyService>(sway);
        swayHotkeys = hotkeys.get();
        b.hotkeys = std::move(hotkeys);
    }
    if (!b.hotkeys)
        b.hotkeys = portalHotkeys();
    if (!b.hotkeys)
        b.hotkeys = unavailableHotkeys();

    // The keyboard layouts belong to the compositor; where it offers no
    // interface to them the option does nothing, without a word at every start.
    std::function<quint32()> group;
    if (sway) {
        auto layouts = std::make_unique<SwayKeyboardLayouts>(sway);
        group = [l = layouts.get()] { return l->lastKnownLayout(); };
        b.layouts = std::move(layouts);
    }
    if (!b.layouts) {
        if (auto layouts = kdeLayouts()) {
            group = [l = layouts.get()] { return l->lastKnownLayout(); };
            b.layouts = std::move(layouts);
        }
    }
    if (!b.layouts)
        b.layouts = std::make_unique<NullKeyboardLayouts>();

    // Key names from the keymap the compositor gives its clients.
    auto keymap = std::make_shared<WaylandKeymap>(group);
    if (keymap->isValid()) {
        b.keyNames = std::make_unique<XkbKeyNames>(*keymap);
        if (swayHotkeys)
            swayHotkeys->setKeymap(keymap);
        b.shared.push_back(keymap);
    }
    if (!b.keyNames)
        b.keyNames = std::make_unique<NullKeyNames>();
    return b;
}
