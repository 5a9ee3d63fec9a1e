#pragma once

#include "FileOnDisk.h"
#include "LaunchItem.h"
#include "SettingsKeys.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

class CatalogueModel;
class IniFile;
class QFileSystemWatcher;
class QTimer;

// What the window took from its settings file, so that a change made to the
// file by another program while it runs is not lost: the file's values and
// items as loaded, the window's own values right after the load, and a watch
// on the file. The save keeps the other program's change of everything the
// window did not change itself; with nothing changed in the window, the
// file's new content is taken in as a restart would.
class SettingsSync final : public QObject
{
    Q_OBJECT
public:
    explicit SettingsSync(QObject *parent = nullptr);
    ~SettingsSync() override;

    static constexpr std::size_t KeyCount = SettingsKeys::Table.size();
    using Values = std::array<std::optional<QString>, KeyCount>; // nothing: key absent

    // The common section's values of a document.
    static Values valuesOf(const IniFile &ini);

    // Starts watching `path` (and its folder: editors replace a file by a
    // rename) and takes `ini` as what the window loaded from it.
    void loaded(const QString &path, const IniFile &ini);
    // The window's own value of every key right after the load.
    void setOwnValues(const std::array<QString, KeyCount> &own) { m_own = own; }
    // The rows now hold the file's items: they are marked as loaded, and
    // the rows keep the loaded item of each row changed or removed since
    // (no copy of the catalogue is held here).
    void rowsLoaded(CatalogueModel &rows);
    // The file as it is now is the window's own (after its save).
    void saved();
    // The window cannot take the change in now (a box is open, an item is
    // being edited): it is told again a moment later.
    void postpone();

    const QString &path() const { return m_path; }
    // The file on disk is not the one loaded (or last saved): another
    // program wrote it. (Told from its identity, size and time of change.)
    bool changedSinceLoad() const { return fileStamp(m_path) != m_loadedStamp; }
    // The key in the file now holds what it held at the load, and the window
    // did not change it either: true when the window's `value` may be
    // written. False where only the other program changed it.
    bool mayWrite(SettingsKeys::Key key, const QString &value, const Values &now) const;
    // The same for an item of the window (nullptr: the file has no section
    // of that code now).
    bool mayWrite(const LaunchItem &item, const LaunchItem *now) const;
    // True when the section of `code` was loaded: its absence from the
    // window's rows is the window's own delete, not another program's add.
    bool wasLoaded(const QString &code) const { return loadedItem(code) != nullptr; }
    const std::optional<QString> &loadedValue(SettingsKeys::Key key) const
    {
        return m_values[std::size_t(key)];
    }

Q_SIGNALS:
    // The file on disk is no longer the one loaded (or last saved).
    void changedOnDisk();

private:
    void check();
    // The item of `code` as loaded; nullptr when none was (or the rows
    // were not filled yet).
    const LaunchItem *loadedItem(const QString &code) const;

    QString m_path;
    FileStamp m_loadedStamp; // the file loaded or saved
    FileStamp m_stamp;       // the file as last seen by the watch
    Values m_values;
    std::array<QString, KeyCount> m_own;
    const CatalogueModel *m_rows = nullptr; // filled with the loaded items
    bool m_itemsKnown = false;
    bool m_postponed = false;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
};
