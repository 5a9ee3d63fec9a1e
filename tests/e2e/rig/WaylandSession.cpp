/*
 * Builds a private sway desktop and drives it from a test. The constructor brings up the folders,
 * the D-Bus bus, sway, the keyboard helper and an event subscription in that order, because env()
 * hands each later program the bus address and sockets found before it. Queries and commands run
 * short-lived tools such as swaymsg and grim, while key presses go as text lines to the keyboard
 * helper that stays alive. A failed step records its message and leaves the session not ready.
 */
#include "WaylandSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace E2E {

namespace {

// Looked up only when the test itself runs as root.
constexpr char SwayUser[] = "tavolin-e2e";

// The mode is set explicitly, also on a folder that already exists, so the umask does not decide
// it. Parents that mkpath() creates on the way keep their default mode.
bool makeDir(const QString &path, QFile::Permissions mode)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, mode);
}

const QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Every node of the tree that is a view: it has an app_id or a window (X11).
void collectViews(const QJsonObject &node, QJsonArray &out)
{
    // A container that only groups others has no pid, so it is not added, but its children are
    // still visited. Views come out parent before child, tiled before floating.
    if (node.contains(QLatin1String("pid")) &&
        (node.value(QLatin1String("type")) == QLatin1String("con") ||
         node.value(QLatin1String("type")) == QLatin1String("floating_con")))
        out.append(node);
    for (const char *list : {"nodes", "floating_nodes"}) {
        const QJsonArray children = node.value(QLatin1String(list)).toArray();
        for (const QJsonValue &child : children)
            collectViews(child.toObject(), out);
    }
}

} // namespace

WaylandSession::WaylandSession() : WaylandSession(Options{}) {}

// Each failure returns early with m_ready still false, so a test has to check isReady() before
// using the session. The destructor still stops whatever was started.
WaylandSession::WaylandSession(const Options &options)
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/tavolin-e2e-wl-XXXXXX"));
    if (!m_dir->isValid()) {
        fail(QStringLiteral("cannot create a temporary folder"));
        return;
    }
    // sway's own user must reach its folders below this one, and nothing more.
    QFile::setPermissions(m_dir->path(), privateDir | QFile::ExeGroup | QFile::ExeOther);
    if (!makeDir(runtimeDir(), privateDir) || !makeDir(home(), privateDir) ||
        !makeDir(configHome(), privateDir) ||
        !makeDir(home() + QStringLiteral("/.local/share"), privateDir) ||
        !makeDir(home() + QStringLiteral("/.cache"), privateDir)) {
        fail(QStringLiteral("cannot create the session's folders"));
        return;
    }
    QString error;
    if (!XSession::startPrivateBus(m_bus, m_dir->path(), runtimeDir(), &m_busAddress, &error)) {
        fail(error);
        return;
    }
    // sway goes first: the keyboard's environment needs the Wayland socket that startSway() finds.
    if (!startSway(options) || !startKeyboard(options.layouts))
        return;
    m_events.setProcessEnvironment(env());
    XSession::tieToTest(m_events);
    // With -m swaymsg stays subscribed instead of ending after the first event, and -r makes it
    // print raw JSON. waitUntil() sleeps on this output.
    m_events.start(QStringLiteral("swaymsg"),
                   {QStringLiteral("-t"), QStringLiteral("subscribe"), QStringLiteral("-m"),
                    QStringLiteral("[\"window\",\"input\",\"binding\",\"workspace\"]"),
                    QStringLiteral("-r")});
    m_events.waitForStarted(5000);
    m_ready = true;
}

WaylandSession::~WaylandSession()
{
    // Teardown runs against the order of the start: the test's own programs, newest first, then
    // sway's clients, then sway, and the bus last. Clients therefore do not lose their compositor
    // before they are stopped.
    for (auto it = m_background.rbegin(); it != m_background.rend(); ++it)
        XSession::stop(**it);
    XSession::stop(m_events);
    XSession::stop(m_keyboard);
    XSession::stop(m_sway);
    XSession::stop(m_bus);
}

// Returns false so that a step can report and leave in one statement, `return fail(...)`.
bool WaylandSession::fail(const QString &what)
{
    m_error = what;
    m_ready = false;
    return false;
}

