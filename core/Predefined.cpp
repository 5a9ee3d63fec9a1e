/*
 * Holds the built-in codes and finds the row for a typed one. The caller passes the index from
 * findPredefinedCombination to the span from PredefinedCombinations to reach the file. The list
 * text is a separate literal, not built from the table, so a changed row has to be changed in both
 * places.
 */
#include "Predefined.h"

#include <array>

namespace {

// The size is part of the type: a row too many does not compile, while a row too few leaves a null
// code at the end, which would compare equal to an empty text.
constexpr std::array<PredefinedCombination, 14> Table{{
    {"wd", "winword.exe", "WinWord"},
    {"ex", "excel.exe", "MS Excel"},
    {"ca", "calc.exe", "Calculator"},
    {"ii", "iexplore.exe", "Internet Explorer"},
    {"ss", "services.msc", "Services"},
    {"cd", "cmd.exe", "Command line (cmd.exe)"},
    // The file really is config.exe although the label says Control Panel.
    {"cf", "config.exe", "Control Panel"},
    {"az", "appwiz.cpl", "Install/Remove console"},
    {"as", "msaccess.exe", "Microsoft Access"},
    {"cm", "charmap.exe", "Character map"},
    {"rd", "mstsc.exe", "Remote Desktop"},
    {"sr", "lusrmgr.msc", "Users management console"},
    {"rg", "regedit.exe", "Regedit"},
    {"ff", "firefox.exe", "FireFox"},
}};

} // namespace

std::span<const PredefinedCombination> PredefinedCombinations()
{
    // The span refers to static storage, so it stays valid for the whole run.
    return Table;
}

int findPredefinedCombination(const QString &code)
{
    // The index returned is the position in the table; "ex" gives 1, while "EX" gives -1 because
    // the comparison respects case.
    for (std::size_t i = 0; i < Table.size(); ++i) {
        if (code == QLatin1String(Table[i].code))
            return int(i);
    }
    return -1;
}

QString PredefinedListText()
{
    // The list has its own order, and from "sr" on a blank before the TAB.
    static const char *const Text = "Predefined following combinations:\r"
                                    "wd:\tWinWord\r"
                                    "ex:\tMS Excel\r"
                                    "ca:\tCalculator\r"
                                    "cf:\tControl Panel\r"
                                    "cd:\tCommand line (cmd.exe)\r"
                                    "cm:\tCharacter map\r"
                                    "ss:\tServices\r"
                                    "as:\tMicrosoft Access\r"
                                    "az:\tInstall/Remove console\r"
                                    "sr: \tUsers management console\r"
                                    "rg: \tRegedit\r"
                                    "rd: \tRemote Desktop\r"
                                    "ii: \tInternet Explorer\r"
                                    "ff: \tFireFox\r";
    return QString::fromLatin1(Text);
}

QString crLinesForDisplay(const QString &text)
{
    QString shown = text;
    // Replaces one character by one, so a text with CR LF pairs would show a blank line after each
    // line.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}
