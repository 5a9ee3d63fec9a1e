#include "DesktopSession.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace E2E {

namespace {

constexpr char DesktopUser[] = "tavolin-e2e";
const QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A session bus that anyone on the machine may join (the test runs as root,
// the desktop as its user), activating the machine's services as a desktop's
// bus does; the system bus stands in for the machine's and activates nothing.
QByteArray busConfig(const QString &type, const QString &socket, bool activates)
{
    QByteArray config =
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>@TYPE@</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  @SERVICES@
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    config.replace("@TYPE@", type.toUtf8());
    config.replace("@SOCKET@", socket.toUtf8());
    config.replace("@SERVICES@", activates ? "<standard_session_servicedirs/>" : "");
    return config;
}

// The test's own GNOME Shell extension: it turns on the shell's unsafe mode,
// so that org.gnome.Shell.Eval answers, closes the overview the shell starts
// in, and notes when each window takes the focus.
constexpr char ExtensionUuid[] = "tavolin-test@tavolin";
constexpr char ExtensionMetadata[] =
    R"({"uuid": "tavolin-test@tavolin", "name": "Tavolin test", "description": "Tavolin's e2e rig", "shell-version": ["43"]})";
constexpr char ExtensionScript[] = R"(const Main = imports.ui.main;
const GLib = imports.gi.GLib;
let focusHandler = 0;
function init() {}
function enable() {
    global.context.unsafe_mode = true;
    global.tavolinFocusLog = [];
    focusHandler = global.display.connect('notify::focus-window', () => {
        const w = global.display.focus_window;
        if (w)
            global.tavolinFocusLog.push({title: w.get_title(), pid: w.get_pid(),
                                         ns: GLib.get_monotonic_time() * 1000});
    });
    const closeOverview = () => Main.overview.hide();
    if (Main.layoutManager._startingUp)
        Main.layoutManager.connect('startup-complete', closeOverview);
    else
        closeOverview();
}
function disable() {
    global.display.disconnect(focusHandler);
}
)";

// The windows as the scripts of both compositors see them.
constexpr char GnomeWindows[] =
    "global.get_window_actors().map(a => a.meta_window).map(w => ({title: w.get_title(), "
    "pid: w.get_pid(), minimized: w.minimized, focused: w.has_focus(), "
    "wayland: w.get_client_type() === 0, id: w.get_stable_sequence(), ut: w.get_user_time()}))";

QString findWindowScript(qint64 pid, const QString &title)
{
    QString match = QStringLiteral("w.get_pid() === %1").arg(pid);
    if (!title.isEmpty())
        match += QStringLiteral(" && w.get_title() === %1")
                     .arg(QString::fromUtf8(
                              QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact))
                              .mid(1)
                              .chopped(1));
    return QStringLiteral("global.get_window_actors().map(a => a.meta_window).find(w => %1)")
        .arg(match);
}

bool makeDir(const QString &path, QFile::Permissions mode)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, mode);
}

void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            chownTree(entry.filePath(), uid, gid);
        else
            ::lchown(QFile::encodeName(entry.filePath()).constData(), uid, gid);
    }
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

} // namespace

