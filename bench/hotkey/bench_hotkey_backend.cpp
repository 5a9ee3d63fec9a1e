// Times the hotkey machinery alone: from the key press (XTest) to a window of
// ~30 widgets, made and hidden before, viewable with the input focus in it
// again, through X11HotkeyService (the grab, the native event filter, the
// activation with the press's own time). Same probe and reference as
// bench_hotkey; openbox as the window manager.
//
//   bench_hotkey_backend [rounds]      (default 40)
#include "Probe.h"
#include "XSession.h"
#include "x11/X11HotkeyService.h"
#include "x11/X11Keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>
#include <poll.h>
#include <thread>

namespace {

int bench(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    int result = 0;
    {
        QApplication app(argc, argv);
        X11Keyboard keyboard(
            app.nativeInterface<QNativeInterface::QX11Application>()->connection());
        app.installNativeEventFilter(&keyboard);
        X11HotkeyService hotkeys(keyboard);
        const int id = hotkeys.addAtom(QStringLiteral("bench"));
        if (hotkeys.registerHotKey(id, HotkeyService::ModControl | HotkeyService::ModAlt, 'Q') !=
            HotkeyService::Result::Registered) {
            std::fprintf(stderr, "the hotkey was refused\n");
            return 1;
        }

        QWidget window;
        window.setWindowTitle(QStringLiteral("Bench"));
        window.setFixedSize(378, 409);
        auto *grid = new QGridLayout(&window);
        QLineEdit *first = nullptr;
        for (int i = 0; i < 10; ++i) {
            auto *edit = new QLineEdit(&window);
            first = first ? first : edit;
            grid->addWidget(edit, i, 0);
            grid->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i), &window), i, 1);
            grid->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i), &window), i, 2);
        }
        QObject::connect(&hotkeys, &HotkeyService::activated, &window, [&] {
            window.show();
            hotkeys.activateWindow(&window);
            first->setFocus();
        });
        window.show();
        window.hide();
        const auto win = xcb_window_t(window.winId());

        std::vector<double> ours, reference;
        bool failed = false;
        std::thread probeThread([&] {
            Probe p;
            if (!p.open()) {
                failed = true;
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
                return;
            }
            p.watch(win);
            const uint8_t ctrl = p.keycode(XKB_KEY_Control_L), alt = p.keycode(XKB_KEY_Alt_L);
            const uint8_t q = p.keycode(XKB_KEY_q), r = p.keycode(XKB_KEY_r);
            // The first fake key makes the XTest keyboard the server's last
            // one, and every client reads its keymap again (the hotkey service
            // grabs anew): let that pass before anything is timed.
            p.tap({ctrl});
            ::poll(nullptr, 0, 200);
            for (int i = 0; i < rounds && !failed; ++i) {
                const double ms = timePress(p, win, {ctrl, alt, q});
                if (ms < 0) {
                    std::fprintf(stderr, "round %d: the window did not come back\n", i);
                    failed = true;
                    break;
                }
                ours.push_back(ms);
                QMetaObject::invokeMethod(
                    &window, [&] { window.hide(); }, Qt::QueuedConnection);
                waitHidden(p, win);
            }
            // The reference: a bare window of the probe's own, on its own grab.
            const xcb_window_t bare = xcb_generate_id(p.c);
            xcb_create_window(p.c, XCB_COPY_FROM_PARENT, bare, p.root, 0, 0, 378, 409, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            p.watch(bare);
            xcb_grab_key(p.c, 1, p.root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, r,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            const char name[] = "_NET_ACTIVE_WINDOW";
            xcb_intern_atom_reply_t *atom =
                xcb_intern_atom_reply(p.c, xcb_intern_atom(p.c, 0, sizeof name - 1, name), nullptr);
            const xcb_atom_t active = atom ? atom->atom : 0;
            std::free(atom);
            auto react = [&](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
                    return;
                const auto *press = reinterpret_cast<xcb_key_press_event_t *>(e);
                p.mapAndActivate(bare, active, press->time);
            };
            for (int i = 0; i < rounds && !failed; ++i) {
                const double ms = timePress(p, bare, {ctrl, alt, r}, react);
                if (ms < 0) {
                    failed = true;
                    break;
                }
                reference.push_back(ms);
                xcb_unmap_window(p.c, bare);
                xcb_flush(p.c);
                waitHidden(p, bare);
            }
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        probeThread.join();
        app.removeNativeEventFilter(&keyboard);
        if (failed) {
            std::fprintf(stderr, "a round did not complete\n");
            result = 1;
        } else {
            std::printf("hotkey press to a hidden window shown again, viewable and focused "
                        "(Xvfb, openbox, %d rounds)\n",
                        rounds);
            report("X11HotkeyService + Qt re-show", ours);
            report("reference: bare xcb window", reference);
            std::printf("ratio of medians: %.2f\n", median(ours) / median(reference));
        }
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Its own Xvfb and openbox (with a private bus), which the window runs in.
    E2E::XSession::Options options;
    options.windowManager = true;
    options.screen = QStringLiteral("1024x768x24");
    return E2E::runInSession(argc, argv, options, bench);
}
