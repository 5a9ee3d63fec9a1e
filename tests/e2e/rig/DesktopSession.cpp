/*
 * Runs a private Wayland desktop for a test, GNOME Shell or KWin with or without Plasma's panel,
 * in a temporary folder and on buses of its own. The constructor goes step by step through
 * folders, withheld services, buses, compositor, Plasma's parts and keyboard, and stops at the
 * first step that fails, leaving its message in m_error. The processes it starts get their
 * environment from env() and their user from runAsUser(). Questions to the desktop are small
 * scripts: the shell answers them in the D-Bus reply, KWin prints the answer and it is picked out
 * of the compositor's output, which log() gathers. Both ways end in the same JSON fields, so the
 * public methods hide which compositor runs.
 */
#include "DesktopSession.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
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
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace E2E {

namespace {

// The next line a helper says, within the time; what came, if less.
QByteArray readLine(QProcess &process, int timeoutMs)
{
    // Waits in slices of at most 200 ms, so that a helper that ends is noticed before the whole
    // time is over. The read after each wait still collects what a helper said just before it
    // ended. The result may hold more than one line, or part of one, so callers look at its
    // content.
    QByteArray said;
    QDeadlineTimer deadline(timeoutMs);
    while (!said.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        said += process.readAllStandardOutput();
    }
    return said;
}

// The account the desktop runs as when the test is root. env() gives this name as USER in either
// case.
constexpr char DesktopUser[] = "tavolin-e2e";
// Mode 0700, which programs expect of XDG_RUNTIME_DIR.
const QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A session bus that anyone on the machine may join (the test runs as root,
// the desktop as its user), activating the machine's services as a desktop's
// bus does; the system bus stands in for the machine's and activates nothing.
QByteArray busConfig(const QString &type, const QString &socket, bool activates,
                     const QString &services)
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
    // With `activates` false the services placeholder becomes empty, so a call to a name that
    // nobody owns on that bus fails instead of starting a program.
    config.replace("@TYPE@", type.toUtf8());
    config.replace("@SOCKET@", socket.toUtf8());
    // The folder of our own comes first: its services stand in for the
    // machine's of the same name.
    config.replace("@SERVICES@", activates ? "<servicedir>" + services.toUtf8() +
                                                 "</servicedir><standard_session_servicedirs/>"
                                           : QByteArray());
    return config;
}

// The test's own GNOME Shell extension: it turns on the shell's unsafe mode,
// so that org.gnome.Shell.Eval answers, closes the overview the shell starts
// in, and notes when each window takes the focus.
constexpr char ExtensionUuid[] = "tavolin-test@tavolin";
// The uuid must equal ExtensionUuid and the name of the extension's folder, and "shell-version"
// must cover the running shell, or the shell does not load the extension.
constexpr char ExtensionMetadata[] =
    R"({"uuid": "tavolin-test@tavolin", "name": "Tavolin test", "description": "Tavolin's e2e rig", "shell-version": ["43"]})";
// GLib's monotonic time is in microseconds, hence the factor 1000 for `ns`. A focus that goes to
// no window is not noted. If the shell is already up when the extension is enabled,
// "startup-complete" will not come again, so the overview is closed at once. startGnome() takes
// the existence of global.tavolinFocusLog as the sign that enable() has run.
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

// A function body with its own return, as kwinScript() wraps it in a function, where the shell's
// counterpart is a bare expression. The title, pid, minimized, focused and wayland fields must
// keep the names used there, since windowOf() and isFocused() read some of them without knowing
// the compositor. A client without an X window id counts as a Wayland one.
constexpr char KWinWindows[] =
    "return workspace.clientList().filter(function (c) { return c.normalWindow || c.dialog; })"
    ".map(function (c) { return {title: c.caption, pid: c.pid, minimized: c.minimized, "
    "focused: workspace.activeClient === c, wayland: !c.windowId, "
    "resourceClass: '' + c.resourceClass}; });";

// Quotes a text as a JavaScript string literal. A JSON document holds an array or an object, not a
// bare string, so the text goes into an array and the brackets are cut off: the title a"b becomes
// ["a\"b"] and then "a\"b".
QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// An expression for the first matching client, undefined when there is none, which actOnWindow()
// tests for. Pid 42 with the title Tavolin gives the condition c.pid === 42 && c.caption ===
// "Tavolin"; with an empty title the pid alone decides.
QString findClientScript(qint64 pid, const QString &title)
{
    QString match = QStringLiteral("c.pid === %1").arg(pid);
    if (!title.isEmpty())
        match += QStringLiteral(" && c.caption === %1").arg(jsString(title));
    return QStringLiteral("workspace.clientList().filter(function (c) { return %1; })[0]")
        .arg(match);
}

// The shell's counterpart of findClientScript(): find() also yields undefined when no window
// matches.
QString findWindowScript(qint64 pid, const QString &title)
{
    QString match = QStringLiteral("w.get_pid() === %1").arg(pid);
    if (!title.isEmpty())
        match += QStringLiteral(" && w.get_title() === %1").arg(jsString(title));
    return QStringLiteral("global.get_window_actors().map(a => a.meta_window).find(w => %1)")
        .arg(match);
}

// The mode is set after the folder is made, so the umask has no say in it. It applies to the last
// folder of the path; parents that mkpath() creates on the way keep the default mode.
bool makeDir(const QString &path, QFile::Permissions mode)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, mode);
}