DesktopSession::DesktopSession(const Options &options) : m_options(options)
{
    m_uid = ::geteuid();
    m_gid = ::getegid();
    if (m_uid == 0) {
        const passwd *user = ::getpwnam(DesktopUser);
        if (!user) {
            fail(QStringLiteral("a desktop is not run as root and there is no user %1 to run "
                                "it as (scripts/setup.sh creates it)")
                     .arg(QLatin1String(DesktopUser)));
            return;
        }
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    static int sessions = 0;
    m_connectionName = QStringLiteral("tavolin-e2e-desktop-%1").arg(++sessions);
    if (!prepareFolders() || !startBuses())
        return;
    if (isGnome() ? !startGnome() : !startKWin())
        return;
    if (m_options.desktop == Desktop::Plasma && !startPlasmaParts())
        return;
    if (!startKeyboard())
        return;
    m_ready = true;
}

DesktopSession::~DesktopSession()
{
    for (auto it = m_background.rbegin(); it != m_background.rend(); ++it)
        XSession::stop(**it);
    XSession::stop(m_keyboard);
    QDBusConnection::disconnectFromBus(m_connectionName);
    XSession::stop(m_compositor, 5000);
    XSession::stop(m_bus);
    XSession::stop(m_systemBus);
    // What the desktop's user made in the folder goes with it.
    if (m_dir && ::geteuid() == 0)
        chownTree(m_dir->path(), 0, 0);
}

bool DesktopSession::fail(const QString &what)
{
    m_error = what;
    m_ready = false;
    return false;
}

bool DesktopSession::isGnome() const
{
    return m_options.desktop == Desktop::Gnome || m_options.desktop == Desktop::GnomeWithTray;
}

QString DesktopSession::userDir() const
{
    return m_dir->path() + QStringLiteral("/user");
}
QString DesktopSession::home() const
{
    return userDir() + QStringLiteral("/home");
}
QString DesktopSession::configHome() const
{
    return home() + QStringLiteral("/.config");
}

QString DesktopSession::makeUserFolder(const QString &name) const
{
    const QString path = home() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    giveToUser(path);
    return path;
}

void DesktopSession::giveToUser(const QString &path) const
{
    if (::geteuid() == 0)
        chownTree(path, m_uid, m_gid);
}

bool DesktopSession::prepareFolders()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/tavolin-e2e-desk-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    QFile::setPermissions(m_dir->path(), privateDir | QFile::ExeGroup | QFile::ExeOther);
    const QString run = userDir() + QStringLiteral("/run");
    if (!makeDir(userDir(), privateDir) || !makeDir(run, privateDir) ||
        !makeDir(home(), privateDir) || !makeDir(configHome(), privateDir) ||
        !makeDir(home() + QStringLiteral("/.local/share"), privateDir) ||
        !makeDir(home() + QStringLiteral("/.cache"), privateDir) ||
        !makeDir(userDir() + QStringLiteral("/portals"), privateDir))
        return fail(QStringLiteral("cannot create the session's folders"));
    // The desktop's own portal backends only, as where one desktop is installed.
    const QStringList portals =
        isGnome() ? QStringList{QStringLiteral("gnome.portal"), QStringLiteral("gtk.portal")}
                  : QStringList{QStringLiteral("kde.portal")};
    for (const QString &portal : portals)
        QFile::copy(QStringLiteral("/usr/share/xdg-desktop-portal/portals/") + portal,
                    userDir() + QStringLiteral("/portals/") + portal);

    if (isGnome()) {
        const QString extension = home() + QStringLiteral("/.local/share/gnome-shell/extensions/") +
                                  QLatin1String(ExtensionUuid);
        QStringList enabled{QStringLiteral("'%1'").arg(QLatin1String(ExtensionUuid))};
        if (m_options.desktop == Desktop::GnomeWithTray)
            enabled << QStringLiteral("'ubuntu-appindicators@ubuntu.com'");
        // GSettings in a key file: no dconf service is needed to read them.
        if (!writeFile(extension + QStringLiteral("/metadata.json"), ExtensionMetadata) ||
            !writeFile(extension + QStringLiteral("/extension.js"), ExtensionScript) ||
            !writeFile(configHome() + QStringLiteral("/glib-2.0/settings/keyfile"),
                       "[org/gnome/shell]\nenabled-extensions=[" + enabled.join(u',').toUtf8() +
                           "]\ndisable-user-extensions=false\n"
                           "welcome-dialog-last-shown-version='999'\n"
                           "[org/gnome/desktop/interface]\nenable-animations=false\n"))
            return fail(QStringLiteral("cannot write the shell's extension"));
    } else {
        QByteArray kxkbrc = "[Layout]\nUse=false\n";
        if (!m_options.layouts.isEmpty())
            kxkbrc = "[Layout]\nUse=true\nLayoutList=" + m_options.layouts.toUtf8() +
                     "\nResetOldOptions=false\n";
        // Shortcuts shown as KDE's own tests would: no animations, no dialogs.
        if (!writeFile(configHome() + QStringLiteral("/kxkbrc"), kxkbrc) ||
            !writeFile(
                configHome() + QStringLiteral("/kwinrc"),
                "[Compositing]\nAnimationSpeed=0\n[Plugins]\nkwin4_effect_fadeEnabled=false\n"
                "[Wayland]\nVirtualKeyboardEnabled=false\n"))
            return fail(QStringLiteral("cannot write KWin's settings"));
    }
    giveToUser(userDir());
    m_waylandSocket = isGnome() ? QStringLiteral("wayland-0") : QStringLiteral("wayland-tavolin");
    return true;
}

QProcessEnvironment DesktopSession::env() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("USER"), QLatin1String(DesktopUser));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), userDir() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"),
               isGnome() ? QStringLiteral("GNOME") : QStringLiteral("KDE"));
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), userDir() + QStringLiteral("/portals"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    if (!m_systemBusAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBusAddress);
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    if (!isGnome())
        env.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    return env;
}

