#include "SettingsPreload.h"

SettingsPreload::SettingsPreload(const QString &path)
    : m_path(path), m_result(std::async(std::launch::async, [path] {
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