// Hands a whole tree to another owner, the folder before its content. A folder whose owner cannot
// be changed is left alone together with what is in it.
void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return;
    // Hidden and System are needed to reach dot folders such as .config, and sockets.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isDir() follows links, so links are sorted out here: one that points outside the tree is
        // neither descended into nor has its target's owner changed, as lchown() works on the link
        // itself.
        if (entry.isDir() && !entry.isSymLink())
            chownTree(entry.filePath(), uid, gid);
        else
            ::lchown(QFile::encodeName(entry.filePath()).constData(), uid, gid);
    }
}

// Creates missing parent folders and replaces an existing file. A short write counts as a failure.
// The file belongs to the test's user, so one that the desktop must own needs giveToUser()
// afterwards.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

} // namespace

// The constructor does not throw: on a failure it returns early, m_ready is not set, and the
// destructor still cleans up what was started.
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
    // Qt keeps its bus connections by name for the whole process. The counter gives each session a
    // name of its own, so a second one does not pick up the connection of the first.
    static int sessions = 0;
    m_connectionName = QStringLiteral("tavolin-e2e-desktop-%1").arg(++sessions);
    // The order matters: prepareFolders() makes m_dir, on which the paths depend, and the withheld
    // services must be in place before the buses that look for them start.
    if (!prepareFolders() || !withholdServices() || !startBuses())
        return;
    if (isGnome() ? !startGnome() : !startKWin())
        return;
    if (m_options.desktop == Desktop::Plasma && !startPlasmaParts())
        return;
    // Comes last because the keyboard needs a running compositor to connect to.
    if (!startKeyboard())
        return;
    m_ready = true;
}

// Takes the session down in the reverse of its start: programs, keyboard, the test's own bus
// connection, compositor, and the buses last because the others talk over them. It also runs after
// a constructor that gave up early; without the desktop's user there is not even an m_dir, hence
// the test for it below.
DesktopSession::~DesktopSession()
{
    for (auto it = m_background.rbegin(); it != m_background.rend(); ++it)
        XSession::stop(**it);
    XSession::stop(m_keyboard);
    QDBusConnection::disconnectFromBus(m_connectionName);
    XSession::stop(m_compositor, 5000);
    XSession::stop(m_bus);
    XSession::stop(m_systemBus);
    // A file system mounted in the runtime folder all the same goes first,
    // then what the desktop's user made in the folder goes with it.
    if (m_dir && ::geteuid() == 0) {
        ::umount2(QFile::encodeName(userDir() + QStringLiteral("/run/doc")).constData(),
                  MNT_DETACH);
        // The folder is deleted when m_dir is destroyed, after this body has ended, so the owner
        // is set back first.
        chownTree(m_dir->path(), 0, 0);
    }
}