void DesktopSession::runAsUser(QProcess &process) const
{
    const pid_t parent = ::getpid();
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const bool drop = uid != ::geteuid();
    process.setChildProcessModifier([parent, uid, gid, drop] {
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // After the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

bool DesktopSession::startBuses()
{
    const QString sessionSocket = userDir() + QStringLiteral("/run/bus");
    const QString systemSocket = userDir() + QStringLiteral("/system-bus");
    struct Bus
    {
        QProcess &process;
        QString type;
        QString socket;
        bool activates;
        QString *address;
    };
    std::vector<Bus> buses{{m_bus, QStringLiteral("session"), sessionSocket, true, &m_busAddress}};
    if (isGnome())
        buses.push_back(
            {m_systemBus, QStringLiteral("system"), systemSocket, false, &m_systemBusAddress});
    for (const Bus &bus : buses) {
        const QString configPath =
            userDir() + QLatin1Char('/') + bus.type + QStringLiteral(".conf");
        if (!writeFile(configPath, busConfig(bus.type, bus.socket, bus.activates)))
            return fail(QStringLiteral("cannot write the bus configuration"));
        *bus.address = QStringLiteral("unix:path=") + bus.socket;
    }
    // The buses know the whole environment before anything is activated.
    for (const Bus &bus : buses) {
        bus.process.setProcessEnvironment(env());
        runAsUser(bus.process);
        bus.process.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--config-file=") + userDir() + QLatin1Char('/') +
                               bus.type + QStringLiteral(".conf"),
                           QStringLiteral("--print-address")});
        if (!bus.process.waitForStarted(5000))
            return fail(QStringLiteral("cannot start dbus-daemon"));
        QByteArray printed;
        QDeadlineTimer deadline(10000);
        while (!printed.contains('\n') && !deadline.hasExpired() &&
               bus.process.state() == QProcess::Running) {
            bus.process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
            printed += bus.process.readAllStandardOutput();
        }
        if (printed.trimmed().isEmpty())
            return fail(QStringLiteral("dbus-daemon gave no address: ") +
                        QString::fromLocal8Bit(bus.process.readAllStandardError()));
    }
    if (!bus().isConnected())
        return fail(QStringLiteral("cannot join the desktop's bus"));
    return true;
}

QDBusConnection DesktopSession::bus() const
{
    QDBusConnection connection(m_connectionName);
    if (connection.isConnected())
        return connection;
    return QDBusConnection::connectToBus(m_busAddress, m_connectionName);
}

bool DesktopSession::startGnome()
{
    m_compositor.setProcessEnvironment(env());
    m_compositor.setWorkingDirectory(home());
    runAsUser(m_compositor);
    m_compositor.start(QStringLiteral("gnome-shell"),
                       {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                        QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                        QStringLiteral("1280x800")});
    if (!m_compositor.waitForStarted(5000))
        return fail(QStringLiteral("cannot start gnome-shell: ") + m_compositor.errorString());
    // Ready once the start is over, the overview closed and Eval answers.
    const bool up = waitUntil(
        [this] {
            return m_compositor.state() == QProcess::Running &&
                   evaluate(QStringLiteral("!Main.layoutManager._startingUp && "
                                           "!Main.overview.visible && "
                                           "global.tavolinFocusLog !== undefined"))
                       .toBool();
        },
        60000);
    if (!up)
        return fail(QStringLiteral("gnome-shell did not start: ") +
                    QString::fromLocal8Bit(log().right(3000)));
    return true;
}

bool DesktopSession::startKWin()
{
    return fail(QStringLiteral("KWin is not in the rig yet"));
}

bool DesktopSession::startPlasmaParts()
{
    return true;
}

bool DesktopSession::startKeyboard()
{
    if (!isGnome())
        return true;
    // One remote-input session for the whole test: a headless seat has no
    // keyboard otherwise, and one that goes takes the focus with it.
    QDBusMessage create = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
        QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession"));
    const QDBusReply<QDBusObjectPath> session = bus().call(create, QDBus::Block, 10000);
    if (!session.isValid())
        return fail(QStringLiteral("mutter gave no remote-desktop session: ") +
                    session.error().message());
    m_remoteSession = session.value().path();
    QDBusMessage start = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_remoteSession,
        QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Start"));
    const QDBusMessage started = bus().call(start, QDBus::Block, 10000);
    if (started.type() == QDBusMessage::ErrorMessage)
        return fail(QStringLiteral("mutter's remote-desktop session did not start: ") +
                    started.errorMessage());
    // The first key of a new session is lost.
    return key(QStringLiteral("Shift_L"));
}

QJsonValue DesktopSession::evaluate(const QString &script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    call << script;
    const QDBusMessage reply = bus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2 ||
        !reply.arguments().at(0).toBool())
        return {};
    // The answer is the result as JSON; a bare value is wrapped to be read.
    const QByteArray json = "[" + reply.arguments().at(1).toString().toUtf8() + "]";
    return QJsonDocument::fromJson(json).array().at(0);
}

