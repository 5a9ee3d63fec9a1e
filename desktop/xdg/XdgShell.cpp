#include "XdgShell.h"

#include "Dialogs.h"
#include "LaunchPlan.h"

#include <QApplication>
#include <QFile>

#include <dlfcn.h>
#include <optional>
#include <vector>

// GIO has members named like Qt's `signals` keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// GIO (with GObject and what they bring) is loaded the first time a document,
// folder, address or desktop entry is opened, not at every start: most
// launches are programs, and the libraries cost the start about a millisecond
// and a megabyte.
struct Gio
{
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme = nullptr;
    decltype(&g_file_new_for_uri) fileNewForUri = nullptr;
    decltype(&g_file_query_default_handler) queryDefaultHandler = nullptr;
    decltype(&g_app_info_launch_uris) launchUris = nullptr;
    decltype(&g_desktop_app_info_new_from_filename) desktopAppInfoFromFile = nullptr;
    decltype(&g_desktop_app_info_get_type) desktopAppInfoType = nullptr;
    decltype(&g_desktop_app_info_launch_uris_as_manager) launchAsManager = nullptr;
    decltype(&g_type_check_instance_is_a) instanceIsA = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    QString problem; // why it is not there

    static const Gio &instance()
    {
        static const Gio gio;
        return gio;
    }

private:
    template<typename F> void find(void *library, F &function, const char *name)
    {
        function = reinterpret_cast<F>(::dlsym(library, name));
        if (!function)
            problem = QStringLiteral("The library that finds the desktop's handlers (GIO) lacks "
                                     "what it should have.");
    }

    Gio()
    {
        void *library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            problem = QStringLiteral("The library that finds the desktop's handlers (GIO) cannot "
                                     "be loaded: %1")
                          .arg(QString::fromLocal8Bit(::dlerror()));
            return;
        }
        // Stays loaded: the handlers it starts may still report through it.
        find(library, defaultForUriScheme, "g_app_info_get_default_for_uri_scheme");
        find(library, fileNewForUri, "g_file_new_for_uri");
        find(library, queryDefaultHandler, "g_file_query_default_handler");
        find(library, launchUris, "g_app_info_launch_uris");
        find(library, desktopAppInfoFromFile, "g_desktop_app_info_new_from_filename");
        find(library, desktopAppInfoType, "g_desktop_app_info_get_type");
        find(library, launchAsManager, "g_desktop_app_info_launch_uris_as_manager");
        find(library, instanceIsA, "g_type_check_instance_is_a");
        find(library, objectUnref, "g_object_unref");
    }
};

QString takeMessage(GError *error)
{
    QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

void childSetup(gpointer)
{
    DetachedSpawner::detachInChild();
}

void adoptChild(GDesktopAppInfo *, GPid pid, gpointer spawner)
{
    static_cast<DetachedSpawner *>(spawner)->watch(pid);
}

// Starts the application with these files or addresses, detached as the
// programs we spawn are: a session of its own, standard streams on /dev/null,
// none of our descriptors (GLib closes them), reaped by us.
std::optional<QString> launchDetached(const Gio &gio, GAppInfo *app, const QStringList &uris,
                                      DetachedSpawner &spawner)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(uris.size()));
    for (const QString &uri : uris)
        bytes.push_back(uri.toUtf8());
    std::vector<GList> links(bytes.size());
    for (size_t i = 0; i < links.size(); ++i) {
        links[i].data = bytes[i].data();
        links[i].prev = i == 0 ? nullptr : &links[i - 1];
        links[i].next = i + 1 == links.size() ? nullptr : &links[i + 1];
    }
    GList *list = links.empty() ? nullptr : links.data();
    GError *error = nullptr;
    bool launched = false;
    if (gio.instanceIsA(reinterpret_cast<GTypeInstance *>(app), gio.desktopAppInfoType())) {
        const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                       G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        launched = gio.launchAsManager(reinterpret_cast<GDesktopAppInfo *>(app), list, nullptr,
                                       flags, childSetup, nullptr, adoptChild, &spawner, &error);
    } else {
        launched = gio.launchUris(app, list, nullptr, &error);
    }
    if (launched)
        return std::nullopt;
    if (!error)
        return QStringLiteral("The application could not be started.");
    return takeMessage(error);
}

