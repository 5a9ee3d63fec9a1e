/*
 * Builds the location of the settings file from the environment. Nothing is cached, so a changed
 * XDG_CONFIG_HOME takes effect at the next call.
 */
#include "SettingsPath.h"

#include <QDir>
#include <QFileInfo>

QString GetConfigHomePath()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid and must be ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString GetSettingsFilePath()
{
    const QString folder = GetConfigHomePath() + QStringLiteral("/Tavolin");
    // mkpath also creates missing parent folders.
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder + QStringLiteral("/tavolin.ini");
}