QJsonArray DesktopSession::windows()
{
    if (isGnome())
        return evaluate(QLatin1String(GnomeWindows)).toArray();
    return {};
}

QJsonObject DesktopSession::windowOf(qint64 pid, const QString &title)
{
    const QJsonArray all = windows();
    for (const QJsonValue &v : all) {
        const QJsonObject w = v.toObject();
        if (w.value(QLatin1String("pid")).toInteger() == pid &&
            (title.isEmpty() || w.value(QLatin1String("title")).toString() == title))
            return w;
    }
    return {};
}

bool DesktopSession::isFocused(qint64 pid, const QString &title)
{
    const QJsonObject w = windowOf(pid, title);
    return w.value(QLatin1String("focused")).toBool() &&
           !w.value(QLatin1String("minimized")).toBool();
}

bool DesktopSession::minimize(qint64 pid, const QString &title)
{
    if (isGnome())
        return evaluate(QStringLiteral("(() => { const w = %1; if (!w) return false; "
                                       "w.minimize(); return true; })()")
                            .arg(findWindowScript(pid, title)))
            .toBool();
    return false;
}

bool DesktopSession::activateFromWindowList(qint64 pid, const QString &title)
{
    // What the overview, the dash and Alt+Tab do with the window picked.
    if (isGnome())
        return evaluate(QStringLiteral("(() => { const w = %1; if (!w) return false; "
                                       "Main.activateWindow(w); return true; })()")
                            .arg(findWindowScript(pid, title)))
            .toBool();
    return false;
}

QJsonArray DesktopSession::focusLog()
{
    if (isGnome())
        return evaluate(QStringLiteral("global.tavolinFocusLog")).toArray();
    return {};
}

bool DesktopSession::key(const QString &keysym, const QStringList &modifiers)
{
    static const QHash<QString, QString> modifierKeys{
        {QStringLiteral("ctrl"), QStringLiteral("Control_L")},
        {QStringLiteral("alt"), QStringLiteral("Alt_L")},
        {QStringLiteral("shift"), QStringLiteral("Shift_L")},
        {QStringLiteral("logo"), QStringLiteral("Super_L")}};
    QList<xkb_keysym_t> held;
    for (const QString &m : modifiers)
        held.append(
            xkb_keysym_from_name(qPrintable(modifierKeys.value(m, m)), XKB_KEYSYM_NO_FLAGS));
    const xkb_keysym_t sym = xkb_keysym_from_name(qPrintable(keysym), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol || held.contains(XKB_KEY_NoSymbol))
        return false;
    auto send = [this](xkb_keysym_t s, bool pressed) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_remoteSession,
            QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
            QStringLiteral("NotifyKeyboardKeysym"));
        call << uint(s) << pressed;
        return bus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    bool ok = true;
    for (xkb_keysym_t m : held)
        ok = send(m, true) && ok;
    ok = send(sym, true) && ok;
    ok = send(sym, false) && ok;
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        ok = send(*it, false) && ok;
    return ok;
}

bool DesktopSession::typeText(const QString &text)
{
    for (const QChar c : text) {
        const xkb_keysym_t sym = xkb_utf32_to_keysym(c.unicode());
        char name[64];
        if (sym == XKB_KEY_NoSymbol || xkb_keysym_get_name(sym, name, sizeof name) <= 0 ||
            !key(QString::fromLatin1(name)))
            return false;
    }
    return true;
}

bool DesktopSession::waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

RunResult DesktopSession::run(const QString &program, const QStringList &args, int timeoutMs) const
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
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcess *DesktopSession::startBackground(const QString &program, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env());
    process->setWorkingDirectory(home());
    runAsUser(*process);
    process->start(program, args);
    process->waitForStarted(5000);
    m_background.push_back(std::move(process));
    return m_background.back().get();
}

QByteArray DesktopSession::log()
{
    m_log += m_compositor.readAllStandardError();
    m_log += m_compositor.readAllStandardOutput();
    return m_log;
}

} // namespace E2E
