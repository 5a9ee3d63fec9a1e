#include "AutostartStore.h"

#include "FileOnDisk.h"
#include "SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

AutostartStore::AutostartStore(QString entryPath, QString programPath)
    : m_entryPath(std::move(entryPath)), m_programPath(std::move(programPath))
{}

QString AutostartStore::defaultEntryPath()
{
    return GetConfigHomePath() + QStringLiteral("/autostart/Tavolin.desktop");
}

namespace {

// What isSet needs to know of an entry; the defaults describe a file with no usable content.
struct DesktopEntryFacts
{
    bool hasMainGroup = false;
    bool hidden = false;
    bool hasExec = false; // an Exec key with a non-empty value
};

DesktopEntryFacts readFacts(const QByteArray &content)
{
    DesktopEntryFacts facts;
    bool inMainGroup = false;
    bool sawHidden = false;
    bool sawExec = false;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray &raw : lines) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            // Any other group header ends the main group, so an Exec inside a "[Desktop Action
            // ...]" group does not count.
            inMainGroup = trimmed == "[Desktop Entry]";
            if (inMainGroup)
                facts.hasMainGroup = true;
            continue;
        }
        if (!inMainGroup)
            continue;
        // Split at the first "=", so a value may contain more of them.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // The first occurrence of a key decides, even if its value is empty; later ones are
        // ignored.
        if (key == "Hidden" && !sawHidden) {
            sawHidden = true;
            facts.hidden = value == "true";
        } else if (key == "Exec" && !sawExec) {
            sawExec = true;
            facts.hasExec = !value.isEmpty();
        }
    }
    return facts;
}

// Characters that force quotes around an Exec argument.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

} // namespace

// Sets *error in one case, a file without the main group; a missing, unreadable or empty file is
// plainly "not set". A directory at the path skips the reading, leaves content empty and so ends
// up as that error.
bool AutostartStore::isSet(QString *error) const
{
    const QFileInfo info(m_entryPath);
    if (!info.exists())
        return false;
    QByteArray content;
    if (!info.isDir()) {
        QFile file(m_entryPath);
        if (!file.open(QIODevice::ReadOnly))
            return false; // unreadable: as if there were none
        content = file.readAll();
        if (content.isEmpty())
            return false; // present but empty, like an empty value
    }
    const DesktopEntryFacts facts = readFacts(content);
    if (!facts.hasMainGroup) {
        if (error)
            *error = QStringLiteral("Invalid data type for 'Tavolin'");
        return false;
    }
    return !facts.hidden && facts.hasExec;
}

// Works from the inside out: percent signs, then quoting, then string escapes. /opt/a$b becomes
// "/opt/a\$b" with its quotes, and the last step doubles the backslash: "/opt/a\\$b". Swapping the
// steps would make a desktop read back another path.
QString AutostartStore::execValue(const QString &programPath)
{
    QString argument;
    bool quote = false;
    for (const QChar c : programPath) {
        if (isReserved(c))
            quote = true;
        // A single percent sign starts a field code such as %f in Exec, so a literal one is
        // doubled.
        if (c == u'%')
            argument += QStringLiteral("%%");
        else
            argument += c;
    }
    if (quote) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : std::as_const(argument)) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
        argument = quoted;
    }
    // The string escapes of the format come on top of the quoting.
    return stringValue(argument);
}

// The escapes for any string value. TryExec gets just these, since it holds a plain path and not a
// command line with quoting.
QString AutostartStore::stringValue(const QString &text)
{
    QString value;
    value.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray AutostartStore::entryContent() const
{
    // At login the working folder is a different one, so a relative path would not lead to the
    // program.
    const QString program = QFileInfo(m_programPath).absoluteFilePath();
    QByteArray content;
    content += "[Desktop Entry]\n";
    content += "Type=Application\n";
    content += "Name=Tavolin\n";
    content += "Comment=Keyboard launcher\n";
    content += "Exec=" + execValue(program).toUtf8() + '\n';
    // A desktop skips the entry while the program is not there (a removed
    // package, a deleted build) instead of failing to start it at every login.
    content += "TryExec=" + stringValue(program).toUtf8() + '\n';
    content += "Icon=tavolin\n";
    content += "Terminal=false\n";
    content += "X-GNOME-Autostart-enabled=true\n";
    return content;
}

bool AutostartStore::setEnabled(bool enable, QString *error) const
{
    if (!enable) {
        QFile file(m_entryPath);
        if (!QFileInfo(m_entryPath).exists() && !QFileInfo(m_entryPath).isSymLink())
            return true;
        if (file.remove())
            return true;
        if (error)
            *error = QStringLiteral("Unable to remove %1.").arg(m_entryPath);
        return false;
    }
    QDir().mkpath(QFileInfo(m_entryPath).absolutePath());
    QString reason;
    if (writeWholeFile(m_entryPath, entryContent(), &reason))
        return true;
    if (error)
        *error = QStringLiteral("Unable to write to %1: %2.").arg(m_entryPath, reason);
    return false;
}