QString WaylandSession::home() const
{
    return m_dir->path() + QStringLiteral("/home");
}
QString WaylandSession::configHome() const
{
    return home() + QStringLiteral("/.config");
}
QString WaylandSession::runtimeDir() const
{
    return m_dir->path() + QStringLiteral("/runtime");
}

QString WaylandSession::configPath() const
{
    return m_dir->path() + QStringLiteral("/sway.conf");
}

bool WaylandSession::startSway(const Options &options)
{
    const QString swayRuntime = m_dir->path() + QStringLiteral("/sway-runtime");
    if (!makeDir(swayRuntime, privateDir))
        return fail(QStringLiteral("cannot create sway's runtime folder"));
    // These stay the test's own ids unless it runs as root. Further down, a uid that differs from
    // the effective one is what tells the child to change user.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const passwd *user = ::getpwnam(SwayUser);
        if (!user)
            return fail(QStringLiteral("sway refuses to run as root and there is no user %1 "
                                       "to run it as (scripts/setup.sh creates it)")
                            .arg(QLatin1String(SwayUser)));
        uid = user->pw_uid;
        gid = user->pw_gid;
        // The folder was made with owner-only access, so without the change of owner sway could
        // not create its sockets there.
        if (::chown(QFile::encodeName(swayRuntime).constData(), uid, gid) != 0)
            return fail(QStringLiteral("cannot give sway's runtime folder to its user"));
    }
    // Readable by sway's user, as its folders are.
    const auto writeReadable = [](const QString &path, const QByteArray &text) {
        // The parent folder is made too, since an entry of Options::files may name a path such as
        // "conf.d/keys".
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.close();
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
    };
    const QString configPath = this->configPath();
    // The caller's lines come last, so they can change the output set here. Without Xwayland,
    // programs can reach this desktop only as Wayland clients.
    if (!writeReadable(configPath, "xwayland disable\n"
                                   "output HEADLESS-1 resolution 1280x1024\n" +
                                       options.config.toUtf8() + "\n"))
        return fail(QStringLiteral("cannot write sway's configuration"));
    // Written before sway starts, because its configuration may include them.
    for (const auto &[name, text] : options.files) {
        if (!writeReadable(m_dir->path() + QLatin1Char('/') + name, text))
            return fail(QStringLiteral("cannot write ") + name);
    }

    // Starts empty rather than from the system environment, so no variable of the surrounding
    // desktop except PATH reaches sway. HOME is sway's own folder, since the session's home() is
    // closed to other users.
    QProcessEnvironment swayEnv;
    swayEnv.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    swayEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), swayRuntime);
    swayEnv.insert(QStringLiteral("HOME"), swayRuntime);
    swayEnv.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    swayEnv.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    swayEnv.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    m_sway.setProcessEnvironment(swayEnv);
    m_sway.setWorkingDirectory(swayRuntime);
    m_sway.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken before the fork, so that the child can compare its parent with it.
    const pid_t parent = ::getpid();
    const bool drop = uid != ::geteuid();
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed,
    // hence _exit(). The groups must be dropped before the uid, because a process that is no
    // longer root may not change them.
    m_sway.setChildProcessModifier([parent, uid, gid, drop] {
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // After the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test died before prctl() took effect, no signal would ever come. The child then
        // already has another parent, and leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
    });
    m_sway.start(QStringLiteral("sway"), {QStringLiteral("-c"), configPath});
    if (!m_sway.waitForStarted(5000))
        return fail(QStringLiteral("cannot start sway: ") + m_sway.errorString());
    // Ready once both of its sockets are there and it answers on the IPC one.
    QDeadlineTimer deadline(15000);
    const QDir dir(swayRuntime);
    // Also ends when sway exits, so a bad configuration fails at once instead of after 15 seconds.
    while (!deadline.hasExpired() && m_sway.state() == QProcess::Running) {
        // Sockets are not regular files, and QDir lists them only with the System filter.
        const QStringList ipc = dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        const QStringList wayland = dir.entryList({QStringLiteral("wayland-*")}, QDir::System);
        for (const QString &name : wayland) {
            // A display socket such as wayland-1 has a lock file beside it, wayland-1.lock, which
            // nobody can connect to.
            if (!name.endsWith(QLatin1String(".lock")))
                m_waylandSocket = dir.filePath(name);
        }
        if (!ipc.isEmpty() && !m_waylandSocket.isEmpty()) {
            // Must be set before run(), whose env() passes it on as SWAYSOCK. A socket file can
            // exist before sway answers on it, so only a successful get_version ends the wait.
            m_swaySocket = dir.filePath(ipc.first());
            if (run(QStringLiteral("swaymsg"),
                    {QStringLiteral("-t"), QStringLiteral("get_version")})
                    .ok())
                return true;
        }
        // Serves as the pause between two looks, and returns early if sway ends.
        m_sway.waitForFinished(50);
    }
    // Only the last 2000 bytes of sway's log go into the message, as the cause of a failed start
    // tends to be at its end.
    return fail(QStringLiteral("sway did not start: ") +
                QString::fromLocal8Bit(m_sway.readAllStandardError().right(2000)));
}

