#include "SettingsSync.h"

#include "CatalogueModel.h"
#include "IniFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// An editor's save comes as several events (a write, a rename, a change of
// mode): the file is looked at once they have settled.
constexpr int SettleMs = 150;
constexpr int PostponeMs = 1000;

bool sameValues(const LaunchItem &a, const LaunchItem &b)
{
    return a.AppCaption == b.AppCaption && a.AppName == b.AppName && a.AppParams == b.AppParams;
}

} // namespace

SettingsSync::SettingsSync(QObject *parent) : QObject(parent) {}

SettingsSync::~SettingsSync() = default;

SettingsSync::Values SettingsSync::valuesOf(const IniFile &ini)
{
    Values values;
    const QString section = SettingsKeys::CommonSection;
    for (const SettingsKeys::Entry &entry : SettingsKeys::Table) {
        const QString key = QString::fromLatin1(entry.name);
        if (ini.hasKey(section, key))
            values[std::size_t(entry.key)] = ini.readString(section, key);
    }
    return values;
}

void SettingsSync::loaded(const QString &path, const IniFile &ini)
{
    m_values = valuesOf(ini);
    m_itemsKnown = false;
    if (m_path != path) {
        delete m_watcher;
        m_path = path;
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(QFileInfo(path).absolutePath());
        m_watcher->addPath(path); // fails while there is no file: the folder tells
        if (!m_settle) {
            m_settle = new QTimer(this);
            m_settle->setSingleShot(true);
            m_settle->setInterval(SettleMs);
            connect(m_settle, &QTimer::timeout, this, &SettingsSync::check);
        }
        const auto changed = [this] { m_settle->start(); };
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    m_stamp = m_loadedStamp = fileStamp(path);
}

void SettingsSync::rowsLoaded(CatalogueModel &rows)
{
    rows.markRowsLoaded();
    m_rows = &rows;
    m_itemsKnown = true;
}

const LaunchItem *SettingsSync::loadedItem(const QString &code) const
{
    return m_itemsKnown && m_rows ? m_rows->loadedItem(code) : nullptr;
}

void SettingsSync::saved()
{
    m_stamp = m_loadedStamp = fileStamp(m_path);
}

void SettingsSync::postpone()
{
    m_postponed = true;
    m_settle->start(PostponeMs);
}

void SettingsSync::check()
{
    // A file replaced by a rename is a new file: the watch follows the name.
    if (m_watcher && !m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
    const FileStamp now = fileStamp(m_path);
    if (now == m_stamp && !m_postponed)
        return;
    m_postponed = false;
    m_settle->setInterval(SettleMs);
    m_stamp = now;
    Q_EMIT changedOnDisk();
}

bool SettingsSync::mayWrite(SettingsKeys::Key key, const QString &value, const Values &now) const
{
    const std::size_t i = std::size_t(key);
    return value != m_own[i] || now[i] == m_values[i];
}

bool SettingsSync::mayWrite(const LaunchItem &item, const LaunchItem *now) const
{
    const LaunchItem *loaded = loadedItem(item.LaunchCode);
    if (!loaded || !sameValues(*loaded, item))
        return true; // added or changed in the window: its change wins
    return now && sameValues(*now, *loaded);
}