// Returns false, so that a step can report and give up in one statement: return fail(...).
bool DesktopSession::fail(const QString &what)
{
    m_error = what;
    m_ready = false;
    return false;
}

// A desktop that is neither of these two takes the KWin branches, Plasma included.
bool DesktopSession::isGnome() const
{
    return m_options.desktop == Desktop::Gnome || m_options.desktop == Desktop::GnomeWithTray;
}

// Needs m_dir, so it may not be called before prepareFolders() has created it. The paths nest:
// <temporary folder>/user, then /home below it, then /.config below that.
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

// Only root can give files away. Without root the desktop runs as the test's own user, who owns
// them already, and nothing is done.
void DesktopSession::giveToUser(const QString &path) const
{
    if (::geteuid() == 0)
        chownTree(path, m_uid, m_gid);
}

// Lays out the folders and settings that must be there before any process of the desktop starts,
// then hands them to the desktop's user.
bool DesktopSession::prepareFolders()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/tavolin-e2e-desk-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    // Makes the mode 0711. The folder stays with the test's user, and the desktop's user has to
    // pass through it to reach user/ without being able to list it.
    QFile::setPermissions(m_dir->path(), privateDir | QFile::ExeGroup | QFile::ExeOther);
    // Parents come before children in this chain, as makeDir() sets the mode of the last folder
    // alone.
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
    // The result of the copy is not looked at: a backend that is not installed leaves no file here
    // and does not stop the session.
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
        // Without layouts from the options KWin is told not to use a configured list; "us,de"
        // instead gives Use=true and LayoutList=us,de.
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
    // Done once everything above is written, as the files were created by the test's user. What is
    // written later needs a handover of its own, as in withholdServices() and kwinScript().
    giveToUser(userDir());
    // The shell is not told a socket name: it takes the first free one, which is wayland-0 in a
    // fresh runtime folder. KWin gets its name on the command line. env() passes the name on, so
    // it is set before the first process starts.
    m_waylandSocket = isGnome() ? QStringLiteral("wayland-0") : QStringLiteral("wayland-tavolin");
    return true;
}

// Starts from an empty environment and takes PATH alone from the test's, so a DISPLAY or a bus
// address of the machine does not reach the desktop. It reflects the members at the time of the
// call: the bus addresses are in it once startBuses() has set them.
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
    // There is a system bus of the session's own on GNOME alone. Elsewhere the variable stays
    // unset and programs use the default address.
    if (!m_systemBusAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBusAddress);
    // Makes GSettings read the key file that prepareFolders() wrote under XDG_CONFIG_HOME.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    if (!isGnome())
        env.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    return env;
}

