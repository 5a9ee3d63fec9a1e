/*
 * Keeps a fixed table that pairs names of Windows tools with Linux programs that do a similar job,
 * and answers look-ups in it by name. The table is built once, on the first call that needs it,
 * and both the full listing and the name search read that one copy. Nothing here checks what is
 * installed: an entry carries its candidates in order of preference, and picking one is left to
 * the caller. The folder-opening entry differs from the rest: its flag is set and it has no
 * candidates.
 */
#include "WindowsTools.h"

namespace WindowsTools {
namespace {

// leadArgs stays empty, so nothing goes in front of the typed parameters.
Counterpart bare(const char *program)
{
    return {QString::fromLatin1(program), {}};
}
// The argument becomes a single item of leadArgs and is not split at blanks, so a program that
// needs two must get a list of two.
Counterpart with(const char *program, const char *arg)
{
    return {QString::fromLatin1(program), {QString::fromLatin1(arg)}};
}

QList<Tool> makeTable()
{
    // Order is preference here and in the lists below: x-terminal-emulator comes first because on
    // Debian-like systems it is the alternative chosen for the machine.
    const QList<Counterpart> terminals{bare("x-terminal-emulator"),
                                       bare("gnome-terminal"),
                                       bare("konsole"),
                                       bare("xfce4-terminal"),
                                       bare("mate-terminal"),
                                       bare("lxterminal"),
                                       bare("xterm")};
    const QList<Counterpart> controlPanels{
        bare("gnome-control-center"), bare("systemsettings"),    bare("xfce4-settings-manager"),
        bare("mate-control-center"),  bare("cinnamon-settings"), bare("lxqt-config")};
    const QList<Counterpart> browsers{bare("firefox"),       bare("firefox-esr"),
                                      bare("x-www-browser"), bare("chromium"),
                                      bare("google-chrome"), bare("epiphany")};
    // Internet Explorer was the system's browser: prefer the one the system names.
    const QList<Counterpart> systemBrowsers{bare("x-www-browser"), bare("firefox-esr"),
                                            bare("firefox"),       bare("chromium"),
                                            bare("google-chrome"), bare("epiphany")};
    // "libreoffice --writer" backs up lowriter where just the main launcher is on PATH.
    const QList<Counterpart> writers{bare("lowriter"), with("libreoffice", "--writer"),
                                     bare("abiword"), bare("calligrawords")};
    const QList<Counterpart> editors{bare("gnome-text-editor"),
                                     bare("gedit"),
                                     bare("kate"),
                                     bare("kwrite"),
                                     bare("mousepad"),
                                     bare("pluma"),
                                     bare("xed"),
                                     bare("featherpad"),
                                     bare("leafpad")};

    // Fills Tool in the order its fields are declared, with opensFolder false; an entry that opens
    // a folder has to be spelled out in full.
    auto tool = [](const char *name, QList<Counterpart> counterparts) {
        return Tool{QString::fromLatin1(name), false, std::move(counterparts)};
    };
    // Names must stay unique, since find() stops at the first match and a second entry of the same
    // name would not be reached.
    return {
        tool("winword.exe", writers),
        tool("wordpad.exe", writers),
        tool("excel.exe", {bare("localc"), with("libreoffice", "--calc"), bare("gnumeric"),
                           bare("calligrasheets")}),
        tool("msaccess.exe", {bare("lobase"), with("libreoffice", "--base"), bare("kexi")}),
        tool("calc.exe", {bare("gnome-calculator"), bare("kcalc"), bare("galculator"),
                          bare("qalculate-gtk"), bare("mate-calc"), bare("xcalc")}),
        tool("iexplore.exe", systemBrowsers),
        tool("firefox.exe", browsers),
        // No desktop ships a viewer of system services; the nearest thing is
        // the system monitor, which shows what runs.
        tool("services.msc", {bare("gnome-system-monitor"), bare("plasma-systemmonitor"),
                              bare("ksysguard"), bare("xfce4-taskmanager"), bare("lxtask")}),
        tool("taskmgr.exe", {bare("gnome-system-monitor"), bare("plasma-systemmonitor"),
                             bare("ksysguard"), bare("xfce4-taskmanager"), bare("lxtask")}),
        tool("cmd.exe", terminals),
        tool("config.exe", controlPanels),
        tool("control.exe", controlPanels),
        tool("appwiz.cpl",
             {bare("gnome-software"), bare("plasma-discover"), bare("synaptic-pkexec")}),
        tool("charmap.exe", {bare("gucharmap"), bare("kcharselect"), bare("gnome-characters")}),
        tool("mstsc.exe",
             {bare("remmina"), bare("krdc"), bare("gnome-connections"), bare("vinagre")}),
        tool("lusrmgr.msc",
             {with("gnome-control-center", "user-accounts"), bare("users-admin"), bare("kuser")}),
        tool("regedit.exe", {bare("dconf-editor"), bare("gconf-editor")}),
        tool("notepad.exe", editors),
        tool("mspaint.exe", {bare("pinta"), bare("kolourpaint"), bare("gimp")}),
        Tool{QStringLiteral("explorer.exe"), true, {}},
    };
}

} // namespace

// The static is initialised once, even with several threads calling, and is const, so pointers
// into it stay good until the program ends.
const QList<Tool> &all()
{
    static const QList<Tool> table = makeTable();
    return table;
}

// The whole name has to match, extension included: "CALC.EXE" finds calc.exe, while "calc" or a
// name with a folder in front gives null. The caller does not own the result.
const Tool *find(const QString &name)
{
    for (const Tool &tool : all()) {
        if (name.compare(tool.name, Qt::CaseInsensitive) == 0)
            return &tool;
    }
    return nullptr;
}

} // namespace WindowsTools
