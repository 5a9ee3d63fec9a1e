#include "SettingsPreload.h"

#include <QFileInfo>

namespace {

// A small file is read when it is taken: a thread would cost more memory
// (its own allocation arena) than it saves time.
constexpr qint64 ThreadFrom = 256 * 1024;

std::launch policyFor(const QString &path)
{
    return QFileInfo(path).size() >= ThreadFrom ? std::launch::async : std::launch::deferred;
}

} // namespace

SettingsPreload::SettingsPreload(const QString &path)
    : m_path(path), m_result(std::async(policyFor(path), [path] {
          IniFile ini;
          const bool readable = ini.load(path);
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
