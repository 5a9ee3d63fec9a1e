#include "SettingsPreload.h"

#include <QFileInfo>

namespace {

// A small file is read when it is taken: a thread would cost more memory
// (its own allocation arena) than it saves time.
constexpr qint64 ThreadFrom = 256 * 1024;

} // namespace

SettingsPreload::SettingsPreload(const QString &path, const QString &earlySection)
    : m_path(path), m_earlySection(earlySection), m_deferred(QFileInfo(path).size() < ThreadFrom),
      m_early(m_earlyPromise.get_future()),
      m_result(std::async(m_deferred ? std::launch::deferred : std::launch::async, [this] {
          IniFile ini;
          const bool readable =
              ini.load(m_path, m_earlySection, [this](bool partReadable, IniFile &&part) {
                  m_earlyPromise.set_value({partReadable, std::move(part)});
              });
          return std::pair<bool, IniFile>(readable, std::move(ini));
      }))
{}

// A copy that never used it (a second instance) still waits for the thread.
SettingsPreload::~SettingsPreload() = default;

bool SettingsPreload::take(IniFile *document)
{
    if (!m_result.valid())
        return false;
    auto [readable, ini] = m_result.get();
    *document = std::move(ini);
    return readable;
}

bool SettingsPreload::takeEarlySection(IniFile *part)
{
    if (!m_early.valid() || !m_result.valid())
        return false;
    if (m_deferred)
        m_result.wait(); // runs the load here
    auto [readable, ini] = m_early.get();
    *part = std::move(ini);
    return readable;
}
