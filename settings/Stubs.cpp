// Placeholders so the tree links before the settings engine lands.
#include "AutostartStore.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "ValueForms.h"

// Empty, yet allocated for each object, so that ownership through d works as for a filled one.
struct IniFile::Data
{
};
IniFile::IniFile() : d(new Data) {}
IniFile::~IniFile() { delete d; }
// Takes a fresh Data rather than the other's pointer, since both destructors delete their own.
IniFile::IniFile(const IniFile &) : d(new Data) {}
IniFile &IniFile::operator=(const IniFile &) { return *this; }
// The source is left with null, which its destructor can delete without effect.
IniFile::IniFile(IniFile &&o) noexcept : d(o.d) { o.d = nullptr; }
// The old Data goes to the source, whose destructor then frees it.
IniFile &IniFile::operator=(IniFile &&o) noexcept { std::swap(d, o.d); return *this; }
bool IniFile::load(const QString &) { return true; }
IniFile IniFile::fromBytes(const QByteArray &) { return {}; }
QByteArray IniFile::toBytes() const { return {}; }
bool IniFile::save(const QString &, QString *) const { return false; }
bool IniFile::isModified() const { return false; }
// Answers as for an absent key, in step with hasKey().
QString IniFile::readString(const QString &, const QString &, const QString &def) const { return def; }
bool IniFile::hasKey(const QString &, const QString &) const { return false; }
void IniFile::writeString(const QString &, const QString &, const QString &) {}
QStringList IniFile::sectionNames() const { return {}; }
void IniFile::eraseSection(const QString &) {}

namespace ValueForms {
QString formatBool(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
// With nullopt for every text, a caller gets no value even from what formatBool() wrote.
std::optional<bool> parseBool(const QString &) { return std::nullopt; }
QString formatInt(int v) { return QString::number(v); }
std::optional<int> parseInt(const QString &) { return std::nullopt; }
// QLocale's default is six significant digits: 0.12345678 comes out as 0.123457, with the locale's
// decimal separator.
QString formatFloat(double v, const QLocale &l) { return l.toString(v); }
std::optional<double> parseFloat(const QString &, const QLocale &) { return std::nullopt; }
} // namespace ValueForms

QString GetSettingsFilePath() { return {}; }

AutostartStore::AutostartStore(QString e, QString p) : m_entryPath(std::move(e)), m_programPath(std::move(p)) {}
QString AutostartStore::defaultEntryPath() { return {}; }
bool AutostartStore::isSet(QString *) const { return false; }
bool AutostartStore::setEnabled(bool, QString *) const { return false; }
