#include "XdgShell.h"

#include "Dialogs.h"
#include "LaunchPlan.h"

#include <QApplication>
#include <QFile>

#include <dlfcn.h>
#include <optional>

// GIO has members named like Qt's `signals` keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// GIO (with GObject and what they bring) is loaded the first time a document,
// folder or address is opened, not at every start: most launches are programs,
// and the libraries cost the start about a millisecond and a megabyte.
struct Gio
{
    decltype(&g_app_info_launch_default_for_uri) launchDefaultForUri = nullptr;
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    QString problem; // why it is not there

    static const Gio &instance()
    {
        static const Gio gio;
        return gio;
    }

private:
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
        launchDefaultForUri = reinterpret_cast<decltype(launchDefaultForUri)>(
            ::dlsym(library, "g_app_info_launch_default_for_uri"));
        defaultForUriScheme = reinterpret_cast<decltype(defaultForUriScheme)>(
            ::dlsym(library, "g_app_info_get_default_for_uri_scheme"));
        objectUnref = reinterpret_cast<decltype(objectUnref)>(::dlsym(library, "g_object_unref"));
        if (!launchDefaultForUri || !defaultForUriScheme || !objectUnref)
            problem = QStringLiteral("The library that finds the desktop's handlers (GIO) lacks "
                                     "what it should have.");
    }
};

QString takeMessage(GError *error)
{
    QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

std::optional<QString> openWithDefaultHandler(const QString &uri)
{
    const Gio &gio = Gio::instance();
    if (!gio.problem.isEmpty())
        return gio.problem;
    const QByteArray bytes = uri.toUtf8();
    GError *error = nullptr;
    if (gio.launchDefaultForUri(bytes.constData(), nullptr, &error))
        return std::nullopt;
    QString reason = takeMessage(error);
    // For an address whose kind nothing handles GIO says only "Operation not
    // supported"; say what is missing.
    if (gchar *scheme = g_uri_parse_scheme(bytes.constData())) {
        const QString name = QString::fromUtf8(scheme);
        GAppInfo *handler =
            name == QLatin1String("file") ? nullptr : gio.defaultForUriScheme(scheme);
        if (handler)
            gio.objectUnref(handler);
        else if (name != QLatin1String("file"))
            reason = QStringLiteral("No program is set to open \"%1:\" addresses.").arg(name);
        g_free(scheme);
    }
    return reason;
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
        failure = openWithDefaultHandler(plan.uri);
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
