#include "LaunchPlan.h"

#include "DesktopEntry.h"
#include "WindowsTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

namespace {

// For the shell a '#' that begins a word opens a comment, so "issue #5" would
// lose "#5" without a word (and GLib also takes a '#' after an escaped blank
// for one). Here it is text: escape every '#' outside quotes before splitting.
// A backslash before a line break joins the lines, in double quotes too, where
// GLib would keep both: both go here.
QString protectHashes(const QString &text)
{
    enum class Quote { None, Single, Double };
    QString out;
    out.reserve(text.size() + 4);
    Quote quote = Quote::None;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && quote != Quote::Single && i + 1 < text.size()) {
            if (text.at(i + 1) == u'\n') {
                ++i;
                continue;
            }
            out += c;
            out += text.at(++i); // escaped already, or plain text in double quotes
            continue;
        }
        switch (quote) {
        case Quote::None:
            if (c == u'\'')
                quote = Quote::Single;
            else if (c == u'"')
                quote = Quote::Double;
            else if (c == u'#')
                out += u'\\';
            break;
        case Quote::Single:
            if (c == u'\'')
                quote = Quote::None;
            break;
        case Quote::Double:
            if (c == u'"')
                quote = Quote::None;
            break;
        }
        out += c;
    }
    return out;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A letter, then letters, digits, '+', '.' or '-', then ':'. Two characters
// at least before the colon, so that a drive letter ("C:") is no scheme.
// Checked by hand: a regular expression costs its compilation at the first
// launch of every start, which is on the way from Enter to the program.
bool hasUrlScheme(const QString &name)
{
    if (name.isEmpty() || !isAsciiLetter(name.front()))
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u':')
            return i >= 2;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'.' && c != u'-')
            return false;
    }
    return false;
}

QString expandHome(const QString &name, const QString &home)
{
    if (home.isEmpty())
        return name;
    if (name == u'~')
        return home;
    if (name.startsWith(QLatin1String("~/")))
        return home + name.mid(1);
    return name;
}

QString fileUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

LaunchPlan fail(const QString &reason)
{
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::Fail;
    plan.reason = reason;
    return plan;
}

LaunchPlan openWithDefault(const QString &uri)
{
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::OpenWithDefault;
    plan.uri = uri;
    return plan;
}

LaunchPlan spawn(const QString &program, const QString &argv0, const QStringList &leadArgs,
                 const QString &params)
{
    QStringList args;
    QString error;
    if (!splitParameters(params, &args, &error))
        return fail(QStringLiteral("Its parameters cannot be split into arguments: %1").arg(error));
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::Spawn;
    plan.program = program;
    plan.argv = QStringList{argv0} + leadArgs + args;
    return plan;
}

QString unquoted(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// The file manager's job: the folder (or file, or address) that the
// parameters name, the home folder without them.
LaunchPlan planFileManager(const QString &params, const LaunchEnvironment &env)
{
    const QString trimmed = params.trimmed();
    if (trimmed.isEmpty()) {
        if (env.homeDir.isEmpty())
            return fail(QStringLiteral("There is no home folder to show."));
        return openWithDefault(fileUri(env.homeDir));
    }
    // The folder button puts the folder's path here as it stands, blanks
    // included and without quotes; the user may have added quotes.
    QStringList candidates{params, trimmed, unquoted(trimmed)};
    QStringList words;
    if (splitParameters(params, &words, nullptr) && words.size() == 1)
        candidates.append(words.first());
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = expandHome(candidate, env.homeDir);
        if (QFileInfo::exists(path))
            return openWithDefault(fileUri(path));
    }
    if (hasUrlScheme(trimmed))
        return openWithDefault(trimmed);
    return fail(QStringLiteral("The folder \"%1\" does not exist.").arg(trimmed));
}