// Must be called before start(), as the modifier runs in the child between fork and exec. The
// values are copied into locals first, so the child does not touch the session object.
void DesktopSession::runAsUser(QProcess &process) const
{
    const pid_t parent = ::getpid();
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    // False when the test already runs as the desktop's user, who would not be allowed to call
    // setgroups().
    const bool drop = uid != ::geteuid();
    process.setChildProcessModifier([parent, uid, gid, drop] {
        // Groups first, then the group, the user last: after setuid() the process has no right
        // left to change the others. If one of them fails the child ends instead of running the
        // program as root.
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // After the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test died between the fork and the prctl() call, the signal will not come any
        // more, so the child sees that its parent has changed and ends by itself.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Starts the session bus and, for GNOME, a system bus, and joins the session bus. The first loop
// fills in the addresses through the pointers in Bus, and the second starts the daemons, so env()
// names both buses by then.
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
        if (!writeFile(configPath, busConfig(bus.type, bus.socket, bus.activates,
                                             userDir() + QStringLiteral("/services"))))
            return fail(QStringLiteral("cannot write the bus configuration"));
        *bus.address = QStringLiteral("unix:path=") + bus.socket;
    }
    // The buses know the whole environment before anything is activated.
    for (const Bus &bus : buses) {
        bus.process.setProcessEnvironment(env());
        runAsUser(bus.process);
        // With --nofork the daemon stays a direct child, which m_bus and m_systemBus can watch and
        // stop.
        bus.process.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--config-file=") + userDir() + QLatin1Char('/') +
                               bus.type + QStringLiteral(".conf"),
                           QStringLiteral("--print-address")});
        if (!bus.process.waitForStarted(5000))
            return fail(QStringLiteral("cannot start dbus-daemon"));
        // The address itself is known already. That it is printed tells that the daemon listens,
        // so the next step can connect without retrying.
        if (readLine(bus.process, 10000).trimmed().isEmpty())
            return fail(QStringLiteral("dbus-daemon gave no address: ") +
                        QString::fromLocal8Bit(bus.process.readAllStandardError()));
    }
    if (!bus().isConnected())
        return fail(QStringLiteral("cannot join the desktop's bus"));
    return true;
}

bool DesktopSession::withholdServices()
{
    // The document portal mounts a file system of its own in the runtime
    // folder, which would outlive the test: none is started. Nothing of the
    // tests shares documents.
    const QString services = userDir() + QStringLiteral("/services");
    // This folder is searched before the machine's, so this entry wins over the real one.
    // Activating the name runs /bin/false, which ends without taking it, and the caller gets an
    // error.
    if (!writeFile(services + QStringLiteral("/org.freedesktop.portal.Documents.service"),
                   "[D-BUS Service]\nName=org.freedesktop.portal.Documents\nExec=/bin/false\n"))
        return fail(QStringLiteral("cannot write the bus's services"));
    giveToUser(services);
    return true;
}

