/*
 * Loads a desktop entry file through GLib's key file parser into a plain struct. Parsing and the
 * group check come first; only when both pass is the entry marked readable and its keys copied,
 * otherwise error says why. A single missing key does not fail the read.
 */
#include "DesktopEntry.h"

#include <QFile>

#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

namespace {

constexpr char Group[] = "Desktop Entry";

// Takes ownership of text and frees it. A key that could not be read arrives as null and becomes
// an empty string; both calls accept null.
QString takeString(gchar *text)
{
    QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

QString stringOf(GKeyFile *file, const char *key)
{
    return takeString(g_key_file_get_string(file, Group, key, nullptr));
}

// A missing or malformed value reads as false, which is what GLib returns on error.
bool booleanOf(GKeyFile *file, const char *key)
{
    return g_key_file_get_boolean(file, Group, key, nullptr);
}

} // namespace

bool DesktopEntry::isEntryFile(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

DesktopEntry DesktopEntry::read(const QString &path)
{
    DesktopEntry entry;
    GKeyFile *file = g_key_file_new();
    GError *error = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (!g_key_file_load_from_file(file, name.constData(), G_KEY_FILE_NONE, &error)) {
        entry.error = QString::fromUtf8(error->message);
        g_error_free(error);
    } else if (!g_key_file_has_group(file, Group)) {
        entry.error = QStringLiteral("It has no \"[Desktop Entry]\" group.");
    } else {
        entry.readable = true;
        entry.type = stringOf(file, "Type");
        // The name in the user's language (LANGUAGE, LC_MESSAGES), as menus show it.
        entry.name =
            takeString(g_key_file_get_locale_string(file, Group, "Name", nullptr, nullptr));
        entry.exec = stringOf(file, "Exec");
        entry.tryExec = stringOf(file, "TryExec");
        entry.url = stringOf(file, "URL");
        entry.hidden = booleanOf(file, "Hidden");
        entry.noDisplay = booleanOf(file, "NoDisplay");
        entry.dbusActivatable = booleanOf(file, "DBusActivatable");
    }
    g_key_file_free(file);
    return entry;
}
