#pragma once

#include "IniFile.h"

#include <QString>

#include <future>
#include <utility>

// Reads and parses a large settings file on a thread of its own from the
// moment it is made, so that the work overlaps the start of the window
// system and the widgets; a small one is read when it is taken. The document
// is handed over whole: no two threads ever use it.
class SettingsPreload
{
public:
    explicit SettingsPreload(const QString &path);
    ~SettingsPreload();
    SettingsPreload(const SettingsPreload &) = delete;
    SettingsPreload &operator=(const SettingsPreload &) = delete;

    const QString &path() const { return m_path; }
    // Waits for the file and hands over the document as IniFile::load(path)
    // leaves it, answering what load() answered. Only the first call gets
    // it; later ones answer false and leave *document alone.
    bool take(IniFile *document);
    bool isTaken() const { return !m_result.valid(); }

private:
    QString m_path;
    std::future<std::pair<bool, IniFile>> m_result;
};
