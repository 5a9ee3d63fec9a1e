#pragma once

#include "IniFile.h"

#include <QString>

#include <future>
#include <utility>

// Reads and parses a large settings file on a thread of its own from the
// moment it is made, so that the work overlaps the start of the window
// system and the widgets; a small one is read when it is taken. The document
// is handed over whole: no two threads ever use it. One section (the
// window's options) can be had on its own before the whole file is parsed.
class SettingsPreload
{
public:
    explicit SettingsPreload(const QString &path, const QString &earlySection = QString());
    ~SettingsPreload();
    SettingsPreload(const SettingsPreload &) = delete;
    SettingsPreload &operator=(const SettingsPreload &) = delete;

    const QString &path() const { return m_path; }
    const QString &earlySection() const { return m_earlySection; }
    // A small file, read when it is taken (in well under a frame).
    bool readsWhenTaken() const { return m_deferred; }
    // Waits for the file and hands over the document as IniFile::load(path)
    // leaves it, answering what load() answered. Only the first call gets
    // it; later ones answer false and leave *document alone.
    bool take(IniFile *document);
    bool isTaken() const { return !m_result.valid(); }

    // Waits only until the first section named earlySection() is parsed and
    // hands over a document of it alone, answering what load() answers. Only
    // the first call gets it (before take()); later ones answer false.
    bool takeEarlySection(IniFile *part);
    bool isEarlySectionTaken() const { return !m_early.valid(); }

private:
    QString m_path;
    QString m_earlySection;
    bool m_deferred = false;
    std::promise<std::pair<bool, IniFile>> m_earlyPromise;
    std::future<std::pair<bool, IniFile>> m_early;
    // Last: destroyed first, it waits for the thread, which uses the promise.
    std::future<std::pair<bool, IniFile>> m_result;
};
