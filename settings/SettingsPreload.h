#pragma once

#include "IniFile.h"

#include <QString>

#include <functional>
#include <future>
#include <utility>

// Reads and parses a large settings file on a thread of its own from the
// moment it is made, so that the work overlaps the start of the window
// system and the widgets; a small one is read when it is taken, and so is a
// large one when no thread can be started. The document is handed over
// whole: no two threads ever use it. One section (the window's options) can
// be had on its own before the whole file is parsed. Whatever the read
// throws reaches the side that takes it, as a file that could not be read.
class SettingsPreload
{
public:
    // How the file is read: IniFile::load(path, section, early) unless a
    // test gives another.
    using Load = std::function<bool(IniFile &ini, const QString &path, const QString &section,
                                    const std::function<void(bool, IniFile &&)> &early)>;

    explicit SettingsPreload(const QString &path, const QString &earlySection = QString(),
                             Load load = {});
    ~SettingsPreload();
    SettingsPreload(const SettingsPreload &) = delete;
    SettingsPreload &operator=(const SettingsPreload &) = delete;

    const QString &path() const { return m_path; }
    const QString &earlySection() const { return m_earlySection; }
    // True when the read runs on a thread of its own.
    bool onThread() const { return !m_deferred; }
    // A file small enough to read in well under a frame: it is read when it is
    // taken, never on a thread.
    bool isSmall() const;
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
    using Result = std::pair<bool, IniFile>;
    Result run();
    std::future<Result> start();

    QString m_path;
    QString m_earlySection;
    Load m_load;
    bool m_deferred = false;
    bool m_earlyGiven = false; // the worker has set the early promise
    std::promise<Result> m_earlyPromise;
    std::future<Result> m_early;
    // Last: destroyed first, it waits for the thread, which uses the promise.
    std::future<Result> m_result;
};