// Built anew on each call from the current members, so a copy taken before sway is up has empty
// sockets. The variables of the surrounding desktop are removed first, or a program could connect
// to that one instead.
QProcessEnvironment WaylandSession::env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY",
          "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_ID", "DESKTOP_SESSION",
          "QT_QPA_PLATFORMTHEME", "AT_SPI_BUS_ADDRESS", "SWAYSOCK", "I3SOCK"})
        env.remove(QString::fromLatin1(name));
    // A full path, because sway's runtime folder is not the XDG_RUNTIME_DIR given below, where a
    // bare name would be looked up.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    if (!m_busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

// A program that does not start leaves its reason in `err`. One that runs past the timeout is
// stopped, and what it printed until then is still returned.
RunResult WaylandSession::run(const QString &program, const QStringList &args, int timeoutMs) const
{
    RunResult result;
    QProcess process;
    process.setProcessEnvironment(env());
    XSession::tieToTest(process);
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        result.err = process.errorString().toLocal8Bit();
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        XSession::stop(process, 500);
    // An exit code means nothing after a death by signal, so -1 stands for that.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QJsonValue WaylandSession::swaymsg(const QString &type, const QString &payload) const
{
    QStringList args{QStringLiteral("-r"), QStringLiteral("-t"), type};
    if (!payload.isEmpty())
        args.append(payload);
    const RunResult r = run(QStringLiteral("swaymsg"), args);
    // The exit code is not looked at: a command that sway rejects still answers in JSON, and
    // command() reads the failure from there.
    if (!r.finished)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return {};
}

bool WaylandSession::setLayouts(const QString &layouts)
{
    return keyboardCommand("keymap " + layouts.toUtf8());
}

bool WaylandSession::command(const QString &command) const
{
    // sway answers with one result for each command in the string, so "workspace 2; layout tabbed"
    // gives two, and one failure makes the whole call false. No answer at all counts as failure
    // too.
    const QJsonArray results = swaymsg(QStringLiteral("command"), command).toArray();
    for (const QJsonValue &r : results) {
        if (!r.toObject().value(QLatin1String("success")).toBool())
            return false;
    }
    return !results.isEmpty();
}

QJsonArray WaylandSession::views() const
{
    QJsonArray out;
    collectViews(swaymsg(QStringLiteral("get_tree")).toObject(), out);
    return out;
}

// When the process has several views, the first in tree order is returned.
QJsonObject WaylandSession::viewOf(qint64 pid) const
{
    const QJsonArray all = views();
    for (const QJsonValue &v : all) {
        if (v.toObject().value(QLatin1String("pid")).toInteger() == pid)
            return v.toObject();
    }
    return {};
}

QJsonObject WaylandSession::focusedView() const
{
    const QJsonArray all = views();
    for (const QJsonValue &v : all) {
        if (v.toObject().value(QLatin1String("focused")).toBool())
            return v.toObject();
    }
    return {};
}

bool WaylandSession::startKeyboard(const QString &layouts)
{
    m_keyboard.setProcessEnvironment(env());
    XSession::tieToTest(m_keyboard);
    m_keyboard.start(QStringLiteral(TAVOLIN_VKEYBOARD), {layouts});
    if (!m_keyboard.waitForStarted(5000))
        return fail(QStringLiteral("cannot start the keyboard: ") + m_keyboard.errorString());
    QByteArray said;
    QDeadlineTimer deadline(10000);
    // Output can arrive in pieces, so it is gathered until a whole line is there, the time is up
    // or the helper has ended. The test below then tells success from the other two.
    while (!said.contains('\n') && !deadline.hasExpired() &&
           m_keyboard.state() == QProcess::Running) {
        // Waits at most 200 ms at a time, and less near the end: with 50 ms left it waits 50, so
        // the deadline is kept.
        m_keyboard.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        said += m_keyboard.readAllStandardOutput();
    }
    if (!said.startsWith("ready"))
        return fail(QStringLiteral("the keyboard did not come up: ") + QString::fromUtf8(said));
    return true;
}

// Sends one line and waits for its one-line answer before returning. Commands must not overlap, or
// an answer could be taken for that of the next command.
bool WaylandSession::keyboardCommand(const QByteArray &line)
{
    m_keyboard.write(line + '\n');
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!said.contains('\n') && !deadline.hasExpired() &&
           m_keyboard.state() == QProcess::Running) {
        m_keyboard.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        said += m_keyboard.readAllStandardOutput();
    }
    return said.startsWith("ok");
}

