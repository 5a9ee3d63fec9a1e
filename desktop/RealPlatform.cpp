#include "RealPlatform.h"

#include "Clock.h"
#include "WindowSystem.h"
#include "dbus/BusOpenService.h"
#include "null/NullDesktop.h"
#include "qt/QtDialogs.h"
#include "qt/QtTrayIcon.h"
#include "wayland/WaylandBackends.h"
#include "x11/X11HotkeyService.h"
#include "x11/X11Keyboard.h"
#include "x11/X11KeyboardLayouts.h"
#include "x11/X11ShowFrame.h"
#include "x11/X11TrayHostWatch.h"
#include "x11/X11WindowParking.h"
#include "xdg/XdgShell.h"
#include "xkb/XkbKeyNames.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <vector>

// Members are destroyed in reverse order of declaration: dialogs stands before the shell built on
// it, and the keyboard before the services that use it.
struct RealPlatform::Services
{
    QtDialogs dialogs;
    XdgShell shell{dialogs};
    QtTrayIcon tray;
    std::unique_ptr<X11TrayHostWatch> trayHosts;
    std::unique_ptr<X11Keyboard> keyboard;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<KeyboardLayouts> layouts;
    std::unique_ptr<KeyNames> keyNames;
    std::unique_ptr<X11WindowParking> x11Parking;
    NullWindowParking noParking;
    std::unique_ptr<X11ShowFrame> x11Frame;
    NullShowFrame noFrame;
    std::vector<std::shared_ptr<QObject>> shared;
    std::unique_ptr<BusOpenService> openService;
    SteadyClock clock;
};

namespace {

// Null without a QGuiApplication or without an X connection; the constructor then takes the null
// services.
xcb_connection_t *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    // Under the offscreen platform the interface is there but has no connection.
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

RealPlatform::RealPlatform() : m(std::make_unique<Services>())
{
    // The one place that picks the backends of this session.
    if (runningWindowSystem() == WindowSystem::Wayland) {
        WaylandBackends wayland = makeWaylandBackends();
        m->hotkeys = std::move(wayland.hotkeys);
        m->layouts = std::move(wayland.layouts);
        m->keyNames = std::move(wayland.keyNames);
        m->shared = std::move(wayland.shared);
        // x11Parking and x11Frame stay null on this path, so bundle() hands out noParking and
        // noFrame.
        return;
    }
    if (xcb_connection_t *connection = x11Connection()) {
        m->trayHosts = std::make_unique<X11TrayHostWatch>(connection);
        QCoreApplication::instance()->installNativeEventFilter(m->trayHosts.get());
        X11TrayHostWatch *hosts = m->trayHosts.get();
        // The signal tells only of later changes, so the present state is handed over first.
        m->tray.setEmbedHostPresent(hosts->present());
        QObject::connect(hosts, &X11TrayHostWatch::presenceChanged, &m->tray,
                         &QtTrayIcon::setEmbedHostPresent);
        m->x11Frame = std::make_unique<X11ShowFrame>(connection);
        m->keyboard = std::make_unique<X11Keyboard>(connection);
        if (m->keyboard->isValid()) {
            QCoreApplication::instance()->installNativeEventFilter(m->keyboard.get());
            m->x11Parking = std::make_unique<X11WindowParking>(*m->keyboard);
            // Qt runs the filter installed last first: the parking sees each native event before
            // the keyboard does.
            QCoreApplication::instance()->installNativeEventFilter(m->x11Parking.get());
            auto hotkeys = std::make_unique<X11HotkeyService>(*m->keyboard);
            hotkeys->setParking(m->x11Parking.get());
            m->hotkeys = std::move(hotkeys);
            m->layouts = std::make_unique<X11KeyboardLayouts>(*m->keyboard);
            m->keyNames = std::make_unique<XkbKeyNames>(*m->keyboard);
            return;
        }
        // Only what needs the keyboard falls back below; the tray watch and the frame made above
        // stay in use.
        m->keyboard.reset();
    }
    std::fputs("tavolin: no X11 keyboard (XKB) here: the open hotkey and the keyboard layout "
               "for codes are not available.\n",
               stderr);
    m->hotkeys = std::make_unique<NullHotkeyService>();
    m->layouts = std::make_unique<NullKeyboardLayouts>();
    m->keyNames = std::make_unique<NullKeyNames>();
}

RealPlatform::~RealPlatform()
{
    // Its destructor gives up the bus name, so this goes before the services a call would need.
    m->openService.reset();
    // The services use the keyboard; it goes last.
    if (m->x11Parking && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m->x11Parking.get());
    m->keyNames.reset();
    m->layouts.reset();
    m->hotkeys.reset(); // it brings a parked window back through the parking
    m->x11Parking.reset();
    m->shared.clear();
    // The application may already be gone, and its filters with it. The keyboard itself is
    // destroyed later, with Services.
    if (m->keyboard && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m->keyboard.get());
    if (m->trayHosts && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m->trayHosts.get());
}

Platform RealPlatform::bundle()
{
    // The values follow the field order of Platform. The casts give both branches of each choice
    // one type, which keeps the result a reference. The last two are opposites: Wayland gets false
    // and true, anything else true and false.
    return Platform{m->shell,
                    m->dialogs,
                    m->tray,
                    *m->hotkeys,
                    *m->layouts,
                    *m->keyNames,
                    m->clock,
                    m->x11Parking ? static_cast<WindowParking &>(*m->x11Parking) : m->noParking,
                    m->x11Frame ? static_cast<ShowFrame &>(*m->x11Frame) : m->noFrame,
                    runningWindowSystem() != WindowSystem::Wayland,
                    runningWindowSystem() == WindowSystem::Wayland};
}

BusOpenService &RealPlatform::publishOpenInterface()
{
    // Published once, at the first call. Later calls return the same object, even when publish()
    // failed.
    if (!m->openService) {
        m->openService = std::make_unique<BusOpenService>();
        m->openService->publish();
    }
    return *m->openService;
}
