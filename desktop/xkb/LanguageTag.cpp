/*
 * Turns an XKB layout code into a three-letter language tag through a fixed table, with the start
 * of the code itself as the fallback.
 */
#include "LanguageTag.h"

#include <utility>

namespace {

// XKB layout codes and the abbreviations Windows gives their languages, so a
// stored choice ("ENU", "RUS") reads the same on both systems.
constexpr std::pair<const char *, const char *> tags[] = {
    {"us", "ENU"}, {"gb", "ENG"}, {"ie", "ENI"},    {"au", "ENA"}, {"ca", "FRC"}, {"ru", "RUS"},
    {"de", "DEU"}, {"at", "DEA"}, {"ch", "DES"},    {"fr", "FRA"}, {"be", "FRB"}, {"ua", "UKR"},
    {"by", "BEL"}, {"es", "ESN"}, {"latam", "ESM"}, {"it", "ITA"}, {"pt", "PTG"}, {"br", "PTB"},
    {"nl", "NLD"}, {"se", "SVE"}, {"no", "NOR"},    {"dk", "DAN"}, {"fi", "FIN"}, {"is", "ISL"},
    {"pl", "PLK"}, {"cz", "CSY"}, {"sk", "SKY"},    {"hu", "HUN"}, {"ro", "ROM"}, {"bg", "BGR"},
    {"rs", "SRB"}, {"hr", "HRV"}, {"si", "SLV"},    {"mk", "MKI"}, {"al", "SQI"}, {"gr", "ELL"},
    {"tr", "TRK"}, {"lt", "LTH"}, {"lv", "LVI"},    {"ee", "ETI"}, {"il", "HEB"}, {"ara", "ARA"},
    {"ir", "FAR"}, {"ge", "KAT"}, {"am", "HYE"},    {"az", "AZE"}, {"kz", "KKZ"}, {"uz", "UZB"},
    {"in", "HIN"}, {"th", "THA"}, {"vn", "VIT"},    {"jp", "JPN"}, {"kr", "KOR"}, {"cn", "CHS"},
    {"tw", "CHT"},
};

} // namespace

QString xkbLanguageTag(const QString &layoutCode)
{
    // The table is in lower case and compared exactly, so " US " must become "us" before it can
    // give "ENU".
    const QString code = layoutCode.trimmed().toLower();
    for (const auto &[layout, tag] : tags) {
        if (code == QLatin1String(layout))
            return QString::fromLatin1(tag);
    }
    // Codes outside the table are cut to three letters to keep the tag's width: "dvorak" gives
    // "DVO". A shorter code stays short, and a blank one gives an empty tag.
    return code.left(3).toUpper();
}