// The first call connects, later ones find the connection by its name. Keeping to one connection
// matters on GNOME, where Mutter ties the remote-desktop session to the connection that created
// it.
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
    // Headless, the shell has no monitor of its own, so a virtual one is added, of the same size
    // as KWin's below.
    m_compositor.start(QStringLiteral("gnome-shell"),
                       {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                        QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                        QStringLiteral("1280x800")});
    if (!m_compositor.waitForStarted(5000))
        return fail(QStringLiteral("cannot start gnome-shell: ") + m_compositor.errorString());
    // Ready once the start is over, the overview closed and Eval answers.
    const bool up = waitUntil(
        [this] {
            // Eval refuses until the extension has been enabled. evaluate() then gives a null
            // value, which toBool() reads as false, and the wait goes on.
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
    // Debian's binary carries a file capability that a container's bounding
    // set may lack, and then cannot be run: a copy carries none.
    const QString binary = userDir() + QStringLiteral("/kwin_wayland");
    // The copy is made readable and executable for everyone, since the desktop's user, not the
    // user who copies, has to run it.
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), binary) ||
        !QFile::setPermissions(binary, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
        return fail(QStringLiteral("cannot copy kwin_wayland"));
    // The additions go into a copy, so programs started later do not get them.
    QProcessEnvironment kwinEnv = env();
    // The test's keyboard speaks fake input; the scripts' print() goes to
    // KWin's standard error.
    kwinEnv.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    kwinEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kwin_scripting=true"));
    m_compositor.setProcessEnvironment(kwinEnv);
    m_compositor.setWorkingDirectory(home());
    runAsUser(m_compositor);
    m_compositor.start(binary, {QStringLiteral("--virtual"), QStringLiteral("--width"),
                                QStringLiteral("1280"), QStringLiteral("--height"),
                                QStringLiteral("800"), QStringLiteral("--socket"), m_waylandSocket,
                                QStringLiteral("--no-lockscreen")});
    if (!m_compositor.waitForStarted(5000))
        return fail(QStringLiteral("cannot start kwin_wayland: ") + m_compositor.errorString());
    // The socket shows that Wayland clients can connect, the bus name that KWin can be called.
    // Both are waited for because they appear independently.
    const QString socket = userDir() + QStringLiteral("/run/") + m_waylandSocket;
    const bool up = waitUntil(
        [&] {
            return m_compositor.state() == QProcess::Running && QFile::exists(socket) &&
                   bus().interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"));
        },
        60000);
    if (!up)
        return fail(QStringLiteral("kwin_wayland did not start: ") +
                    QString::fromLocal8Bit(log().right(3000)));
    // KWin takes its name before its scripting is there.
    const bool scripting = waitUntil(
        [&] {
            QDBusMessage loaded = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
            // No script has this name, and the answer does not matter: a reply instead of an error
            // shows that the scripting object exists.
            loaded << QStringLiteral("tavolin-e2e-none");
            return bus().call(loaded, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        },
        30000);
    if (!scripting)
        return fail(QStringLiteral("KWin offers no scripting"));
    // Notes each activation, for the focus log.
    const QJsonValue started = kwinScript(QStringLiteral(
        "workspace.clientActivated.connect(function (c) { if (c) print('TAVOLIN-E2E-FOCUS ' + "
        "JSON.stringify({title: c.caption, pid: c.pid, ms: Date.now()})); }); return true;"));
    // The script's true has to come back through KWin's output, so this also proves the way that
    // later kwinScript() calls depend on.
    if (!started.toBool())
        return fail(QStringLiteral("KWin runs no script: ") +
                    QString::fromLocal8Bit(log().right(2000)));
    return true;
}

// Starts kded5 and plasmashell and waits until the tray's watcher and the panel both own their bus
// names. The request to load the watcher is repeated at each round until its name appears, as an
// early one may find kded5 not ready for it.
bool DesktopSession::startPlasmaParts()
{
    // kded5 is the tray's watcher, plasmashell the panel with the tray and
    // the task manager.
    QProcess *kded = startBackground(QStringLiteral("kded5"), {});
    QProcess *shell =
        startBackground(QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")});
    // With no session manager to start its later phases, kded loads the
    // tray's watcher when asked.
    const bool up = waitUntil(
        [&] {
            QDBusConnectionInterface *names = bus().interface();
            if (names->isServiceRegistered(QStringLiteral("org.kde.kded5")) &&
                !names->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
                QDBusMessage load = QDBusMessage::createMethodCall(
                    QStringLiteral("org.kde.kded5"), QStringLiteral("/kded"),
                    QStringLiteral("org.kde.kded5"), QStringLiteral("loadModule"));
                load << QStringLiteral("statusnotifierwatcher");
                bus().call(load, QDBus::Block, 5000);
            }
            return names->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
                   names->isServiceRegistered(QStringLiteral("org.kde.plasmashell"));
        },
        20000);
    // The message lists the names on the bus, which shows which of the two parts is missing.
    if (!up)
        return fail(QStringLiteral("kded5 and plasmashell did not start (the bus has ") +
                    bus()
                        .interface()
                        ->registeredServiceNames()
                        .value()
                        .filter(QStringLiteral("org."))
                        .join(u' ') +
                    QStringLiteral("): ") +
                    QString::fromLocal8Bit(kded->readAllStandardError().right(1500) + "\n---\n" +
                                           shell->readAllStandardError().right(1500)));
    return true;
}

// Runs `body` as a function in KWin and returns what it returns. KWin's loadScript gives no result
// back, so the wrapper prints a marker and the result as JSON, and the answer is searched for in
// log(). Null comes back if the script cannot be loaded or prints nothing within 10 seconds.
QJsonValue DesktopSession::kwinScript(const QString &body)
{
    static int scripts = 0;
    const QString name = QStringLiteral("tavolin-e2e-%1").arg(++scripts);
    // The number tells this answer from older ones, which stay in the log. The space at the end
    // keeps "tavolin-e2e-1" from matching the line of "tavolin-e2e-12".
    const QString marker = QStringLiteral("TAVOLIN-E2E-RESULT ") + name + QLatin1Char(' ');
    const QString path = userDir() + QLatin1Char('/') + name + QStringLiteral(".js");
    // Marker and body go into a single arg() call, so a % sequence in the body, from a window
    // title for example, is not taken for a placeholder.
    if (!writeFile(path, QStringLiteral("print('%1' + JSON.stringify((function () { %2 })()));\n")
                             .arg(marker, body)
                             .toUtf8()))
        return {};
    // KWin reads the file as the desktop's user.
    giveToUser(path);
    const QString kwin = QStringLiteral("org.kde.KWin");
    QDBusMessage load = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("loadScript"));
    load << path << name;
    const QDBusReply<int> id = bus().call(load, QDBus::Block, 5000);
    if (!id.isValid() || id.value() < 0)
        return {};
    // Runs the scripts loaded and not yet running: this one.
    QDBusMessage run = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                      QStringLiteral("org.kde.kwin.Scripting"),
                                                      QStringLiteral("start"));
    bus().call(run, QDBus::Block, 5000);
    QJsonValue result;
    waitUntil(
        [&] {
            const QByteArray all = log();
            const qsizetype at = all.lastIndexOf(marker.toUtf8());
            if (at < 0)
                return false;
            // marker.size() counts characters of a QString but is used as a number of bytes, which
            // agrees because the marker is plain ASCII.
            const qsizetype start = at + marker.size();
            // Without the newline the line may have arrived in part, so it is looked at again at
            // the next round.
            const qsizetype end = all.indexOf('\n', start);
            if (end < 0)
                return false;
            // The brackets let a bare value such as true be parsed: [true] is an array whose first
            // element is the answer. A result that is not JSON gives an undefined value.
            const QByteArray json = "[" + all.mid(start, end - start) + "]";
            result = QJsonDocument::fromJson(json).array().at(0);
            return true;
        },
        10000);
    QDBusMessage unload = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                         QStringLiteral("org.kde.kwin.Scripting"),
                                                         QStringLiteral("unloadScript"));
    unload << name;
    // The focus log's script stays for the whole session.
    if (scripts > 1)
        bus().call(unload, QDBus::Block, 5000);
    QFile::remove(path);
    return result;
}