// A program that a desktop entry names, found as GIO finds it: an absolute
// path as it stands, a bare name on PATH.
bool programInstalled(const QString &program, const LaunchEnvironment &env)
{
    if (program.startsWith(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !env.findProgram(program).isEmpty();
}

// A desktop entry is what a shortcut is elsewhere: it starts the application
// it describes, whose Exec line takes the parameters as files or addresses.
LaunchPlan planDesktopEntry(const QString &path, const QString &params,
                            const LaunchEnvironment &env)
{
    const DesktopEntry entry = DesktopEntry::read(path);
    if (!entry.readable)
        return fail(
            QStringLiteral("It is not a desktop entry that can be read: %1").arg(entry.error));
    if (entry.type == QLatin1String("Link")) {
        if (entry.url.isEmpty())
            return fail(QStringLiteral("The desktop entry is a link without an address (URL)."));
        return openWithDefault(entry.url);
    }
    if (entry.type != QLatin1String("Application"))
        return fail(
            QStringLiteral("The desktop entry is of type \"%1\", which starts no application.")
                .arg(entry.type));
    if (entry.hidden)
        return fail(QStringLiteral("The desktop entry is marked as deleted (Hidden=true)."));
    if (!entry.tryExec.isEmpty() && !programInstalled(entry.tryExec, env))
        return fail(QStringLiteral("The program that the desktop entry needs, \"%1\" (TryExec), "
                                   "is not installed.")
                        .arg(entry.tryExec));
    if (entry.exec.isEmpty() && !entry.dbusActivatable)
        return fail(QStringLiteral("The desktop entry names no program to start (Exec)."));
    if (!entry.exec.isEmpty()) {
        QStringList words;
        QString error;
        if (!splitParameters(entry.exec, &words, &error) || words.isEmpty())
            return fail(QStringLiteral("The desktop entry's command (Exec) cannot be split: %1")
                            .arg(error));
        if (!programInstalled(words.first(), env))
            return fail(QStringLiteral("The program that the desktop entry starts, \"%1\", is "
                                       "not installed.")
                            .arg(words.first()));
    }
    QStringList words;
    QString error;
    if (!splitParameters(params, &words, &error))
        return fail(QStringLiteral("Its parameters cannot be split into arguments: %1").arg(error));
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::LaunchEntry;
    plan.program = QFileInfo(path).absoluteFilePath();
    for (const QString &word : std::as_const(words)) {
        const QString name = expandHome(word, env.homeDir);
        plan.uris.append(hasUrlScheme(name) && !QFileInfo::exists(name) ? name : fileUri(name));
    }
    return plan;
}

} // namespace

LaunchEnvironment LaunchEnvironment::system()
{
    LaunchEnvironment env;
    env.findProgram = [](const QString &name) {
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? found : QFileInfo(found).absoluteFilePath();
    };
    env.findApplication = [](const QString &name) {
        return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
    };
    env.homeDir = QDir::homePath();
    return env;
}

bool splitParameters(const QString &params, QStringList *args, QString *error)
{
    args->clear();
    if (params.isEmpty())
        return true; // the usual case, without a trip through the shell parser
    // A program's arguments end at a NUL: one would silently cut them.
    if (params.contains(QChar(0))) {
        if (error)
            *error = QStringLiteral("Text holds a NUL character, which no program can receive.");
        return false;
    }
    const QByteArray text = QFile::encodeName(protectHashes(params));
    gint argc = 0;
    gchar **argv = nullptr;
    GError *gerror = nullptr;
    if (!g_shell_parse_argv(text.constData(), &argc, &argv, &gerror)) {
        const bool blank = g_error_matches(gerror, G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING);
        if (!blank && error)
            *error = QString::fromUtf8(gerror->message);
        g_error_free(gerror);
        return blank;
    }
    for (gint i = 0; i < argc; ++i)
        args->append(QFile::decodeName(argv[i]));
    g_strfreev(argv);
    return true;
}

LaunchPlan planLaunch(const QString &file, const QString &params, const LaunchEnvironment &env)
{
    if (file.contains(QChar(0)))
        return fail(QStringLiteral("The file name holds a NUL character, which no file name can "
                                   "hold."));
    // File dialogs hand over names with blanks wrapped in double quotes.
    const QString given = unquoted(file);
    if (given.isEmpty())
        return fail(QStringLiteral("The file name is empty: there is nothing to open."));
    const QString name = expandHome(given, env.homeDir);

    if (hasUrlScheme(name) && !QFileInfo::exists(name))
        return openWithDefault(name);

    // A bare name is a program on PATH first, as in a shell, even when the
    // current folder holds something of that name.
    const bool bare = !name.contains(u'/');
    if (bare) {
        const QString found = env.findProgram(name);
        if (!found.isEmpty())
            return spawn(found, name, {}, params);
    }

    const QFileInfo info(name);
    if (info.exists()) {
        // Desktop entries on a desktop folder are often executable too.
        if (info.isFile() && DesktopEntry::isEntryFile(name))
            return planDesktopEntry(name, params, env);
        if (info.isFile() && info.isExecutable())
            return spawn(info.absoluteFilePath(), name, {}, params);
        return openWithDefault(fileUri(name));
    }

    if (!bare)
        return fail(QStringLiteral("No such file or folder exists."));

    // A desktop file name alone names an installed application, as menus do.
    if (DesktopEntry::isEntryFile(name) && env.findApplication) {
        const QString entry = env.findApplication(name);
        if (!entry.isEmpty())
            return planDesktopEntry(entry, params, env);
    }

    const WindowsTools::Tool *tool = WindowsTools::find(name);
    if (tool) {
        if (tool->opensFolder)
            return planFileManager(params, env);
        for (const WindowsTools::Counterpart &counterpart : tool->counterparts) {
            const QString found = env.findProgram(counterpart.program);
            if (!found.isEmpty())
                return spawn(found, counterpart.program, counterpart.leadArgs, params);
        }
    }
    if (name.size() > 4 && name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString stem = name.chopped(4);
        const QString found = env.findProgram(stem);
        if (!found.isEmpty())
            return spawn(found, stem, {}, params);
    }
    if (tool) {
        QStringList programs;
        for (const WindowsTools::Counterpart &counterpart : tool->counterparts)
            programs.append(counterpart.program);
        return fail(QStringLiteral("It is a Windows tool, and no program that does its job here is "
                                   "installed (looked for: %1).")
                        .arg(programs.join(QLatin1String(", "))));
    }
    return fail(QStringLiteral("No such file or folder exists, and no program of that name is on "
                               "the PATH."));
}

QString cannotOpenText(const QString &file, const QString &reason)
{
    return QStringLiteral("\"%1\" cannot be opened.\n%2").arg(file, reason);
}