std::optional<QString> launchDesktopEntry(const QString &path, const QStringList &uris,
                                          DetachedSpawner &spawner)
{
    const Gio &gio = Gio::instance();
    if (!gio.problem.isEmpty())
        return gio.problem;
    const QByteArray name = QFile::encodeName(path);
    GDesktopAppInfo *app = gio.desktopAppInfoFromFile(name.constData());
    if (!app)
        return QStringLiteral("The application that the desktop entry describes cannot be "
                              "started.");
    std::optional<QString> failure =
        launchDetached(gio, reinterpret_cast<GAppInfo *>(app), uris, spawner);
    gio.objectUnref(app);
    return failure;
}

// The default handler of the address, found as g_app_info_launch_default_for_uri
// finds it (the handler of its scheme, else of its file's type), and started
// detached.
std::optional<QString> openWithDefaultHandler(const QString &uri, DetachedSpawner &spawner)
{
    const Gio &gio = Gio::instance();
    if (!gio.problem.isEmpty())
        return gio.problem;
    const QByteArray bytes = uri.toUtf8();
    gchar *scheme = g_uri_parse_scheme(bytes.constData());
    const QString schemeName = QString::fromUtf8(scheme);
    GAppInfo *handler = nullptr;
    if (scheme && *scheme)
        handler = gio.defaultForUriScheme(scheme);
    g_free(scheme);
    QString reason;
    if (!handler) {
        GFile *file = gio.fileNewForUri(bytes.constData());
        GError *error = nullptr;
        handler = gio.queryDefaultHandler(file, nullptr, &error);
        gio.objectUnref(file);
        if (!handler) {
            reason = takeMessage(error);
            // For an address whose kind nothing handles GIO says only
            // "Operation not supported"; say what is missing.
            if (!schemeName.isEmpty() && schemeName != QLatin1String("file"))
                reason =
                    QStringLiteral("No program is set to open \"%1:\" addresses.").arg(schemeName);
            return reason;
        }
    }
    std::optional<QString> failure = launchDetached(gio, handler, {uri}, spawner);
    gio.objectUnref(handler);
    return failure;
}

} // namespace

XdgShell::XdgShell(Dialogs &dialogs) : m_dialogs(dialogs) {}

// The show mode has no meaning here: a started program shows its windows as it
// chooses, and no desktop handler takes a hint for it.
void XdgShell::open(const QString &file, const QString &params, ShowMode, QWidget *owner)
{
    const LaunchPlan plan = planLaunch(file, params, LaunchEnvironment::system());
    std::optional<QString> failure;
    switch (plan.kind) {
    case LaunchPlan::Kind::Spawn:
        failure = m_spawner.spawn(plan.program, plan.argv);
        break;
    case LaunchPlan::Kind::OpenWithDefault:
        failure = openWithDefaultHandler(plan.uri, m_spawner);
        break;
    case LaunchPlan::Kind::LaunchEntry:
        failure = launchDesktopEntry(plan.program, plan.uris, m_spawner);
        break;
    case LaunchPlan::Kind::Fail:
        failure = plan.reason;
        break;
    }
    if (failure) {
        // Over the window that asked, which may stay on top of everything:
        // a box of no window would open behind it.
        m_dialogs.message(owner, QStringLiteral("Tavolin"), cannotOpenText(file, *failure),
                          Dialogs::Icon::Error, {Dialogs::Button::Ok});
    }
}

void XdgShell::beep()
{
    QApplication::beep();
}