// Under KWin a helper process types: it says "ready" once, then answers each key line with "ok".
// On GNOME, Mutter's remote-desktop interface does it, and m_remoteSession keeps the object path
// that key() sends to.
bool DesktopSession::startKeyboard()
{
    if (!isGnome()) {
        m_keyboard.setProcessEnvironment(env());
        runAsUser(m_keyboard);
        m_keyboard.start(QStringLiteral(TAVOLIN_KWINKEYS), {});
        if (!m_keyboard.waitForStarted(5000))
            return fail(QStringLiteral("cannot start the keyboard: ") + m_keyboard.errorString());
        const QByteArray said = readLine(m_keyboard, 10000);
        if (!said.startsWith("ready"))
            return fail(QStringLiteral("the keyboard did not come up: ") + QString::fromUtf8(said));
        return true;
    }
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
    // A created session takes no input until it is started.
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

// Eval replies with a success flag and a text. A failed call, a short reply and a script that
// threw all give a null value, so callers that convert it see false or an empty array.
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

// An empty array can mean no windows or a failed query; the two are not told apart, so tests wait
// for a window rather than trust one look.
QJsonArray DesktopSession::windows()
{
    if (isGnome())
        return evaluate(QLatin1String(GnomeWindows)).toArray();
    return kwinScript(QLatin1String(KWinWindows)).toArray();
}

// The first window that matches, or an empty object, in which later lookups read as false, 0 or an
// empty text.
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

// A window that is missing, or focused but minimized, counts as not focused.
bool DesktopSession::isFocused(qint64 pid, const QString &title)
{
    const QJsonObject w = windowOf(pid, title);
    return w.value(QLatin1String("focused")).toBool() &&
           !w.value(QLatin1String("minimized")).toBool();
}

// True means that the window was found and the statement ran, not that the compositor has finished
// the change. Both texts are put in by one arg() call, so a title with %2 in it stays as it is.
bool DesktopSession::actOnWindow(qint64 pid, const QString &title, const QString &gnome,
                                 const QString &kwin)
{
    // The statement acts on the window, `w` for the shell, `c` for KWin.
    if (isGnome())
        return evaluate(QStringLiteral("(() => { const w = %1; if (!w) return false; %2; "
                                       "return true; })()")
                            .arg(findWindowScript(pid, title), gnome))
            .toBool();
    return kwinScript(QStringLiteral("var c = %1; if (!c) return false; %2; return true;")
                          .arg(findClientScript(pid, title), kwin))
        .toBool();
}

bool DesktopSession::minimize(qint64 pid, const QString &title)
{
    return actOnWindow(pid, title, QStringLiteral("w.minimize()"),
                       QStringLiteral("c.minimized = true"));
}

bool DesktopSession::activateFromWindowList(qint64 pid, const QString &title)
{
    // What the overview, the dash and Alt+Tab do with the window picked; what
    // the task manager does with the entry clicked.
    return actOnWindow(pid, title, QStringLiteral("Main.activateWindow(w)"),
                       QStringLiteral("workspace.activeClient = c"));
}

// Activations in the order they happened, as {title, pid, ns}, with ns on CLOCK_MONOTONIC under
// both compositors, so a test can compare them with its own readings of that clock.
QJsonArray DesktopSession::focusLog()
{
    if (isGnome())
        return evaluate(QStringLiteral("global.tavolinFocusLog")).toArray();
    // KWin's scripts know the wall clock only: put its times on the
    // monotonic one.
    timespec wall;
    timespec mono;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // What to subtract from a wall time to get a monotonic one. With the wall clock at 1000.5 s
    // and the monotonic at 20.2 s it is 980.3 s; an activation at ms = 1000400 then falls at 20.1
    // s. This holds as long as the wall clock is not set during the session.
    const qint64 offset = (qint64(wall.tv_sec) - qint64(mono.tv_sec)) * 1000000000 +
                          (qint64(wall.tv_nsec) - qint64(mono.tv_nsec));
    QJsonArray out;
    const QList<QByteArray> lines = log().split('\n');
    const QByteArray marker = "TAVOLIN-E2E-FOCUS ";
    for (const QByteArray &line : lines) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        QJsonObject entry = QJsonDocument::fromJson(line.mid(at + marker.size())).object();
        const double ms = entry.take(QLatin1String("ms")).toDouble();
        // Around 1e18 a double is exact to some hundred nanoseconds, far finer than the
        // millisecond that Date.now() gives.
        entry.insert(QLatin1String("ns"), double(qint64(ms * 1e6) - offset));
        out.append(entry);
    }
    return out;
}

