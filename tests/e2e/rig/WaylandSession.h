#pragma once

#include "XSession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <utility>

#include <functional>
#include <memory>

namespace E2E {

// A private Wayland desktop for one test: a headless sway (software rendering,
// no input devices of the machine), a private D-Bus session bus and a
// temporary HOME with its own XDG folders. sway refuses to run as root: a test
// run as root starts it as the unprivileged user tavolin-e2e (scripts/setup.sh
// creates it), with a runtime folder that user owns. Programs under test run as
// the test's own user and reach the compositor by the socket's full path.
// Everything is stopped by process id when the session goes.
class WaylandSession
{
public:
    struct Options
    {
        // Lines added to sway's configuration.
        QString config;
        // The layouts of the session's keyboard, e.g. "us,ru".
        QString layouts = QStringLiteral("us");
        // Files beside sway's configuration (where its relative includes
        // start): each a path under that folder and its text.
        QList<std::pair<QString, QByteArray>> files;
    };

    WaylandSession();
    explicit WaylandSession(const Options &options);
    ~WaylandSession();
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    QString home() const;
    QString configHome() const;
    QString runtimeDir() const; // the programs' own, not sway's
    QString waylandSocket() const { return m_waylandSocket; }
    QString swaySocket() const { return m_swaySocket; }
    QString busAddress() const { return m_busAddress; }
    // sway's configuration file, which `swaymsg reload` reads again.
    QString configPath() const;

    // WAYLAND_DISPLAY (the socket's path), SWAYSOCK, XDG_SESSION_TYPE=wayland,
    // the private bus, HOME and the XDG folders; no DISPLAY, no QT_QPA_PLATFORM.
    QProcessEnvironment env() const;

    RunResult run(const QString &program, const QStringList &args, int timeoutMs = 10000) const;
    // swaymsg -t <type> [payload] and its JSON answer (null on failure).
    QJsonValue swaymsg(const QString &type, const QString &payload = {}) const;
    bool command(const QString &command) const; // swaymsg <command>, all succeeded

    // The views (windows) of the tree, each a JSON node of get_tree.
    QJsonArray views() const;
    // The view of the process, null when it has none.
    QJsonObject viewOf(qint64 pid) const;
    // The focused view, null when none is.
    QJsonObject focusedView() const;

    // Keys of the session's keyboard, which stays on the seat all along (as a
    // real one does) and types in whatever layout sway has it in: the keys of
    // unshifted characters of the first layout, or one key by keysym name with
    // modifiers ("ctrl", "alt", "shift", "logo") held around it (which puts the
    // keyboard back in its first layout).
    bool typeText(const QString &text);
    bool key(const QString &keysym, const QStringList &modifiers = {});
    // The session's keyboard gets a keymap of other layouts ("de,us,ru"), as
    // when the user changes the list.
    bool setLayouts(const QString &layouts);
    // A key through wtype: a keyboard of its own for the moment, with a keymap
    // of just the keys it types, as virtual keyboards have.
    bool wtypeKey(const QString &keysym, const QStringList &modifiers = {}) const;

    // The output as shown (grim), or a part of it.
    QImage grab(const QRect &area = {}) const;

    // Waits, woken by sway's window, input and binding events, until pred() holds.
    bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 10000);
    // sway's events seen so far by the waits, one JSON object a line.
    QByteArray eventLog() const { return m_eventLog; }

    QProcess *startBackground(const QString &program, const QStringList &args,
                              const QProcessEnvironment &env);

private:
    bool startSway(const Options &options);
    bool startKeyboard(const QString &layouts);
    bool keyboardCommand(const QByteArray &line);
    bool fail(const QString &what);

    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_ready = false;
    QString m_error;
    QString m_waylandSocket;
    QString m_swaySocket;
    QString m_busAddress;
    QProcess m_sway;
    QProcess m_bus;
    QProcess m_keyboard;
    QProcess m_events; // swaymsg subscribed to events: the waits' wake-up
    QByteArray m_eventLog;
    std::list<std::unique_ptr<QProcess>> m_background;
};

} // namespace E2E
