#include "RealPlatform.h"

#include "Clock.h"
#include "null/NullDesktop.h"
#include "qt/QtDialogs.h"
#include "qt/QtTrayIcon.h"
#include "xdg/XdgShell.h"

struct RealPlatform::Services
{
    QtDialogs dialogs;
    XdgShell shell{dialogs};
    QtTrayIcon tray;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<KeyboardLayouts> layouts;
    std::unique_ptr<KeyNames> keyNames;
    SteadyClock clock;
};

RealPlatform::RealPlatform() : m(std::make_unique<Services>())
{
    m->hotkeys = std::make_unique<NullHotkeyService>();
    m->layouts = std::make_unique<NullKeyboardLayouts>();
    m->keyNames = std::make_unique<NullKeyNames>();
}

RealPlatform::~RealPlatform() = default;

Platform RealPlatform::bundle()
{
    return Platform{m->shell, m->dialogs, m->tray, *m->hotkeys, *m->layouts, *m->keyNames, m->clock};
}