// Presses the modifiers, taps the key and releases the modifiers in reverse order. A modifier is
// one of the four short names or a keysym name, as value(m, m) passes unknown ones through. True
// means that each event was accepted.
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
    // Checked before anything is sent, so an unknown name leaves no modifier held down.
    if (sym == XKB_KEY_NoSymbol || held.contains(XKB_KEY_NoSymbol))
        return false;
    if (!isGnome())
        return kwinKey(sym, held);
    auto send = [this](xkb_keysym_t s, bool pressed) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_remoteSession,
            QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
            QStringLiteral("NotifyKeyboardKeysym"));
        // The uint gives the argument the D-Bus type that the method expects.
        call << uint(s) << pressed;
        return bus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    bool ok = true;
    // send() stands before && so that it runs even after an earlier failure. The other way round,
    // one failed press would skip the releases and leave keys down for the rest of the session.
    for (xkb_keysym_t m : held)
        ok = send(m, true) && ok;
    ok = send(sym, true) && ok;
    ok = send(sym, false) && ok;
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        ok = send(*it, false) && ok;
    return ok;
}

// The helper takes key codes, not keysyms, so the keysym is looked up in a keymap first. A
// character that a US keyboard does not have gives false.
bool DesktopSession::kwinKey(uint keysym, const QList<uint> &modifiers)
{
    // The key of the keysym in a US keymap, as KWin's keymap of the first
    // layout has it; the shifted level gets Shift.
    static xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Built once and kept until the process ends, since compiling a keymap is slow next to a key
    // press.
    static xkb_keymap *keymap = [] {
        const xkb_rule_names names{nullptr, nullptr, "us", nullptr, nullptr};
        return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }();
    auto codeOf = [](uint sym, bool *shifted) -> int {
        // The unshifted level of all keys is searched before the shifted one, so Shift is added
        // only where no key gives the keysym without it.
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap);
                 k <= xkb_keymap_max_keycode(keymap); ++k) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
                for (int i = 0; i < n; ++i) {
                    if (syms[i] == sym) {
                        *shifted = level == 1;
                        // XKB key codes are the kernel's plus 8. For "A" the search ends at level
                        // 1 of XKB code 38, so it gives 30 and sets *shifted.
                        return int(k) - 8;
                    }
                }
            }
        }
        return -1;
    };
    // One line per event, such as "key 30 1" for a press and "key 30 0" for the release. Waiting
    // for the answer also gets the written line out to the helper and keeps the events in order.
    auto send = [this](int code, bool pressed) {
        m_keyboard.write(QByteArray("key ") + QByteArray::number(code) +
                         (pressed ? " 1\n" : " 0\n"));
        return readLine(m_keyboard, 5000).startsWith("ok");
    };
    QList<int> held;
    for (uint m : modifiers) {
        bool shifted = false;
        held.append(codeOf(m, &shifted));
    }
    bool shifted = false;
    const int code = codeOf(keysym, &shifted);
    // As in key(), nothing is sent unless all codes are known.
    if (code < 0 || held.contains(-1))
        return false;
    if (shifted)
        held.append(42); // Shift_L
    bool ok = true;
    for (int m : held)
        ok = send(m, true) && ok;
    ok = send(code, true) && ok;
    ok = send(code, false) && ok;
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        ok = send(*it, false) && ok;
    return ok;
}

// Types one character after the other through key(), which takes names, hence the way from
// character to keysym to name. On a failure the characters before it have been typed already.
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

// Tests the condition before the clock, so it is tried at least once even with a timeout of 0, and
// once more after the last pause. The pause runs an event loop so that process output and bus
// messages come in meanwhile. A condition that blocks on a D-Bus call can make the wait last
// longer than timeoutMs.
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

// Unlike startBackground(), this does not go through runAsUser(): the program gets the desktop's
// environment without a change of user here.
RunResult DesktopSession::run(const QString &program, const QStringList &args, int timeoutMs) const
{
    return runProgram(program, args, env(), timeoutMs);
}

// The process belongs to m_background and is stopped by the destructor, so the caller must not
// delete it. The pointer stays valid when more are added, because the vector holds unique_ptrs.
// Whether the program started has to be read from the process itself.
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

// Reading empties the process's buffers, so the output is kept in m_log and the whole of it is
// returned each time. Reading m_compositor directly elsewhere would take away lines that
// kwinScript() and focusLog() look for.
QByteArray DesktopSession::log()
{
    m_log += m_compositor.readAllStandardError();
    m_log += m_compositor.readAllStandardOutput();
    return m_log;
}

} // namespace E2E
