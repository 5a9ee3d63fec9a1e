#include "SettingsPreload.h"

#include <QFileInfo>

#include <exception>
#include <system_error>

namespace {

// A small file is read when it is taken: a thread would cost more memory
// (its own allocation arena) than it saves time.
constexpr qint64 ThreadFrom = 256 * 1024;

// What a read that threw hands over: an empty document that says why.
bool failed(IniFile *document, const std::exception_ptr &error)
{
    QString reason = QStringLiteral("the read failed");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    *document = IniFile::unreadable(reason);
    return false;
}

} // namespace

SettingsPreload::SettingsPreload(const QString &path, const QString &earlySection, Load load)
    : m_path(path), m_earlySection(earlySection), m_load(std::move(load)),
      m_deferred(QFileInfo(path).size() < ThreadFrom), m_early(m_earlyPromise.get_future()),
      m_result(start())
{}

bool SettingsPreload::isSmall() const
{
    return QFileInfo(m_path).size() < ThreadFrom;
}

// A copy that never used it (a second instance) still waits for the thread.
SettingsPreload::~SettingsPreload() = default;

std::future<SettingsPreload::Result> SettingsPreload::start()
{
    if (!m_deferred) {
        try {
            return std::async(std::launch::async, [this] { return run(); });
        } catch (const std::system_error &) {
            m_deferred = true; // no thread to be had: the taking side reads it
        }
    }
    return std::async(std::launch::deferred, [this] { return run(); });
}

SettingsPreload::Result SettingsPreload::run()
{
    const auto early = [this](bool partReadable, IniFile &&part) {
        m_earlyGiven = true;
        m_earlyPromise.set_value({partReadable, std::move(part)});
    };
    try {
        IniFile ini;
        const bool readable = m_load ? m_load(ini, m_path, m_earlySection, early)
                                     : ini.load(m_path, m_earlySection, early);
        if (!m_earlyGiven) // a reader that gave no part: nobody waits for ever
            early(readable, IniFile());
        return {readable, std::move(ini)};
    } catch (...) {
        // Whoever waits for the options learns of it too, instead of waiting for ever.
        if (!m_earlyGiven)
            m_earlyPromise.set_exception(std::current_exception());
        throw;
    }
}

bool SettingsPreload::take(IniFile *document)
{
    if (!m_result.valid())
        return false;
    try {
        auto [readable, ini] = m_result.get();
        *document = std::move(ini);
        return readable;
    } catch (...) {
        return failed(document, std::current_exception());
    }
}

bool SettingsPreload::takeEarlySection(IniFile *part)
{
    if (!m_early.valid() || !m_result.valid())
        return false;
    if (m_deferred)
        m_result.wait(); // runs the load here
    try {
        auto [readable, ini] = m_early.get();
        *part = std::move(ini);
        return readable;
    } catch (...) {
        return failed(part, std::current_exception());
    }
}