// The text must not contain a newline, which would end the command early and start a second one.
bool WaylandSession::typeText(const QString &text)
{
    return keyboardCommand("type " + text.toUtf8());
}

bool WaylandSession::key(const QString &keysym, const QStringList &modifiers)
{
    QByteArray combination;
    // The modifiers go in front in the given order: "ctrl" and "shift" with "a" become "key
    // ctrl+shift+a".
    for (const QString &m : modifiers)
        combination += m.toUtf8() + '+';
    return keyboardCommand("key " + combination + keysym.toUtf8());
}

bool WaylandSession::wtypeKey(const QString &keysym, const QStringList &modifiers) const
{
    QStringList args;
    // Each modifier is pressed before the key and released after it in reverse order: ctrl and
    // shift with a give "-M ctrl -M shift -k a -m shift -m ctrl". Without the releases, the
    // modifiers would still be down after the key.
    for (const QString &m : modifiers)
        args << QStringLiteral("-M") << m;
    args << QStringLiteral("-k") << keysym;
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        args << QStringLiteral("-m") << *it;
    return run(QStringLiteral("wtype"), args).ok();
}

QImage WaylandSession::grab(const QRect &area) const
{
    const QString file = m_dir->path() + QStringLiteral("/grab.png");
    QStringList args;
    // A default QRect is invalid and stands for the whole output. A rectangle at 10,20 of 300 by
    // 200 becomes "10,20 300x200", the form grim expects.
    if (area.isValid())
        args << QStringLiteral("-g")
             << QStringLiteral("%1,%2 %3x%4")
                    .arg(area.x())
                    .arg(area.y())
                    .arg(area.width())
                    .arg(area.height());
    args << file;
    if (!run(QStringLiteral("grim"), args).ok())
        return {};
    // The constructor loads the pixels into memory, so the file can go right away. A null image
    // tells the caller that the grab failed.
    QImage image(file);
    QFile::remove(file);
    return image;
}

bool WaylandSession::waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so it is tried at least once even with a
    // timeout of 0, and once more after the last wait.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // An event of sway's wakes us at once; the cap covers what sway does
        // not announce (a program's own state).
        m_events.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        // Reading here also empties the buffer, so the next wait sleeps until new events arrive.
        // Events that come while nobody waits are added to the log by a later wait.
        m_eventLog += m_events.readAllStandardOutput();
    }
    return true;
}

// The session keeps ownership and stops the process in its destructor, so the caller must not
// delete the pointer or use it after the session is gone. A failed start is not reported here: the
// caller has to look at the state of the returned process. `env` is used as given, without the
// session's variables being added.
QProcess *WaylandSession::startBackground(const QString &program, const QStringList &args,
                                          const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    XSession::tieToTest(*process);
    process->start(program, args);
    process->waitForStarted(5000);
    m_background.push_back(std::move(process));
    return m_background.back().get();
}

} // namespace E2E
