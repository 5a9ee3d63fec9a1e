#pragma once

#include "CodeRules.h"

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>

// The names and load defaults of everything the settings file keeps. The
// load and the save both read this one table, so a key cannot be spelled
// two ways. The save writes the common keys in the table's order; the load
// reads them in an order of its own (that order is part of the behaviour:
// the option boxes fire their handlers as they change).
namespace SettingsKeys {

// The common section. Every other section of the file is an item section,
// named by the item's code. Compared exactly (letter case included) when the
// load and the clean-up of the save skip it.
inline constexpr QLatin1String CommonSection = CodeRules::CommonSectionName;

// The three keys of an item section.
inline constexpr QLatin1String AppCaption("AppCaption");
inline constexpr QLatin1String AppName("AppName");
inline constexpr QLatin1String AppParams("AppParams");

enum class Key {
    FormLeft,
    FormTop,
    WaitForTime,
    SecondsToWait,
    AlwaysOnTop,
    ExitOnESC,
    CloseOnDeactive,
    CloseOnAppRun,
    AutoSaveConfig,
    MinimizeOnExit,
    ShowIconInSysTray,
    CombinationAsApp,
    CaseSensitivity,
    HotKey,
    AllowHotKey,
    WithWinKey,
    LoadMinimized,
    Column1Width,
    Column2Width,
    Column3Width,
    Column4Width,
    ClrInpField,
    SwitchKeybLayout,
    SelKeybLayout,
};

enum class Form { Boolean, Integer, Float, ShortCut, Text };

struct Entry
{
    Key key;
    const char *name;
    Form form;
    double number;    // default of a boolean (0/1), integer or float key
    const char *text; // default of a shortcut or text key
};

// In the order in which the save writes them. The odd spellings
// ("2stColWidth" ...) are what the files out there hold.
inline constexpr std::array<Entry, 24> Table{{
    {Key::FormLeft, "FormLeft", Form::Integer, 382, ""},
    {Key::FormTop, "FormTop", Form::Integer, 235, ""},
    {Key::WaitForTime, "WaitForTime", Form::Boolean, 0, ""},
    {Key::SecondsToWait, "SecondsToWait", Form::Float, 0, ""},
    {Key::AlwaysOnTop, "AlwaysOnTop", Form::Boolean, 1, ""},
    {Key::ExitOnESC, "ExitOnESC", Form::Boolean, 1, ""},
    {Key::CloseOnDeactive, "CloseOnDeactive", Form::Boolean, 0, ""},
    {Key::CloseOnAppRun, "CloseOnAppRun", Form::Boolean, 1, ""},
    {Key::AutoSaveConfig, "AutoSaveConfig", Form::Boolean, 1, ""},
    {Key::MinimizeOnExit, "MinimizeOnExit", Form::Boolean, 1, ""},
    {Key::ShowIconInSysTray, "ShowIconInSysTraySwitch", Form::Boolean, 1, ""},
    {Key::CombinationAsApp, "CombinationAsApp", Form::Boolean, 1, ""},
    {Key::CaseSensitivity, "CaseSensitivitySwitch", Form::Boolean, 1, ""},
    {Key::HotKey, "HotKey", Form::ShortCut, 0, ""},
    {Key::AllowHotKey, "AllowHotKey", Form::Boolean, 0, ""},
    {Key::WithWinKey, "WithWinKey", Form::Boolean, 0, ""},
    {Key::LoadMinimized, "LoadMinimized", Form::Boolean, 1, ""},
    {Key::Column1Width, "1stColWidth", Form::Integer, 50, ""},
    {Key::Column2Width, "2stColWidth", Form::Integer, 100, ""},
    {Key::Column3Width, "3stColWidth", Form::Integer, 100, ""},
    {Key::Column4Width, "4stColWidth", Form::Integer, 100, ""},
    {Key::ClrInpField, "ClrInpField", Form::Boolean, 1, ""},
    {Key::SwitchKeybLayout, "SwitchKeybLayout", Form::Boolean, 1, ""},
    {Key::SelKeybLayout, "SelKeybLayout", Form::Text, 0, "enu"},
}};

constexpr const Entry &entry(Key key)
{
    return Table[static_cast<std::size_t>(key)];
}

// The table is indexed by the enum: keep both in the same order.
constexpr bool tableMatchesEnum()
{
    for (std::size_t i = 0; i < Table.size(); ++i) {
        if (static_cast<std::size_t>(Table[i].key) != i)
            return false;
    }
    return true;
}
static_assert(tableMatchesEnum(), "SettingsKeys::Table must follow the order of SettingsKeys::Key");

inline QString name(Key key)
{
    return QString::fromLatin1(entry(key).name);
}
constexpr bool boolDefault(Key key)
{
    return entry(key).number != 0;
}
constexpr int intDefault(Key key)
{
    return static_cast<int>(entry(key).number);
}
constexpr double floatDefault(Key key)
{
    return entry(key).number;
}
inline QString textDefault(Key key)
{
    return QString::fromLatin1(entry(key).text);
}

} // namespace SettingsKeys
