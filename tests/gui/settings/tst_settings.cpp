// The settings load and save as the main window does them: real widgets,
// the fake platform, and a settings file in a temporary XDG_CONFIG_HOME.
#include "CatalogueModel.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "FloatSpinEdit.h"
#include "HotKeyCaptureEdit.h"
#include "IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeView>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The section that holds the options; the other sections of the file are launch items, with the
// code as section name. The load compares this name exactly, so a spelling in other letter case
// counts as an item.
const QString Common = QStringLiteral("DovraneCommonSettings");

// Set before QApplication exists: whether this process has mount points of
// its own (then the failures below can be staged as root too).
bool g_privateMounts = false;

// Answers true only when all three steps succeed. On false the mount-based stagings are not
// attempted, and tests that need them skip themselves.
bool enterPrivateMountNamespace()
{
    // Creating a mount namespace needs administrator rights, and an ordinary user can stage a
    // read-only folder with permissions instead.
    if (geteuid() != 0)
        return false;
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here may reach the rest of the machine.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A temporary XDG_CONFIG_HOME with the settings file and the autostart entry
// in their places. The variable is set before a form is built.
struct Home
{
    // Destroyed after the destructor's body has run, so the folders are unmounted and writable
    // again by the time QTemporaryDir deletes its tree.
    QTemporaryDir dir;
    // Mount points in the order they were made; the destructor undoes them backwards.
    QStringList mounts;
    // Folders whose permissions were reduced with chmod, for the case that the tests do not run as
    // root.
    QStringList readOnly;

    Home()
    {
        // The variable belongs to the whole process and is not restored here, so one Home should
        // live at a time and has to be built before the Window that is to use it.
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        // The folder exists from the start, even in tests that write no settings file, so that it
        // can be mounted over or made read-only.
        QDir().mkpath(settingsDir());
    }
    ~Home()
    {
        // Deleting the entries of a folder needs write permission on that folder, so without this
        // step the temporary tree would be left behind.
        for (const QString &folder : std::as_const(readOnly))
            chmod(QFile::encodeName(folder).constData(), 0700);
        // Last mounted goes first, which also suits mounts that lie inside each other. MNT_DETACH
        // takes the mount away even if a file on it is still open.
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    QString settingsDir() const { return dir.path() + QStringLiteral("/Tavolin"); }
    QString iniPath() const { return settingsDir() + QStringLiteral("/tavolin.ini"); }
    QString autostartPath() const
    {
        return dir.path() + QStringLiteral("/autostart/Tavolin.desktop");
    }

    // Creates the missing parent folders and replaces an existing file. When the QVERIFY fails it
    // records the failure and leaves this function, but the calling test goes on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void writeIni(const QByteArray &content) const { writeFile(iniPath(), content); }
    // A missing or unreadable file gives the same empty array as an empty file, so tests that care
    // about the difference ask QFile::exists.
    QByteArray readIni() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Parses the file anew on each call, so the result shows what is on disk at that moment and
    // does not follow later saves.
    IniFile ini() const { return IniFile::fromBytes(readIni()); }
    QString common(const QString &key) const { return ini().readString(Common, key); }

    // A folder becomes read-only (a read-only mount for root, whom
    // permissions do not stop). False when that cannot be staged here.
    bool makeReadOnly(const QString &folder)
    {
        const QByteArray dirName = QFile::encodeName(folder);
        if (geteuid() != 0) {
            // Noted before the chmod, so the destructor restores the permissions whatever the call
            // answers. Mode 0500 still lets the owner list and enter the folder but not create,
            // rename or remove anything in it.
            readOnly.append(folder);
            return chmod(dirName.constData(), 0500) == 0;
        }
        if (!g_privateMounts)
            return false;
        // Binding the folder onto itself turns it into a mount point of its own, whose flags can
        // then be changed without touching the file system around it.
        if (mount(dirName.constData(), dirName.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        // Noted between the two mount calls: if the second one fails, the bind mount already
        // exists and still has to be undone.
        mounts.append(folder);
        // The read-only flag needs this second call, because Linux ignores it while a bind mount
        // is being created. MS_BIND next to MS_REMOUNT limits the change to this one mount point.
        return mount(nullptr, dirName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr) == 0;
    }
    bool makeSettingsDirReadOnly() { return makeReadOnly(settingsDir()); }
    // The settings folder on a file system of `bytes` bytes.
    bool makeSettingsDirSmall(int bytes)
    {
        // Unlike makeReadOnly, this has no variant for ordinary users, because a size limit cannot
        // be imitated with permissions.
        if (!g_privateMounts)
            return false;
        const QByteArray dirName = QFile::encodeName(settingsDir());
        const QByteArray options = "size=" + QByteArray::number(bytes);
        // The new file system covers the folder and hides what was in it. A settings file must
        // therefore be written after this call, not before it.
        if (mount("tmpfs", dirName.constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        mounts.append(settingsDir());
        return true;
    }
};

// One main window over a fake platform.
struct Window
{
    // Declared before the form on purpose: members are destroyed in reverse order, so the form
    // goes first and never outlives the platform it was given.
    FakePlatform fake;
    std::unique_ptr<TMainForm> form;

    // The constructor of the form already loads the settings and the autostart entry, so a test
    // puts its files in place before it declares a Window.
    Window() : form(std::make_unique<TMainForm>(fake.bundle())) {}
    TMainForm *operator->() const { return form.get(); }
    TMainForm &operator*() const { return *form; }

    // The form as the user sees it: shown, on the page "Options".
    void showOptions()
    {
        form->show();
        form->PageControl1->setCurrentWidget(form->TabSheet2);
        // Simulated clicks need a window that is really on screen, so this waits until it is
        // exposed. Showing may move the window, which is why tests that compare the whole file
        // move it back to StartLeft and StartTop.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Changes made directly in the item model do not set the flag, and a save without it writes no
    // items, so such tests call this before save.
    void markModified() const { form->SetSettingsModified(true); }
    // Answers false when the file could not be written; the reason is then in the string that
    // error points to, if the caller passed one.
    bool save(QString *error = nullptr) const { return form->SaveIni(error); }
};

// The keys of one section in file order, as spelled in the file.
QStringList keysOf(const QByteArray &content, const QString &section)
{
    // Works on the raw text instead of going through IniFile, so that order and spelling are
    // checked independently of the class that wrote them.
    QStringList keys;
    bool inside = false;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The length passed to mid leaves out both brackets: in "[ed]" the closing one is at
            // index 3, so two characters from index 1 give "ed". The comparison respects letter
            // case.
            inside = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed() == section;
            continue;
        }
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // An equals sign at index 0 means a line without a key name, and -1 a line without any
        // value; neither is counted.
        if (inside && eq > 0)
            keys.append(line.left(eq).trimmed());
    }
    return keys;
}

// Clicks a check box where its box is drawn.
void clickBox(QCheckBox *box)
{
    // The point lies 6 pixels from the left edge at half height, on the indicator. The centre of a
    // box much wider than its text could miss the area that reacts to clicks.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Everything but the code may be left out, which gives an item with empty texts.
LaunchItem item(const QString &code, const QString &caption = {}, const QString &file = {},
                const QString &params = {})
{
    return LaunchItem{code, caption, file, params};
}

// Keeps the order of the model's rows, so comparing the result also checks how the list is sorted.
QStringList codes(const CatalogueModel *model)
{
    QStringList out;
    for (const LaunchItem &i : model->items())
        out.append(i.LaunchCode);
    return out;
}

// Every key the save writes after a change, in its order.
const QStringList SavedCommonKeys = {
    QStringLiteral("WaitForTime"),
    QStringLiteral("SecondsToWait"),
    QStringLiteral("AlwaysOnTop"),
    QStringLiteral("ExitOnESC"),
    QStringLiteral("CloseOnDeactive"),
    QStringLiteral("CloseOnAppRun"),
    QStringLiteral("AutoSaveConfig"),
    QStringLiteral("MinimizeOnExit"),
    QStringLiteral("ShowIconInSysTraySwitch"),
    QStringLiteral("CombinationAsApp"),
    QStringLiteral("CaseSensitivitySwitch"),
    QStringLiteral("HotKey"),
    QStringLiteral("AllowHotKey"),
    QStringLiteral("WithWinKey"),
    QStringLiteral("LoadMinimized"),
    QStringLiteral("1stColWidth"),
    QStringLiteral("2stColWidth"),
    QStringLiteral("3stColWidth"),
    QStringLiteral("4stColWidth"),
    QStringLiteral("ClrInpField"),
    QStringLiteral("SwitchKeybLayout"),
    QStringLiteral("SelKeybLayout"),
};

// What a stored key set in the window, read back from its control.
QVariant controlValue(const TMainForm &f, const QString &key)
{
    // Pairs each stored key with the box it controls. The names differ in places, for example
    // "CaseSensitivitySwitch" belongs to swtCaseInsens, so a lookup by object name would not do.
    const std::pair<const char *, QCheckBox *> boxes[] = {
        {"WaitForTime", f.TimeCheckBox},
        {"AlwaysOnTop", f.AlwaysOnTopSwitch},
        {"ExitOnESC", f.ExitOnESCSwitch},
        {"CloseOnDeactive", f.CloseOnDeactiveSwitch},
        {"CloseOnAppRun", f.CloseOnAppRunSwitch},
        {"AutoSaveConfig", f.AutoSaveCFG},
        {"MinimizeOnExit", f.MinimizeOnExit},
        {"ShowIconInSysTraySwitch", f.ShowIconInSysTraySwitch},
        {"CombinationAsApp", f.chbCombinationAsApp},
        {"CaseSensitivitySwitch", f.swtCaseInsens},
        {"AllowHotKey", f.AllowHotKeySwitch},
        {"WithWinKey", f.chbWithWinKey},
        {"LoadMinimized", f.LoadMinimizedSwitch},
        {"ClrInpField", f.ClrCombntnFildOnMinSwtch},
        {"SwitchKeybLayout", f.SwitchKeybLayout},
    };
    for (const auto &[name, box] : boxes) {
        if (key == QLatin1String(name))
            return box->isChecked();
    }
    if (key == QLatin1String("SecondsToWait"))
        return f.SecondToWaitSpin->value();
    if (key == QLatin1String("FormLeft"))
        return f.x();
    if (key == QLatin1String("FormTop"))
        return f.y();
    // The position in this array is the column number: "3stColWidth" is found at index 2 and so
    // reads column 2, the third one.
    const char *widths[] = {"1stColWidth", "2stColWidth", "3stColWidth", "4stColWidth"};
    for (int c = 0; c < 4; ++c) {
        if (key == QLatin1String(widths[c]))
            return f.columnWidthValue(c);
    }
    // A key without an entry above, such as "HotKey", gives an invalid QVariant. storedValues
    // checks for that first, so a misspelled key in a row fails with its name.
    return {};
}

} // namespace

// QFETCH and addColumn carry these types through QVariant, which needs them declared as metatypes,
// and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LaunchItem)
Q_DECLARE_METATYPE(Dialogs::Button)

char *toString(const LaunchItem &i)
{
    // QCOMPARE picks this overload by the type of its arguments and prints both items when they
    // differ. QTest::toString allocates the text, and QtTest frees it.
    return QTest::toString(
        QStringLiteral("{%1|%2|%3|%4}").arg(i.LaunchCode, i.AppCaption, i.AppName, i.AppParams));
}

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Some tests switch to a locale with a decimal comma. Resetting it both before and after each
    // run keeps that from reaching the next test, even when a failed check leaves the function
    // early.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void runsInAScratchHome(); // first: the tests below set XDG_CONFIG_HOME themselves
    void firstStartLoadsTheDefaults();
    void handEditsKeptBySave_data();
    void handEditsKeptBySave();
    void handEditOfOneFieldAmongManyKept_data();
    void handEditOfOneFieldAmongManyKept();
    void savedSectionsAreTheRows_data();
    void savedSectionsAreTheRows();
    void handEditTakenInWhenNothingIsUnsaved();
    void handEditWaitsForUnsavedChanges();
    void unreadableFileSaidAtStart();
    void preparedFileSetsEveryControl();
    void storedValues_data();
    void storedValues();
    void loadMarksNothing();
    void loadSurvivesBadFiles_data();
    void loadSurvivesBadFiles();
    void loadReadsItemSections();

    void positionRule_data();
    void positionRule();
    void saveConfigOnExitOffWritesOnlyItsKey();
    void nothingModifiedWritesNothing();
    void fullSaveWritesTheKeysInOrder();
    void savingTwiceWritesTheSameFile();

    void handlersMark_data();
    void handlersMark();
    void programChangesOfBoxesMark();
    void alwaysOnTopAloneIsSaved();

    void itemSectionsOrderOnDisk();
    void trickyValuesRoundTrip_data();
    void trickyValuesRoundTrip();
    void codesDifferingInCaseInAHandEditedFile();
    void codesDifferingByALeadingByteOrderMark();
    void windowsFileShownAndKept_data();
    void windowsFileShownAndKept();

    void columnWidthValues();
    void automaticColumnFitsItsWidestText_data();
    void automaticColumnFitsItsWidestText();

    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void failedSaveQuestion_data();
    void failedSaveQuestion();
    void failedSaveAtEndOfSession();

    void autostartSwitchWritesAndRemoves();
    void autostartFailureReverts_data();
    void autostartFailureReverts();
    void autostartInvalidEntryAtLoad();
    void autostartLoadRewritesEntry();
    void autostartHiddenEntryLoadsOff();
};

// No file at all: every option takes the load default (several differ from
// the controls' design states), nothing is marked and no file is created.
void TestSettings::firstStartLoadsTheDefaults()
{
    Home home;
    Window w;
    const TMainForm &f = *w;
    QCOMPARE(f.MinimizeOnExit->isChecked(), true);
    QCOMPARE(f.TimeCheckBox->isChecked(), false); // design state: on
    QCOMPARE(f.SecondToWaitSpin->value(), 0.0);   // design state: 0.5
    QCOMPARE(f.ExitOnESCSwitch->isChecked(), true);
    QCOMPARE(f.CloseOnDeactiveSwitch->isChecked(), false);
    QCOMPARE(f.CloseOnAppRunSwitch->isChecked(), true);
    QCOMPARE(f.AlwaysOnTopSwitch->isChecked(), true); // design state: off
    QCOMPARE(f.ShowIconInSysTraySwitch->isChecked(), true);
    QCOMPARE(f.chbCombinationAsApp->isChecked(), true);
    // This switch has no key in the settings file; its state comes from the autostart entry, which
    // does not exist here.
    QCOMPARE(f.chbAutoLoadSwitch->isChecked(), false);
    QCOMPARE(f.AutoSaveCFG->isChecked(), true);
    QCOMPARE(f.AllowHotKeySwitch->isChecked(), false); // design state: on
    QCOMPARE(f.chbWithWinKey->isChecked(), false);
    QCOMPARE(f.LoadMinimizedSwitch->isChecked(), true);
    QCOMPARE(f.ClrCombntnFildOnMinSwtch->isChecked(), true);
    QCOMPARE(f.swtCaseInsens->isChecked(), true); // design state: off
    QCOMPARE(f.SwitchKeybLayout->isChecked(), true);
    QCOMPARE(f.chbUsePredefinedCombs->isChecked(), true); // not stored
    QCOMPARE(f.columnWidthValue(0), 50);
    QCOMPARE(f.columnWidthValue(1), 100);
    QCOMPARE(f.columnWidthValue(2), 100);
    QCOMPARE(f.columnWidthValue(3), 100);
    // The value a column would save and the width it really has on screen are separate readings,
    // so both are checked.
    QCOMPARE(f.ItemsList->header()->sectionSize(0), 50);
    QCOMPARE(f.ItemsList->header()->sectionSize(3), 100);
    QCOMPARE(f.OpenHotKey, ShortCut(0));
    QCOMPARE(f.Items->count(), 0);
    QCOMPARE(f.x(), 382);
    QCOMPARE(f.y(), 235);
    // StartLeft and StartTop keep the position the load gave the window. The save compares against
    // them to decide whether the window was moved.
    QCOMPARE(f.StartLeft, 382);
    QCOMPARE(f.StartTop, 235);
    QCOMPARE(f.FirstDeactivation, true);
    QCOMPARE(f.IsEditingItem, false);
    QCOMPARE(f.SettingsModified, false);
    QCOMPARE(f.PageControl1->currentWidget(), f.TabSheet1);
    // Hints stay up while the mouse rests.
    QCOMPARE(f.Combination->toolTipDuration(), 1'000'000);
    QCOMPARE(f.TimeCheckBox->toolTipDuration(), 1'000'000);
    QVERIFY(w.fake.dialogs.messages.isEmpty());
    // Loading must leave no trace on disk: neither the settings file nor the autostart entry may
    // appear just because the program was started.
    QVERIFY(!QFile::exists(home.iniPath()));
    QVERIFY(!QFile::exists(home.autostartPath()));
}

// A file where every key differs from its default.
void TestSettings::preparedFileSetsEveryControl()
{
    Home home;
    // Each switch is stored against its default: those that load on get 0 and those that load off
    // get 1. A key that was not read would therefore show up as a wrong state.
    home.writeIni("[DovraneCommonSettings]\n"
                  "FormLeft=10\nFormTop=20\nWaitForTime=1\nSecondsToWait=2.5\n"
                  "AlwaysOnTop=0\nExitOnESC=0\nCloseOnDeactive=1\nCloseOnAppRun=0\n"
                  "AutoSaveConfig=0\nMinimizeOnExit=0\nShowIconInSysTraySwitch=0\n"
                  "CombinationAsApp=0\nCaseSensitivitySwitch=0\nAllowHotKey=1\nWithWinKey=1\n"
                  "LoadMinimized=0\n1stColWidth=70\n2stColWidth=-1\n3stColWidth=33\n"
                  "4stColWidth=44\nClrInpField=0\nSwitchKeybLayout=0\n");
    Window w;
    const TMainForm &f = *w;
    QCOMPARE(f.x(), 10);
    QCOMPARE(f.y(), 20);
    QCOMPARE(f.StartLeft, 10);
    QCOMPARE(f.StartTop, 20);
    QCOMPARE(f.TimeCheckBox->isChecked(), true);
    QCOMPARE(f.SecondToWaitSpin->value(), 2.5);
    QCOMPARE(f.AlwaysOnTopSwitch->isChecked(), false);
    QCOMPARE(f.ExitOnESCSwitch->isChecked(), false);
    QCOMPARE(f.CloseOnDeactiveSwitch->isChecked(), true);
    QCOMPARE(f.CloseOnAppRunSwitch->isChecked(), false);
    QCOMPARE(f.AutoSaveCFG->isChecked(), false);
    QCOMPARE(f.MinimizeOnExit->isChecked(), false);
    QCOMPARE(f.ShowIconInSysTraySwitch->isChecked(), false);
    QCOMPARE(f.chbCombinationAsApp->isChecked(), false);
    QCOMPARE(f.swtCaseInsens->isChecked(), false);
    QCOMPARE(f.AllowHotKeySwitch->isChecked(), true);
    QCOMPARE(f.chbWithWinKey->isChecked(), true);
    QCOMPARE(f.LoadMinimizedSwitch->isChecked(), false);
    QCOMPARE(f.columnWidthValue(0), 70);
    // An automatic column reports -1 here and not its pixels. Its width on screen depends on the
    // cell texts, so the section sizes below are compared for fixed columns.
    QCOMPARE(f.columnWidthValue(1), -1);
    QCOMPARE(f.columnWidthValue(2), 33);
    QCOMPARE(f.columnWidthValue(3), 44);
    QCOMPARE(f.ItemsList->header()->sectionSize(0), 70);
    QCOMPARE(f.ItemsList->header()->sectionSize(2), 33);
    QCOMPARE(f.ClrCombntnFildOnMinSwtch->isChecked(), false);
    QCOMPARE(f.SwitchKeybLayout->isChecked(), false);
    QCOMPARE(f.SettingsModified, false);
    QVERIFY(w.fake.dialogs.messages.isEmpty());
}

// One stored value at a time: the forms of the values, and what a value
// without its key's form gives (the key's default).
void TestSettings::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("expected");

    // The C locale writes a decimal point and de_DE a decimal comma; the rows for SecondsToWait
    // depend on which of the two is in force.
    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    auto row = [&](const char *tag, const char *key, const char *stored, const QString &locale,
                   const QVariant &expected) {
        QTest::newRow(tag) << QString::fromUtf8(key) << QString::fromUtf8(stored) << locale
                           << expected;
    };
    row("bool 0", "ExitOnESC", "0", c, false);
    row("bool 7 is on", "CloseOnDeactive", "7", c, true);
    // A switch is on for every number but zero, negative ones included. CloseOnDeactive loads off
    // by default, so the result cannot come from a fallback.
    row("bool -1 is on", "CloseOnDeactive", "-1", c, true);
    // Words are not understood as switch values, and the two rows are chosen to show it: "true" is
    // stored for a key whose default is off, and "false" in the next row for one whose default is
    // on.
    row("bool word true gives default off", "AllowHotKey", "true", c, false);
    row("bool word false gives default on", "AlwaysOnTop", "false", c, true);
    row("bool yes gives default", "WithWinKey", "yes", c, false);
    // Three hexadecimal forms are read as numbers: 0x, $ and X. The default of each key in these
    // rows is the opposite of the expected state, which shows that the number was really parsed.
    row("bool 0x0 is off", "AlwaysOnTop", "0x0", c, false);
    row("bool $1 is on", "WaitForTime", "$1", c, true);
    row("bool X0 is off", "MinimizeOnExit", "X0", c, false);
    row("bool empty gives default", "LoadMinimized", "", c, true);
    row("bool quoted", "ClrInpField", "\"0\"", c, false);
    row("bool blanks around", "SwitchKeybLayout", "  0  ", c, false);
    // Hexadecimal 20 is 2 * 16 = 32, and FF in the next row is 15 * 16 + 15 = 255.
    row("int hex", "1stColWidth", "0x20", c, 32);
    row("int dollar hex", "2stColWidth", "$FF", c, 255);
    row("int minus one", "3stColWidth", "-1", c, -1);
    // A number followed by other characters is rejected as a whole, not cut to 12, so the column
    // keeps its default of 100.
    row("int malformed gives default", "4stColWidth", "12px", c, 100);
    row("int word gives default", "1stColWidth", "wide", c, 50);
    row("int left", "FormLeft", "-5", c, -5);
    row("int top malformed", "FormTop", "top", c, 235);
    row("float point", "SecondsToWait", "1.25", c, 1.25);
    row("float whole", "SecondsToWait", "3", c, 3.0);
    row("float exponent", "SecondsToWait", "1E-5", c, 1e-5);
    row("float word gives 0", "SecondsToWait", "soon", c, 0.0);
    // With a decimal comma in force both "2,5" and "2.5" are read as 2.5, so a file survives a
    // change from a point locale to a comma locale. The other way round "2,5" gives 0, as the row
    // under the C locale shows.
    row("float comma under comma locale", "SecondsToWait", "2,5", de, 2.5);
    row("float point under comma locale", "SecondsToWait", "2.5", de, 2.5);
    row("float comma under point locale gives 0", "SecondsToWait", "2,5", c, 0.0);
    row("float small comma", "SecondsToWait", "0,0625", de, 0.0625);
}

void TestSettings::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, locale);
    QFETCH(QVariant, expected);
    // Has to happen before the Window is built, because the load reads the numbers under the
    // default locale of that moment.
    QLocale::setDefault(QLocale(locale));
    Home home;
    home.writeIni(QStringLiteral("[DovraneCommonSettings]\n%1=%2\n").arg(key, stored).toUtf8());
    Window w;
    const QVariant actual = controlValue(*w, key);
    QVERIFY2(actual.isValid(), qPrintable(key));
    // Doubles go through the double overload of QCOMPARE, which allows for a tiny rounding
    // difference; the other values have to match exactly.
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(actual.toDouble(), expected.toDouble());
    else
        QCOMPARE(actual, expected);
    QCOMPARE(w->SettingsModified, false);
}

// Every box changes state during this load (so its handler runs), and the
// load clears the flag as its last step but one.
void TestSettings::loadMarksNothing()
{
    Home home;
    home.writeIni("[DovraneCommonSettings]\nWaitForTime=1\nSecondsToWait=9\nAlwaysOnTop=0\n"
                  "ExitOnESC=0\nCloseOnDeactive=1\nCloseOnAppRun=0\nMinimizeOnExit=0\n"
                  "ShowIconInSysTraySwitch=0\nCombinationAsApp=0\nCaseSensitivitySwitch=0\n"
                  "AllowHotKey=1\nWithWinKey=1\nLoadMinimized=0\nClrInpField=0\n"
                  "SwitchKeybLayout=0\n[a]\nAppName=x\n");
    // With an entry in place the autostart switch changes to on during the load as well, so its
    // handler is covered along with those of the stored options.
    Home::writeFile(home.autostartPath(), "[Desktop Entry]\nType=Application\nExec=/old/tavolin\n");
    Window w;
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), true);
    QCOMPARE(w->SettingsModified, false);
    // Nothing modified: the save leaves the file as it is.
    const QByteArray before = home.readIni();
    // Success is expected although nothing is written: a save with nothing to do is not a failure.
    QVERIFY(w.save());
    QCOMPARE(home.readIni(), before);
}

// Whatever the file holds, the load ends: values without their form take
// the defaults, and every item section it can read becomes a row.
void TestSettings::loadSurvivesBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("items"); // -1: not predictable
    QTest::addColumn<bool>("exitOnEsc");

    QByteArray binary;
    // 37 is odd, so the low byte runs through all 256 values before it repeats. The 4096 bytes
    // hold that cycle sixteen times, with line ends, brackets, equals signs and NULs among them.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37 + 11) & 0xff));
    QByteArray manySections;
    for (int i = 0; i < 50'000; ++i)
        manySections +=
            "[s" + QByteArray::number(i) + "]\nAppName=/bin/" + QByteArray::number(i) + '\n';
    // The options come after the long item on purpose: ExitOnESC=0 can take effect only if reading
    // goes on properly behind the line of 100,000 characters.
    const QByteArray longValue = "[a]\nAppParams=\"" + QByteArray(100'000, 'p') +
                                 "\"\n[DovraneCommonSettings]\nExitOnESC=0\n";

    QTest::newRow("empty") << QByteArray() << 0 << true;
    QTest::newRow("binary") << binary << -1 << true;
    // An array with an explicit length keeps the NUL bytes, at which a plain C string would end;
    // sizeof minus 1 drops just the terminator. A lone NUL is no number, so ExitOnESC falls back
    // to on.
    static const char withNuls[] = "[a]\nAppCaption=x\0y\n[DovraneCommonSettings]\n"
                                   "ExitOnESC=\0\nCloseOnAppRun=0\n";
    QTest::newRow("NUL bytes") << QByteArray(withNuls, sizeof withNuls - 1) << 1 << true;
    QTest::newRow("invalid UTF-8")
        << QByteArray("[\xff\xfe]\nAppName=\xc3\n[b]\nAppName=x\n") << 2 << true;
    // A single carriage return has to end a line. Otherwise the content would be one long line,
    // with no item and with ExitOnESC at its default.
    QTest::newRow("CR line ends") << QByteArray(
                                         "[DovraneCommonSettings]\rExitOnESC=0\r[a]\rAppName=x\r")
                                  << 1 << false;
    // Both [a] sections become rows, hence two items. ExitOnESC is 0 in its first place and 1 in
    // two later ones, and the expected "off" shows that the first one counts.
    QTest::newRow("duplicate sections and keys")
        << QByteArray("[DovraneCommonSettings]\nExitOnESC=0\nExitOnESC=1\n"
                      "[DovraneCommonSettings]\nExitOnESC=1\n[a]\nAppName=1\n[a]\nAppName=2\n")
        << 2 << false;
    QTest::newRow("value of 100,000 characters") << longValue << 1 << false;
    QTest::newRow("50,000 sections") << manySections << 50'000 << true;
}

void TestSettings::loadSurvivesBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, items);
    QFETCH(bool, exitOnEsc);
    Home home;
    home.writeIni(content);
    Window w;
    // For the binary content the number of rows depends on which bytes happen to look like section
    // headers, so there the test asks just that the load ends with its usual state.
    if (items >= 0)
        QCOMPARE(w->Items->count(), items);
    QCOMPARE(w->ExitOnESCSwitch->isChecked(), exitOnEsc);
    QCOMPARE(w->SettingsModified, false);
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    // The count is exact: the two quotes around the value are gone and none of the characters
    // between them was cut off.
    if (QTest::currentDataTag() == QByteArrayLiteral("value of 100,000 characters"))
        QCOMPARE(w->Items->item(0).AppParams.size(), 100'000);
    if (QTest::currentDataTag() == QByteArrayLiteral("duplicate sections and keys")) {
        // The first section of a name and the first key of a name are read.
        QCOMPARE(w->Items->item(0).AppName, QStringLiteral("1"));
        QCOMPARE(w->Items->item(1).AppName, QStringLiteral("1"));
    }
}

// Item sections become rows in code order; the common section (exactly so
// spelled) is not an item; missing keys read empty; quotes come off.
void TestSettings::loadReadsItemSections()
{
    Home home;
    // Quotes guard the two blanks at the end of "-a", which would otherwise be trimmed. In [b] the
    // blanks lie outside the quotes, so they are trimmed first and the quotes then come off.
    home.writeIni("[zz]\nAppCaption=Last\nAppName=/bin/zz\nAppParams=\"-a  \"\n"
                  "[DovraneCommonSettings]\nExitOnESC=0\n"
                  "[b]\nAppName=  'quoted'  \n"
                  "[dovranecommonsettings]\nAppCaption=shadow\n"
                  "[a]\nAppCaption=First\n");
    Window w;
    const CatalogueModel *m = w->Items;
    QCOMPARE(codes(m),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                          QStringLiteral("dovranecommonsettings"), QStringLiteral("zz")}));
    QCOMPARE(m->item(0), item(QStringLiteral("a"), QStringLiteral("First")));
    QCOMPARE(m->item(1), item(QStringLiteral("b"), {}, QStringLiteral("quoted")));
    // A differently spelled common section is an item, whose keys are those
    // of the first section of that name: the common section.
    QCOMPARE(m->item(2).AppCaption, QString());
    QCOMPARE(m->item(3), item(QStringLiteral("zz"), QStringLiteral("Last"),
                              QStringLiteral("/bin/zz"), QStringLiteral("-a  ")));
    QCOMPARE(w->ExitOnESCSwitch->isChecked(), false);
    QCOMPARE(w->SettingsModified, false);
}

void TestSettings::positionRule_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<bool>("positionWritten");

    // The rule behind the rows: the position is written when the left edge moved, or when the top
    // moved while auto save is on. Both keys are written together, so a move to the side alone
    // also stores the unchanged top.
    QTest::newRow("unmoved") << 0 << 0 << true << false;
    QTest::newRow("left moved") << 15 << 0 << true << true;
    QTest::newRow("top moved") << 0 << 15 << true << true;
    QTest::newRow("both moved") << 15 << 15 << true << true;
    QTest::newRow("unmoved, no auto save") << 0 << 0 << false << false;
    QTest::newRow("left moved, no auto save") << 15 << 0 << false << true;
    QTest::newRow("top moved, no auto save") << 0 << 15 << false << false;
    QTest::newRow("both moved, no auto save") << 15 << 15 << false << true;
}

void TestSettings::positionRule()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, autoSave);
    QFETCH(bool, positionWritten);
    Home home;
    // Auto save is on by default, so the rows that keep it on start without any file. That lets
    // the test see whether the save creates one.
    if (!autoSave)
        home.writeIni("[DovraneCommonSettings]\nAutoSaveConfig=0\n");
    Window w;
    // The move is relative to the position just loaded, and the window is not shown, so nothing
    // else shifts it before the save compares it with StartLeft and StartTop.
    w->move(w->x() + dx, w->y() + dy);
    QVERIFY(w.save());

    QStringList expected;
    if (positionWritten)
        expected << QStringLiteral("FormLeft") << QStringLiteral("FormTop");
    // New keys are added behind those the section already has, so the stored AutoSaveConfig comes
    // before FormLeft and FormTop.
    if (!autoSave)
        expected.prepend(QStringLiteral("AutoSaveConfig")); // already in the file
    QCOMPARE(keysOf(home.readIni(), Common), expected);
    if (autoSave && !positionWritten)
        QVERIFY2(!QFile::exists(home.iniPath()), "a save that writes nothing creates no file");
    if (positionWritten) {
        // With a move of 15 pixels the file has to hold 397 for the left edge, since the window
        // starts at 382.
        QCOMPARE(home.common(QStringLiteral("FormLeft")), QString::number(382 + dx));
        QCOMPARE(home.common(QStringLiteral("FormTop")), QString::number(235 + dy));
    }
}

// With "Save config on exit" off, changes are lost: only the key itself (and
// the position by its rule) is written; everything else stays byte for byte.
void TestSettings::saveConfigOnExitOffWritesOnlyItsKey()
{
    Home home;
    const QByteArray original = "[DovraneCommonSettings]\nExitOnESC=1\nAutoSaveConfig=1\n"
                                "[a]\nAppCaption=A\nAppName=/bin/a\nAppParams=\"\"\n";
    home.writeIni(original);
    Window w;
    w.showOptions();
    // Together with the added item this is a change that would normally be saved. The file must
    // keep ExitOnESC=1 all the same.
    clickBox(w->ExitOnESCSwitch);
    w->Items->addItem(item(QStringLiteral("new")));
    // The state of this box at the time of the save decides, not the one that was loaded: it was
    // on at the start and is switched off just here.
    clickBox(w->AutoSaveCFG);
    QCOMPARE(w->AutoSaveCFG->isChecked(), false);
    w->move(w->StartLeft, w->StartTop); // showing may have placed it elsewhere
    QVERIFY(w.save());
    QByteArray expected = original;
    // One digit is the whole difference. Comparing all bytes also catches a section that was
    // reordered, reformatted or added.
    expected.replace("AutoSaveConfig=1", "AutoSaveConfig=0");
    QCOMPARE(home.readIni(), expected);
}

// Nothing marked: no file is created, and an existing one is not touched.
void TestSettings::nothingModifiedWritesNothing()
{
    Home home;
    {
        Window w;
        w->Items->addItem(item(QStringLiteral("a"))); // not through a marking handler
        QVERIFY(w.save());
        QVERIFY(!QFile::exists(home.iniPath()));
    }
    // The comment line would not survive a file put together anew from the list, so comparing the
    // bytes shows that the file was left alone and not merely rewritten with equal values.
    const QByteArray original = "[a]\nAppName=/bin/a\n; a comment\n";
    home.writeIni(original);
    Window w;
    // The list now differs from the file, but the flag was not set, so the row's section has to
    // stay.
    w->Items->removeItem(0);
    QVERIFY(w.save());
    QCOMPARE(home.readIni(), original);
}

// After a change the common keys come in their fixed order, each from its
// control, and the items follow.
void TestSettings::fullSaveWritesTheKeysInOrder()
{
    // The seconds are written with the decimal sign of the default locale, so 0.0625 has to appear
    // as "0,0625" in the file.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Home home;
    Window w;
    w.showOptions();
    w->move(w->StartLeft, w->StartTop);
    // This click is what marks the settings modified; without it the save would write neither the
    // options nor the new item.
    clickBox(w->CloseOnDeactiveSwitch);
    w->SecondToWaitSpin->setValue(0.0625);
    w->Items->addItem(item(QStringLiteral("ed"), QStringLiteral("Editor"),
                           QStringLiteral("/usr/bin/ed"), QStringLiteral("-p '*'")));
    QVERIFY(w.save());
    const QByteArray content = home.readIni();
    // Equality of the two lists covers order, spelling and completeness at once, and also that no
    // further key is written.
    QCOMPARE(keysOf(content, Common), SavedCommonKeys);
    const IniFile ini = home.ini();
    QCOMPARE(ini.sectionNames(), (QStringList{Common, QStringLiteral("ed")}));
    QCOMPARE(ini.readString(Common, QStringLiteral("CloseOnDeactive")), QStringLiteral("1"));
    QCOMPARE(ini.readString(Common, QStringLiteral("WaitForTime")), QStringLiteral("0"));
    QCOMPARE(ini.readString(Common, QStringLiteral("AutoSaveConfig")), QStringLiteral("1"));
    QCOMPARE(ini.readString(Common, QStringLiteral("SecondsToWait")), QStringLiteral("0,0625"));
    QCOMPARE(ini.readString(Common, QStringLiteral("1stColWidth")), QStringLiteral("50"));
    QCOMPARE(ini.readString(Common, QStringLiteral("HotKey")), w->hotKeySettingForSave());
    // Parameters are put between double quotes, and the single quotes inside stay as they are.
    // When the value is read, just the outer pair comes off, which keeps quotes and blanks that
    // belong to the parameters.
    QVERIFY(content.contains("AppParams=\"-p '*'\"\n"));
    QCOMPARE(keysOf(content, QStringLiteral("ed")),
             (QStringList{QStringLiteral("AppCaption"), QStringLiteral("AppName"),
                          QStringLiteral("AppParams")}));
    QVERIFY(!content.contains("FormLeft")); // not moved
}

// The end of a session saves twice; the second run leaves the same file.
void TestSettings::savingTwiceWritesTheSameFile()
{
    Home home;
    // The item section stands before the common one, and the item is renamed below. The first save
    // thus has to remove a section, update one and append others; the second finds nothing left to
    // change.
    home.writeIni("[old]\nAppName=x\n[DovraneCommonSettings]\nExitOnESC=1\n");
    Window w;
    // A shift of 3 pixels brings the position keys into the file too, so the comparison covers
    // them as well.
    w->move(w->x() + 3, w->y());
    w->Items->setItem(0, item(QStringLiteral("renamed")));
    w->Items->addItem(item(QStringLiteral("added"), {}, {}, QStringLiteral(" p ")));
    w.markModified();
    QVERIFY(w.save());
    const QByteArray once = home.readIni();
    QVERIFY(w.save());
    QCOMPARE(home.readIni(), once);
    QVERIFY(!home.ini().sectionNames().contains(QStringLiteral("old")));
}

// What each control does to the flag when the user uses it.
void TestSettings::handlersMark_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("marks");

    // These sixteen boxes each stand for something that is kept, in the settings file or as the
    // autostart entry, so any click on them has to mark the settings.
    const char *boxes[] = {
        "ShowIconInSysTraySwitch",
        "ExitOnESCSwitch",
        "CloseOnDeactiveSwitch",
        "CloseOnAppRunSwitch",
        "TimeCheckBox",
        "AutoSaveCFG",
        "LoadMinimizedSwitch",
        "ClrCombntnFildOnMinSwtch",
        "chbAutoLoadSwitch",
        "AllowHotKeySwitch",
        "chbWithWinKey",
        "SwitchKeybLayout",
        "swtCaseInsens",
        "chbCombinationAsApp",
        "AlwaysOnTopSwitch",
        "MinimizeOnExit",
    };
    for (const char *box : boxes)
        QTest::newRow(box) << QString::fromUtf8(box) << QStringLiteral("click") << true;
    QTest::newRow("spin stepped") << QStringLiteral("SecondToWaitSpin") << QStringLiteral("step")
                                  << true;
    QTest::newRow("spin typed") << QStringLiteral("SecondToWaitSpin") << QStringLiteral("type")
                                << true;
    QTest::newRow("layout clicked")
        << QStringLiteral("lstLayoutsList") << QStringLiteral("clickEntry") << true;
    QTest::newRow("layout by arrow key")
        << QStringLiteral("lstLayoutsList") << QStringLiteral("keyDown") << true;
    // The same list and the same change of row as in the rows above, but made by code. It must not
    // mark, because otherwise each refill of the list would look like a change by the user.
    QTest::newRow("layout selected by the program")
        << QStringLiteral("lstLayoutsList") << QStringLiteral("programSelect") << false;
    // This box is not stored, so a change to it gives the save nothing to write.
    QTest::newRow("predefined combinations")
        << QStringLiteral("chbUsePredefinedCombs") << QStringLiteral("click") << false;
    QTest::newRow("hotkey typed, not applied")
        << QStringLiteral("HotKeyEdit") << QStringLiteral("typeCombination") << false;
    QTest::newRow("column sorted")
        << QStringLiteral("ItemsList") << QStringLiteral("sort") << false;
    // Widths and the window position do not set the flag themselves. New widths reach the file
    // when something else causes a full save, and the position has its own rule.
    QTest::newRow("column resized")
        << QStringLiteral("ItemsList") << QStringLiteral("resizeColumn") << false;
    QTest::newRow("window moved") << QStringLiteral("MainForm") << QStringLiteral("move") << false;
}

void TestSettings::handlersMark()
{
    QFETCH(QString, control);
    QFETCH(QString, action);
    QFETCH(bool, marks);
    Home home;
    home.writeIni("[a]\nAppName=1\n[b]\nAppName=2\n[c]\nAppName=3\n");
    Window w;
    w.showOptions();
    TMainForm &f = *w;
    // The layout list as its refill leaves it (two entries, the first one
    // selected), whoever fills it.
    if (f.lstLayoutsList->count() < 2) {
        f.lstLayoutsList->clear();
        f.lstLayoutsList->addItems({QStringLiteral("ENU"), QStringLiteral("RUS")});
        f.lstLayoutsList->setCurrentRow(0);
    }
    // Makes sure that neither showing the window nor filling the layout list has set the flag
    // already, which would make the later check meaningless.
    QCOMPARE(f.SettingsModified, false);

    // findChild searches the children of the form and never answers the form itself, hence the
    // special case for its name.
    QWidget *widget = control == QLatin1String("MainForm") ? &f : f.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    if (action == QLatin1String("click")) {
        auto *box = qobject_cast<QCheckBox *>(widget);
        QVERIFY(box);
        // The click is judged against the state the load left, so the same code serves boxes that
        // start on and boxes that start off.
        const bool before = box->isChecked();
        clickBox(box);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(f.SettingsModified, marks);
        // And back again: every change of state counts.
        f.SetSettingsModified(false);
        // The flag was cleared just before, so the check at the end of the function judges this
        // second click alone. Returning to the loaded state has to mark as well.
        clickBox(box);
        QCOMPARE(box->isChecked(), before);
    } else if (action == QLatin1String("step")) {
        f.SecondToWaitSpin->setFocus();
        // The spin box starts at 0, so a single step up already makes the value positive.
        QTest::keyClick(f.SecondToWaitSpin, Qt::Key_Up);
        QVERIFY(f.SecondToWaitSpin->value() > 0);
    } else if (action == QLatin1String("type")) {
        f.SecondToWaitSpin->setFocus();
        // With the old text selected the typed "4" replaces it; otherwise the digit would be added
        // to the number already shown.
        f.SecondToWaitSpin->selectAll();
        QTest::keyClicks(f.SecondToWaitSpin, QStringLiteral("4"));
        QCOMPARE(f.SecondToWaitSpin->value(), 4.0);
    } else if (action == QLatin1String("clickEntry")) {
        QListWidget *list = f.lstLayoutsList;
        // The rectangle is in coordinates of the viewport, which is also the widget that gets the
        // mouse events of a list, so the click goes there and not to the list itself.
        const QRect rect = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list->currentRow(), 1);
    } else if (action == QLatin1String("keyDown")) {
        QListWidget *list = f.lstLayoutsList;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
    } else if (action == QLatin1String("programSelect")) {
        // The list has the focus during the changes by code, so having the focus cannot be what
        // tells a user's choice from the program's.
        f.lstLayoutsList->setFocus();
        f.lstLayoutsList->setCurrentRow(1);
        f.lstLayoutsList->clearSelection();
        f.lstLayoutsList->setCurrentRow(0);
    } else if (action == QLatin1String("typeCombination")) {
        f.HotKeyEdit->setFocus();
        QTest::keyClick(f.HotKeyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    } else if (action == QLatin1String("sort")) {
        QHeaderView *header = f.ItemsList->header();
        // A point 5 pixels inside the second column at half the height of the header, to the right
        // of the border with the first column, where a press could start a resize.
        const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    } else if (action == QLatin1String("resizeColumn")) {
        // Done by code, but the header reports it with the same signal as a drag, so the form sees
        // what it would see from the user.
        f.ItemsList->header()->resizeSection(2, 77);
        QCOMPARE(f.columnWidthValue(2), 77);
    } else if (action == QLatin1String("move")) {
        f.move(f.x() + 20, f.y() + 20);
    } else {
        QFAIL("unknown action");
    }
    QCOMPARE(f.SettingsModified, marks);
}

// A box's handler runs also when the program changes its state.
void TestSettings::programChangesOfBoxesMark()
{
    Home home;
    Window w;
    const QList<QCheckBox *> boxes = w->TabSheet2->findChildren<QCheckBox *>();
    // Guards against a loop that passes because it found no boxes. Seventeen are the sixteen
    // marking boxes of handlersMark_data plus the one for predefined combinations.
    QVERIFY(boxes.size() >= 17);
    for (QCheckBox *box : boxes) {
        // The first of these does not mark by design. The second writes or removes a file when it
        // changes and has tests of its own further down.
        if (box == w->chbUsePredefinedCombs || box == w->chbAutoLoadSwitch)
            continue;
        w->SetSettingsModified(false);
        box->setChecked(!box->isChecked());
        QVERIFY2(w->SettingsModified, qPrintable(box->objectName()));
        w->SetSettingsModified(false);
        // Setting the state a box already has emits no signal, so its handler does not run and the
        // flag stays clear.
        box->setChecked(box->isChecked()); // no change of state
        QVERIFY2(!w->SettingsModified, qPrintable(box->objectName()));
    }
}

// "Always on top" or "Minimize on exit" changed alone is no longer lost.
void TestSettings::alwaysOnTopAloneIsSaved()
{
    Home home;
    {
        Window w;
        w.showOptions();
        w->move(w->StartLeft, w->StartTop);
        // Both options load as on without a file, so one click each has to store 0, and the second
        // window has to read them back as off.
        clickBox(w->AlwaysOnTopSwitch);
        clickBox(w->MinimizeOnExit);
        QVERIFY(w.save());
    }
    QCOMPARE(home.common(QStringLiteral("AlwaysOnTop")), QStringLiteral("0"));
    QCOMPARE(home.common(QStringLiteral("MinimizeOnExit")), QStringLiteral("0"));
    Window again;
    QCOMPARE(again->AlwaysOnTopSwitch->isChecked(), false);
    QCOMPARE(again->MinimizeOnExit->isChecked(), false);
}

// Sections of items that stay keep their places (values replaced in place);
// a renamed or deleted item's section goes; new and renamed ones come last.
void TestSettings::itemSectionsOrderOnDisk()
{
    Home home;
    // The file order b, a, c, e differs from the order of the list, which sorts by code. That way
    // the test can tell whether a save keeps the places in the file or writes in list order.
    home.writeIni("[b]\nAppCaption=B\nAppName=/bin/b\nAppParams=\"\"\n"
                  "[a]\nAppCaption=A\nAppName=/bin/a\nAppParams=\"\"\n"
                  "[c]\nAppCaption=C\nAppName=/bin/c\nAppParams=\"\"\n"
                  "[e]\nAppCaption=E\nAppName=/bin/e\nAppParams=\"\"\n");
    {
        Window w;
        CatalogueModel *m = w->Items;
        QCOMPARE(codes(m), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                        QStringLiteral("c"), QStringLiteral("e")}));
        m->addItem(item(QStringLiteral("d"), QStringLiteral("D")));
        // Rows are looked up by code each time, because adding, renaming or removing an item can
        // move the others to different row numbers.
        m->setItem(m->findExact(QStringLiteral("a")),
                   item(QStringLiteral("A"), QStringLiteral("A renamed")));
        m->setItem(
            m->findExact(QStringLiteral("b")),
            item(QStringLiteral("b"), QStringLiteral("B changed"), QStringLiteral("/bin/b")));
        m->removeItem(m->findExact(QStringLiteral("c")));
        w.markModified();
        QVERIFY(w.save());
    }
    const IniFile ini = home.ini();
    // "a" renamed to "A" (a change of letter case only): its section goes and
    // the new one is appended.
    QCOMPARE(ini.sectionNames(), (QStringList{QStringLiteral("b"), QStringLiteral("e"), Common,
                                              QStringLiteral("A"), QStringLiteral("d")}));
    QCOMPARE(ini.readString(QStringLiteral("b"), QStringLiteral("AppCaption")),
             QStringLiteral("B changed"));
    // The caption is exchanged within its section, the other two keys keep their lines, and [e]
    // follows directly now that [a] and [c] between them are gone.
    QVERIFY(home.readIni().startsWith("[b]\nAppCaption=B changed\nAppName=/bin/b\nAppParams=\"\"\n"
                                      "[e]\n"));
    Window again;
    QCOMPARE(codes(again->Items), (QStringList{QStringLiteral("A"), QStringLiteral("b"),
                                               QStringLiteral("d"), QStringLiteral("e")}));
}

void TestSettings::trickyValuesRoundTrip_data()
{
    QTest::addColumn<LaunchItem>("written");
    QTest::addColumn<LaunchItem>("readBack");

    // For values that have to come back exactly as they were given; the code doubles as the name
    // of the row.
    auto same = [](const LaunchItem &i) { QTest::newRow(qPrintable(i.LaunchCode)) << i << i; };
    same(item(QStringLiteral("quotes"), QStringLiteral("cap"), QStringLiteral("/bin/x"),
              QStringLiteral("\"a b\" 'c'")));
    same(item(QStringLiteral("blanks"), QStringLiteral("cap"), QStringLiteral("/bin/x"),
              QStringLiteral("  -v  ")));
    // Just the first equals sign of a line divides key from value, and a semicolon inside a value
    // starts no comment, so both have to come back.
    same(item(QStringLiteral("eq"), QStringLiteral("a=b;c"), QStringLiteral("/bin/x=1"),
              QStringLiteral("k=v; ;x")));
    same(item(QStringLiteral("ru"), QStringLiteral("Привет, мир"), QStringLiteral("/opt/ü/прог"),
              QStringLiteral("--name=Ελληνικά")));
    same(item(QStringLiteral("empty")));
    same(item(QStringLiteral("код"), QStringLiteral("кириллица")));
    // A semicolon in the section name, and one as the first character of a value, must not turn
    // the line into a comment.
    same(item(QStringLiteral("semi;colon"), QStringLiteral(";not a comment")));
    // Caption and file are written bare: blanks at their ends are lost and
    // an enclosing pair of quotes comes off.
    QTest::newRow("bare caption and file")
        << item(QStringLiteral("bare"), QStringLiteral("  spaced  "),
                QStringLiteral("\"/bin/quoted\""))
        << item(QStringLiteral("bare"), QStringLiteral("spaced"), QStringLiteral("/bin/quoted"));
    QTest::newRow("single quotes") << item(QStringLiteral("sq"), QStringLiteral("'single'"))
                                   << item(QStringLiteral("sq"), QStringLiteral("single"));
    // A file may begin with U+FEFF as a byte order mark, but here the character begins the code
    // and each of the texts, where it is content and must not be stripped.
    const QString mark(QChar(0xFEFF));
    same(item(mark + QStringLiteral("bom"), mark + QStringLiteral("caption"),
              mark + QStringLiteral("/bin/x"), mark + QStringLiteral("-p")));
}

void TestSettings::trickyValuesRoundTrip()
{
    QFETCH(LaunchItem, written);
    QFETCH(LaunchItem, readBack);
    Home home;
    {
        Window w;
        w->Items->addItem(written);
        w.markModified();
        QVERIFY(w.save());
    }
    {
        // The second round loads and saves what the first one wrote, and the third window reads it
        // again. A value may change once, like "  spaced  " to "spaced", but must then stay the
        // same for good.
        Window w;
        QCOMPARE(w->Items->count(), 1);
        QCOMPARE(w->Items->item(0), readBack);
        w.markModified();
        QVERIFY(w.save());
    }
    Window w;
    QCOMPARE(w->Items->item(0), readBack);
}

// Codes that differ only in letter case can only come from a hand-edited
// file. Both sections become rows, each reading the first section of its
// name (names match ignoring case); the save writes both rows into that
// section, the later row's values last.
void TestSettings::codesDifferingInCaseInAHandEditedFile()
{
    Home home;
    home.writeIni("[abc]\nAppCaption=lower\nAppName=/bin/lower\n"
                  "[ABC]\nAppCaption=upper\nAppName=/bin/upper\n");
    {
        Window w;
        // Sorted before the comparison, so the test does not depend on which of the two rows the
        // list puts first.
        QStringList both = codes(w->Items);
        both.sort();
        QCOMPARE(both, (QStringList{QStringLiteral("ABC"), QStringLiteral("abc")}));
        QCOMPARE(w->Items->item(0).AppCaption, QStringLiteral("lower"));
        QCOMPARE(w->Items->item(1).AppCaption, QStringLiteral("lower"));
        // The row that comes later in the list writes last.
        const int last = w->Items->count() - 1;
        // The edited text goes to the last row whichever spelling that one has; the row before it
        // still holds "lower" and is overwritten in the shared section.
        w->Items->setItem(last, item(w->Items->item(last).LaunchCode, QStringLiteral("edited"),
                                     QStringLiteral("/bin/edited")));
        w.markModified();
        QVERIFY(w.save());
    }
    const IniFile ini = home.ini();
    // Both spellings are looked up because either one leads to the first section whose name
    // matches regardless of letter case.
    QCOMPARE(ini.readString(QStringLiteral("abc"), QStringLiteral("AppCaption")),
             QStringLiteral("edited"));
    QCOMPARE(ini.readString(QStringLiteral("ABC"), QStringLiteral("AppCaption")),
             QStringLiteral("edited"));
    // Each row names its own section exactly, so the clean-up keeps both, and
    // both rows come back, reading the values the later row wrote.
    Window w;
    QCOMPARE(w->Items->count(), 2);
    for (const LaunchItem &i : w->Items->items())
        QCOMPARE(i.AppCaption, QStringLiteral("edited"));
}

// A U+FEFF that begins a code is part of it: the two items stay two.
void TestSettings::codesDifferingByALeadingByteOrderMark()
{
    const QString mark(QChar(0xFEFF));
    Home home;
    {
        Window w;
        // To the eye the two codes look the same, since U+FEFF has no visible shape. Treating them
        // as equal would lose one of the items at the save or at the next load.
        w->Items->addItem(item(QStringLiteral("ab"), QStringLiteral("plain")));
        w->Items->addItem(item(mark + QStringLiteral("ab"), mark + QStringLiteral("marked")));
        w.markModified();
        QVERIFY(w.save());
    }
    Window w;
    QStringList both = codes(w->Items);
    both.sort();
    QCOMPARE(both, (QStringList{QStringLiteral("ab"), mark + QStringLiteral("ab")}));
    // Checks that each code still has its own caption: if the two sections were mixed up, the
    // number of rows would be right but the texts swapped.
    for (const LaunchItem &i : w->Items->items())
        QCOMPARE(i.AppCaption, i.LaunchCode == QStringLiteral("ab")
                                   ? QStringLiteral("plain")
                                   : mark + QStringLiteral("marked"));
}

// A file written on Windows in its 8-bit code page shows its texts as
// written, and a save after a change loses none of them.
void TestSettings::windowsFileShownAndKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("captions"); // in code order
    QTest::addColumn<QString>("typed");        // a caption the user gives the first item
    // The captions contain umlauts and a dash outside ASCII, which are single bytes in such a code
    // page and not valid UTF-8, so reading the file as UTF-8 would spoil them.
    QTest::newRow("West European")
        << QStringLiteral("windows-1252.ini")
        << QStringList{QStringLiteral("Firefox für Büro"), QStringLiteral("Kalender – Bürozeiten"),
                       QStringLiteral("Müller & Söhne"), QStringLiteral("Notizen über Größen"),
                       QStringLiteral("Terminal")}
        << QStringLiteral("Straße");
    QTest::newRow("Cyrillic") << QStringLiteral("windows-1251.ini")
                              << QStringList{QStringLiteral("Блокнот"), QStringLiteral("Почта"),
                                             QStringLiteral("Погода на неделю"),
                                             QStringLiteral("Документы"),
                                             QStringLiteral("Калькулятор")}
                              << QStringLiteral("Ёжик");
}

void TestSettings::windowsFileShownAndKept()
{
    QFETCH(QString, file);
    QFETCH(QStringList, captions);
    QFETCH(QString, typed);
    // TAVOLIN_FIXTURES is a string literal set by the build and joined to the slash at compile
    // time. The fixture is read here and copied into the temporary home, so the saves never touch
    // it.
    QFile fixture(QStringLiteral(TAVOLIN_FIXTURES "/") + file);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    Home home;
    home.writeIni(fixture.readAll());
    QList<LaunchItem> before;
    {
        Window w;
        QStringList shown;
        for (const LaunchItem &i : w->Items->items())
            shown.append(i.AppCaption);
        QCOMPARE(shown, captions);
        // Taken after the load and then given the same change as the window, so it describes what
        // the next window has to show.
        before = w->Items->items();
        LaunchItem changed = before.first();
        changed.AppCaption = typed;
        w->Items->setItem(0, changed);
        before.first() = changed;
        w.markModified();
        QVERIFY(w.save());
    }
    Window w;
    // Compares whole items, not just captions, so files and parameters have to survive the save
    // together with the texts that were not edited.
    QCOMPARE(w->Items->items(), before);
}

// Stored -1 makes a column automatic (it fits its cells and saves as -1);
// a column the user drags holds its pixels; "Autoresize columns" sets -1.
void TestSettings::columnWidthValues()
{
    Home home;
    // One column starts automatic and one with a fixed width; the two without a key take the
    // default of 100 and are set by code further down.
    home.writeIni("[DovraneCommonSettings]\n1stColWidth=-1\n2stColWidth=120\n"
                  "[a-very-long-launch-code-indeed]\nAppName=x\n[b]\nAppName=y\n");
    Window w;
    w.showOptions();
    QHeaderView *header = w->ItemsList->header();
    QCOMPARE(w->columnWidthValue(0), -1);
    // Remembered as a lower limit for the check after a longer code is added. It has to exceed 50,
    // the width this column would have by default.
    const int fitted = header->sectionSize(0);
    QVERIFY2(fitted > 50, "the automatic column fits its longest code");

    // The column fits again when its texts change.
    w->Items->addItem(item(QStringLiteral("an-even-longer-launch-code-than-the-first-one")));
    QVERIFY(header->sectionSize(0) > fitted);

    header->resizeSection(1, 61); // as the user's drag does
    QCOMPARE(w->columnWidthValue(1), 61);
    w->setColumnWidthValue(2, -1);
    w->setColumnWidthValue(3, 70);
    QCOMPARE(header->sectionSize(3), 70);
    // None of these changes of width has set the flag, which is why the test marks the settings
    // itself before it saves.
    QCOMPARE(w->SettingsModified, false);
    w.markModified();
    QVERIFY(w.save());
    QCOMPARE(home.common(QStringLiteral("1stColWidth")), QStringLiteral("-1"));
    QCOMPARE(home.common(QStringLiteral("2stColWidth")), QStringLiteral("61"));
    QCOMPARE(home.common(QStringLiteral("3stColWidth")), QStringLiteral("-1"));
    QCOMPARE(home.common(QStringLiteral("4stColWidth")), QStringLiteral("70"));
}

// An automatic column is as wide as its widest cell text, whatever the
// number of characters says, in any script.
void TestSettings::automaticColumnFitsItsWidestText_data()
{
    QTest::addColumn<QStringList>("captions");
    // The caption with fewer letters is the wider one on screen, so a column measured by the
    // longest string would come out too narrow.
    QTest::newRow("narrow letters outnumber wide ones")
        << QStringList{QStringLiteral("iiiiiiiiiiiiiiii"), QStringLiteral("WWWWWWWWW"),
                       QStringLiteral("lllllllllllllllllll")};
    QTest::newRow("other scripts")
        << QStringList{QStringLiteral("abc"), QStringLiteral("中文字符很宽的标题"),
                       QStringLiteral("مرحبا بالعالم"), QStringLiteral("Ölçü")};
    // Each accented letter consists of two characters, the letter and U+0301, but takes the room
    // of one. The first caption has twice as many characters as the second at about the same
    // width.
    QTest::newRow("combining marks")
        << QStringList{QStringLiteral("e\u0301e\u0301e\u0301"), QStringLiteral("eee")};
    QStringList many;
    // The captions run from "caption 0000" to "caption 0299", and the wide one added behind them
    // also has 12 characters. Neither length nor a look at the first rows would find it.
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("caption %1").arg(i, 4, 10, QLatin1Char('0')));
    many.append(QStringLiteral("caption WWWW"));
    QTest::newRow("many of about the same width") << many;
}

void TestSettings::automaticColumnFitsItsWidestText()
{
    QFETCH(QStringList, captions);
    Home home;
    Window w;
    QList<LaunchItem> items;
    for (int i = 0; i < captions.size(); ++i)
        items.append(item(QStringLiteral("c%1").arg(i), captions.at(i)));
    w->Items->addItems(items);
    w->setColumnWidthValue(1, -1);
    // The cells are drawn in the font of the list, so the texts are measured with the same one.
    const QFontMetrics metrics(w->ItemsList->font());
    int widest = 0;
    for (const QString &c : std::as_const(captions))
        widest = std::max(widest, metrics.horizontalAdvance(c));
    const int width = w->ItemsList->header()->sectionSize(1);
    QVERIFY2(width >= widest, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(widest)));
    // The upper limit leaves 24 pixels for the margins of a cell. It rejects a column that is
    // merely generous instead of fitted to its text.
    QVERIFY2(width <= widest + 24, qPrintable(QStringLiteral("%1 > %2").arg(width).arg(widest)));
}

// A save that cannot be carried out leaves the old file whole and answers
// the error text that the error box shows.
void TestSettings::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message"); // %1: the settings path
    const QString writeFailed = QStringLiteral("Unable to write to %1: ");
    const QString notRead =
        QStringLiteral("Unable to save to %1: it could not be read at the "
                       "start (Is a directory), and its settings would be lost");
    QTest::newRow("read-only folder")
        << QStringLiteral("readOnly") << writeFailed + QStringLiteral("Read-only file system");
    QTest::newRow("settings path is a folder") << QStringLiteral("folder") << notRead;
    QTest::newRow("settings folder is a file")
        << QStringLiteral("folderIsFile") << writeFailed + QStringLiteral("Not a directory");
    QTest::newRow("full disk") << QStringLiteral("full")
                               << writeFailed + QStringLiteral("No space left on device");
    // A small file is written whole only at its last flush: its error counts too.
    QTest::newRow("full disk, a small file")
        << QStringLiteral("fullSmall") << writeFailed + QStringLiteral("No space left on device");
    // The file could not be read at the start, so the list lacks its items;
    // readable again at the exit, it must not lose them to the save.
    QTest::newRow("unreadable at the start") << QStringLiteral("unreadAtStart") << notRead;
    // A text the file cannot hold on one line is not written at all.
    QTest::newRow("a line break in a caption")
        << QStringLiteral("lineBreak") << QStringLiteral("Unable to write to %1");
}

void TestSettings::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    Home home;
    const QByteArray original = "[DovraneCommonSettings]\nExitOnESC=1\n[a]\nAppName=/bin/a\n";
    QString path = home.iniPath();
    if (how.startsWith(QLatin1String("full"))) {
        if (!home.makeSettingsDirSmall(16 * 1024))
            QSKIP("cannot mount a small file system here");
    }
    if (how == QLatin1String("folder") || how == QLatin1String("unreadAtStart")) {
        QVERIFY(QDir().mkpath(home.iniPath()));
    } else if (how == QLatin1String("folderIsFile")) {
        QVERIFY(QDir(home.settingsDir()).removeRecursively());
        Home::writeFile(home.settingsDir(), original);
    } else {
        home.writeIni(original);
    }
    Window w;
    if (how == QLatin1String("unreadAtStart")) {
        QVERIFY(QDir(home.iniPath()).removeRecursively());
        home.writeIni(original);
    }
    if (how == QLatin1String("fullSmall")) {
        // Full to its last byte.
        QFile filler(home.settingsDir() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) == 512) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }
    if (how == QLatin1String("lineBreak"))
        w->Items->addItem(item(QStringLiteral("b"), QStringLiteral("Title\nAppName=/bin/other"),
                               QStringLiteral("/bin/b")));
    if (how == QLatin1String("readOnly")) {
        if (!home.makeSettingsDirReadOnly())
            QSKIP("cannot make a folder read-only for this user here");
    }
    w->ExitOnESCSwitch->setChecked(false);
    if (how == QLatin1String("full")) {
        // More than the small file system holds.
        QList<LaunchItem> many;
        for (int i = 0; i < 2000; ++i)
            many.append(item(QStringLiteral("code%1").arg(i), QStringLiteral("caption %1").arg(i),
                             QStringLiteral("/usr/bin/program%1").arg(i)));
        w->Items->addItems(many);
    }
    QString error;
    QVERIFY(!w.save(&error));
    QCOMPARE(error, message.arg(path));
    if (how == QLatin1String("folder"))
        QVERIFY(QFileInfo(home.iniPath()).isDir());
    else if (how == QLatin1String("folderIsFile"))
        QVERIFY(QFileInfo(home.settingsDir()).isFile());
    else
        QCOMPARE(home.readIni(), original);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
             how == QLatin1String("folderIsFile") || how == QLatin1String("folder") ? 0
             : how == QLatin1String("fullSmall")                                    ? 2
                                                                                    : 1);
}

// After a failed save at an exit: the error box, then the question.
void TestSettings::failedSaveQuestion_data()
{
    QTest::addColumn<Dialogs::Button>("answer");
    QTest::addColumn<bool>("quit");
    QTest::newRow("yes: quit without saving") << Dialogs::Button::Yes << true;
    QTest::newRow("no: stay") << Dialogs::Button::No << false;
}

void TestSettings::failedSaveQuestion()
{
    QFETCH(Dialogs::Button, answer);
    QFETCH(bool, quit);
    Home home;
    QVERIFY(QDir().mkpath(home.iniPath()));
    Window w;
    w.fake.dialogs.messages.clear(); // the start's box: the file cannot be read
    w.markModified();
    QString error;
    QVERIFY(!w.save(&error));
    w.fake.dialogs.answers.enqueue(Dialogs::Button::Ok);
    w.fake.dialogs.answers.enqueue(answer);
    QCOMPARE(w->reportFailedSave(error, false), quit);
    const QList<FakeDialogs::Message> &shown = w.fake.dialogs.messages;
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].caption, QStringLiteral("Tavolin"));
    QCOMPARE(shown[0].text, error + QLatin1Char('.'));
    QCOMPARE(shown[0].icon, Dialogs::Icon::Error);
    QCOMPARE(shown[0].buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
    QCOMPARE(shown[1].caption, QStringLiteral("Tavolin"));
    QVERIFY(shown[1].text.contains(QStringLiteral("Quit without saving?")));
    QCOMPARE(shown[1].buttons, (QList<Dialogs::Button>{Dialogs::Button::Yes, Dialogs::Button::No}));
}

// At the end of the session nobody answers a box: the error goes to
// standard error and the program ends.
void TestSettings::failedSaveAtEndOfSession()
{
    Home home;
    Window w;
    QTemporaryFile captured;
    QVERIFY(captured.open());
    // Writes out what the C library still holds for standard error, so earlier output does not end
    // up in the captured text.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    QVERIFY(savedStderr >= 0);
    // From here on everything written to standard error goes into the temporary file, while
    // savedStderr keeps the way back.
    QVERIFY(dup2(captured.handle(), STDERR_FILENO) >= 0);
    // The result is kept and checked after standard error is restored. A failing check leaves the
    // function at once, and standard error would stay redirected for the tests that follow.
    const bool goOn =
        w->reportFailedSave(QStringLiteral("Unable to write to /x/tavolin.ini"), true);
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    QVERIFY(goOn);
    QVERIFY(w.fake.dialogs.messages.isEmpty());
    // The capture shares its file offset with the redirected descriptor, so it stands behind the
    // text just written and has to go back to the start.
    captured.seek(0);
    QCOMPARE(captured.readAll(), QByteArray("tavolin: Unable to write to /x/tavolin.ini.\n"));
}

void TestSettings::autostartSwitchWritesAndRemoves()
{
    Home home;
    Window w;
    w.showOptions();
    // The click itself writes the entry; no save is called in this test. The second click in the
    // same way removes the file at once.
    clickBox(w->chbAutoLoadSwitch);
    QVERIFY(w->chbAutoLoadSwitch->isChecked());
    QVERIFY(w->SettingsModified);
    QFile entry(home.autostartPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    entry.close();
    QVERIFY(content.contains("[Desktop Entry]"));
    // The entry has to name the program that is running now, which here is the test executable
    // itself.
    QVERIFY2(content.contains(QCoreApplication::applicationFilePath().toUtf8()), content);

    // Cleared so that the check after the second click shows that switching off marks the settings
    // too.
    w->SetSettingsModified(false);
    clickBox(w->chbAutoLoadSwitch);
    QVERIFY(!w->chbAutoLoadSwitch->isChecked());
    QVERIFY(w->SettingsModified);
    QVERIFY(!QFile::exists(home.autostartPath()));
    QVERIFY(w.fake.dialogs.messages.isEmpty());
}

// An entry that cannot be written or removed is reported, and the switch
// shows what is on disk again (still marking the settings modified).
void TestSettings::autostartFailureReverts_data()
{
    QTest::addColumn<bool>("entryBefore");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("cannot write: read-only folder") << false << QStringLiteral("readOnly") << false;
    QTest::newRow("cannot remove: read-only folder") << true << QStringLiteral("readOnly") << true;
    QTest::newRow("cannot write: the folder is a file")
        << false << QStringLiteral("folderIsFile") << false;
    // A folder with something in it where the entry was: not removable, and
    // no desktop entry either, so the switch shows "off".
    QTest::newRow("cannot remove: the entry is a folder")
        << true << QStringLiteral("entryIsFolder") << false;
}

void TestSettings::autostartFailureReverts()
{
    QFETCH(bool, entryBefore);
    QFETCH(QString, how);
    QFETCH(bool, shownAfter);
    Home home;
    const QString folder = QFileInfo(home.autostartPath()).absolutePath();
    // The folder is created even when no entry is wanted, because the read-only case needs an
    // existing folder to work on.
    QVERIFY(QDir().mkpath(folder));
    if (entryBefore)
        Home::writeFile(home.autostartPath(), "[Desktop Entry]\nType=Application\nExec=/x\n");
    Window w;
    // Confirms the starting point: the switch loads on exactly when there is an entry.
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), entryBefore);
    if (how == QLatin1String("readOnly")) {
        // The obstacle is put up after the window has loaded, because the load may itself rewrite
        // an existing entry and would run into it too early.
        if (!home.makeReadOnly(folder))
            QSKIP("cannot make a folder read-only for this user here");
    } else if (how == QLatin1String("entryIsFolder")) {
        QVERIFY(QFile::remove(home.autostartPath()));
        // The folder is given content because an empty one could be removed like a file, and the
        // switch-off might then succeed.
        QVERIFY(QDir().mkpath(home.autostartPath() + QStringLiteral("/inside")));
        Home::writeFile(home.autostartPath() + QStringLiteral("/inside/x"), "x");
    } else {
        QVERIFY(QDir(folder).removeRecursively());
        Home::writeFile(folder, "not a folder");
    }
    // Read after the obstacle is in place, since staging may already have removed the entry. The
    // last check then asks that the click changed nothing on disk.
    const bool entryExisted = QFileInfo(home.autostartPath()).isFile();
    w.showOptions();
    w->SetSettingsModified(false);
    clickBox(w->chbAutoLoadSwitch);
    // Exactly one box: setting the switch back changes its state again, and that must not start
    // another attempt with a second error.
    QCOMPARE(w.fake.dialogs.messages.size(), 1);
    const FakeDialogs::Message &shown = w.fake.dialogs.messages.first();
    QCOMPARE(shown.caption, QStringLiteral("Tavolin"));
    QCOMPARE(shown.icon, Dialogs::Icon::Error);
    QCOMPARE(shown.buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
    QVERIFY2(shown.text.contains(home.autostartPath()), qPrintable(shown.text));
    // The message ends with one full stop, not two, whether or not the underlying error text
    // brought its own.
    QVERIFY(shown.text.endsWith(QLatin1Char('.')));
    QVERIFY(!shown.text.endsWith(QStringLiteral("..")));
    QVERIFY(w->SettingsModified);
    // For "cannot remove: read-only folder" the click switches off, the removal fails, the entry
    // is still there and the switch returns to on.
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), shownAfter);
    QCOMPARE(QFileInfo(home.autostartPath()).isFile(), entryExisted);
}

// An entry that is no desktop entry: the load's error box, and the load goes
// on with the rest of the file.
void TestSettings::autostartInvalidEntryAtLoad()
{
    Home home;
    // Both options are stored against their defaults, and an item follows. Their loaded values
    // show that the load did not stop at the faulty entry.
    home.writeIni("[DovraneCommonSettings]\nAllowHotKey=1\nSwitchKeybLayout=0\n[a]\nAppName=x\n");
    // The literal is split behind \x7f because E is a hexadecimal digit and would be taken into
    // the escape. The length is given since the text contains a NUL: 1 + 18 + 3 = 22 bytes.
    Home::writeFile(home.autostartPath(), QByteArray("\x7f"
                                                     "ELF binary garbage\0\1\2",
                                                     22));
    Window w;
    // No window was shown and no control used, so this message can only have come from the load in
    // the constructor.
    QCOMPARE(w.fake.dialogs.messages.size(), 1);
    const FakeDialogs::Message &shown = w.fake.dialogs.messages.first();
    QCOMPARE(shown.caption, QStringLiteral("Tavolin"));
    QCOMPARE(shown.text, QStringLiteral("Invalid data type for 'Tavolin'."));
    QCOMPARE(shown.icon, Dialogs::Icon::Error);
    QCOMPARE(shown.buttons, QList<Dialogs::Button>{Dialogs::Button::Ok});
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), false);
    QCOMPARE(w->AllowHotKeySwitch->isChecked(), true);
    QCOMPARE(w->SwitchKeybLayout->isChecked(), false);
    QCOMPARE(w->Items->count(), 1);
    QCOMPARE(w->SettingsModified, false);
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
}

// An entry of another copy: the switch loads on and the entry now starts
// the copy that runs.
void TestSettings::autostartLoadRewritesEntry()
{
    Home home;
    Home::writeFile(home.autostartPath(),
                    "[Desktop Entry]\nType=Application\nName=Tavolin\nExec=/old/place/tavolin\n");
    Window w;
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), true);
    // The load has rewritten the entry by itself, which is not a change of the settings and so
    // must not lead to a save.
    QCOMPARE(w->SettingsModified, false);
    QVERIFY(w.fake.dialogs.messages.isEmpty());
    QFile entry(home.autostartPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    QVERIFY(!content.contains("/old/place/tavolin"));
    QVERIFY2(content.contains(QCoreApplication::applicationFilePath().toUtf8()), content);
}

// A hidden entry or one with an empty Exec is "off" and is left alone.
void TestSettings::autostartHiddenEntryLoadsOff()
{
    Home home;
    // Apart from the Hidden line this is a normal entry with a command, so that line alone makes
    // the switch load as off.
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nExec=/x/tavolin\nHidden=true\n";
    Home::writeFile(home.autostartPath(), hidden);
    Window w;
    QCOMPARE(w->chbAutoLoadSwitch->isChecked(), false);
    QFile entry(home.autostartPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The path of the other copy is still in the file: the rewriting shown in the test above
    // applies to entries that are on, not to this one.
    QCOMPARE(entry.readAll(), hidden);
}

// Another program changed the file while the window ran: the save keeps its
// change of every item and option the window did not change, and writes the
// window's own changes (the window's wins where both changed the same).
void TestSettings::handEditsKeptBySave_data()
{
    // option | add X | update X | delete X | rename X Y | revert X (back to
    // what the load gave), several one after the other with ';'
    QTest::addColumn<QString>("windowChange");
    QTest::addColumn<QByteArray>("edited");    // the file as the other program left it
    QTest::addColumn<QStringList>("expected"); // section/key=value, or !section (gone)

    const QByteArray common = "[DovraneCommonSettings]\nExitOnESC=1\nCloseOnAppRun=1\n";
    const QByteArray a = "[a]\nAppCaption=A\nAppName=/bin/a\nAppParams=\"\"\n";
    const QByteArray b = "[b]\nAppCaption=B\nAppName=/bin/b\nAppParams=\"\"\n";
    const QByteArray a2 = "[a]\nAppCaption=A\nAppName=/bin/theirs\nAppParams=\"\"\n";
    const QByteArray b2 = "[b]\nAppCaption=B\nAppName=/bin/theirs\nAppParams=\"\"\n";
    const QByteArray c = "[c]\nAppName=/bin/c\n";
    const QString esc = Common + QStringLiteral("/ExitOnESC=");
    const QString run = Common + QStringLiteral("/CloseOnAppRun=");

    QTest::newRow("they add an item, the window changes an option")
        << "option" << common + a + b + c
        << QStringList{QStringLiteral("c/AppName=/bin/c"), esc + u'0', run + u'1',
                       QStringLiteral("a/AppName=/bin/a")};
    QTest::newRow("they change an item the window did not")
        << "option" << common + a2 + b
        << QStringList{QStringLiteral("a/AppName=/bin/theirs"), esc + u'0'};
    QTest::newRow("they delete an item the window did not change")
        << "option" << common + a << QStringList{QStringLiteral("!b"), esc + u'0'};
    QTest::newRow("they change an option the window did not")
        << "option" << QByteArray("[DovraneCommonSettings]\nExitOnESC=1\nCloseOnAppRun=0\n") + a + b
        << QStringList{run + u'0', esc + u'0'};
    QTest::newRow("both change an option: the window's change wins")
        << "option" << QByteArray("[DovraneCommonSettings]\nExitOnESC=2\nCloseOnAppRun=1\n") + a + b
        << QStringList{esc + u'0'};
    QTest::newRow("both change an item: the window's change wins")
        << "update a" << common + a2 + b
        << QStringList{QStringLiteral("a/AppName=/bin/mine"), QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window deletes an item they changed")
        << "delete a" << common + a2 + b
        << QStringList{QStringLiteral("!a"), QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window changes an item they deleted")
        << "update b" << common + a << QStringList{QStringLiteral("b/AppName=/bin/mine")};
    QTest::newRow("both add an item")
        << "add x" << common + a + b + c
        << QStringList{QStringLiteral("x/AppName=/bin/mine"), QStringLiteral("c/AppName=/bin/c"),
                       QStringLiteral("a/AppName=/bin/a"), QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window deletes an item, they add one")
        << "delete b" << common + a + b + c
        << QStringList{QStringLiteral("!b"), QStringLiteral("c/AppName=/bin/c")};
    // The rows keep the loaded item of a row once it changes: the save still
    // compares with what the load gave.
    QTest::newRow("the window changes an item back, they change it: theirs stays")
        << "update a;revert a" << common + a2 + b
        << QStringList{QStringLiteral("a/AppName=/bin/theirs"), QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window renames an item they changed: the old section goes")
        << "rename a z" << common + a2 + b
        << QStringList{QStringLiteral("!a"), QStringLiteral("z/AppName=/bin/a"),
                       QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window renames an item, they add one of the old code")
        << "rename a z;add a" << common + b + "[a]\nAppName=/bin/theirs\n"
        << QStringList{QStringLiteral("a/AppName=/bin/mine"), QStringLiteral("z/AppName=/bin/a")};
    QTest::newRow("the window changes an item, then deletes it")
        << "update a;delete a" << common + a2 + b
        << QStringList{QStringLiteral("!a"), QStringLiteral("b/AppName=/bin/b")};
    QTest::newRow("the window renames an item to another's code it deleted")
        << "delete b;rename a b" << common + a + b2
        << QStringList{QStringLiteral("!a"), QStringLiteral("b/AppName=/bin/a")};
}

void TestSettings::handEditsKeptBySave()
{
    QFETCH(QString, windowChange);
    QFETCH(QByteArray, edited);
    QFETCH(QStringList, expected);
    Home home;
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=1\nCloseOnAppRun=1\n"
                  "[a]\nAppCaption=A\nAppName=/bin/a\nAppParams=\"\"\n"
                  "[b]\nAppCaption=B\nAppName=/bin/b\nAppParams=\"\"\n");
    Window w;
    const QList<LaunchItem> loaded = w->Items->items();
    for (const QString &step : windowChange.split(u';')) {
        const QString code = step.section(u' ', 1, 1);
        const int row = w->Items->findExact(code);
        if (step == u"option") {
            w->ExitOnESCSwitch->setChecked(false);
            continue;
        }
        if (step.startsWith(u"add")) {
            w->Items->addItem(item(code, QStringLiteral("X"), QStringLiteral("/bin/mine")));
        } else if (step.startsWith(u"update")) {
            LaunchItem changed = w->Items->item(row);
            changed.AppName = QStringLiteral("/bin/mine");
            w->Items->setItem(row, changed);
        } else if (step.startsWith(u"rename")) {
            LaunchItem renamed = w->Items->item(row);
            renamed.LaunchCode = step.section(u' ', 2, 2);
            w->Items->setItem(row, renamed);
        } else if (step.startsWith(u"revert")) {
            const auto was = std::find_if(loaded.cbegin(), loaded.cend(), [&](const LaunchItem &i) {
                return i.LaunchCode == code;
            });
            QVERIFY(was != loaded.cend());
            w->Items->setItem(row, *was);
        } else {
            w->Items->removeItem(row);
        }
        w.markModified();
    }
    home.writeIni(edited);
    QString error;
    QVERIFY2(w.save(&error), qPrintable(error));
    const IniFile saved = home.ini();
    for (const QString &expectation : std::as_const(expected)) {
        if (expectation.startsWith(u'!')) {
            QVERIFY2(!saved.sectionNames().contains(expectation.mid(1)), qPrintable(expectation));
            continue;
        }
        const QString section = expectation.section(u'/', 0, 0);
        const QString key = expectation.section(u'/', 1).section(u'=', 0, 0);
        QCOMPARE(saved.readString(section, key), expectation.section(u'=', 1));
    }
}

// Among many items, one field of one item changed by hand is found and kept,
// while the window's own change of another item is written, also when the
// rows were sorted by a column after it (and moved): the rows tell what the
// load gave for every one of them.
void TestSettings::handEditOfOneFieldAmongManyKept_data()
{
    QTest::addColumn<QString>("theirKey"); // the one field the other program changes
    QTest::addColumn<int>("theirItem");    // -1: that field of every item
    QTest::addColumn<int>("sortColumn");   // -1: the rows stay in code order
    QTest::newRow("parameters of one item, in code order") << "AppParams" << 137 << -1;
    QTest::newRow("caption of one item, sorted by file") << "AppCaption" << 0 << 2;
    QTest::newRow("file of one item, sorted by caption") << "AppName" << 299 << 1;
    QTest::newRow("file of every item, sorted by caption") << "AppName" << -1 << 1;
    QTest::newRow("parameters of every item, sorted by file") << "AppParams" << -1 << 2;
}

void TestSettings::handEditOfOneFieldAmongManyKept()
{
    QFETCH(QString, theirKey);
    QFETCH(int, theirItem);
    QFETCH(int, sortColumn);
    constexpr int Items = 300;
    constexpr int Mine = 211;
    const auto file = [&](int changed, const QString &key) {
        QByteArray out = "[DovraneCommonSettings]\nExitOnESC=1\n";
        // In another order than the codes': the file's order is not the rows'.
        for (int k = 0; k < Items; ++k) {
            const int i = (k * 7) % Items;
            const QByteArray n = QByteArray::number(i);
            const auto value = [&](const char *name, const QByteArray &v) {
                return key == QLatin1String(name) && (i == changed || changed < 0) ? v + "-theirs"
                                                                                   : v;
            };
            out += "[i" + n + "]\nAppCaption=" + value("AppCaption", "Item " + n) +
                   "\nAppName=" + value("AppName", "/bin/p" + n) + "\nAppParams=\"" +
                   value("AppParams", "-" + n) + "\"\n";
        }
        return out;
    };
    Home home;
    home.writeIni(file(-1, {}));
    Window w;
    QCOMPARE(w->Items->count(), Items);
    const int row = w->Items->findExact(QStringLiteral("i%1").arg(Mine));
    LaunchItem mine = w->Items->item(row);
    mine.AppCaption = QStringLiteral("mine");
    w->Items->setItem(row, mine);
    w.markModified();
    if (sortColumn >= 0)
        w->Items->sortRowsByColumn(sortColumn, true);
    home.writeIni(file(theirItem, theirKey));
    QString error;
    QVERIFY2(w.save(&error), qPrintable(error));
    const IniFile saved = home.ini();
    for (int i = 0; i < Items; ++i) {
        const QString section = QStringLiteral("i%1").arg(i);
        const QString n = QString::number(i);
        const auto expected = [&](const QString &key, const QString &v) {
            if (i == Mine) // both changed it: the window's item wins whole
                return key == u"AppCaption" ? QStringLiteral("mine") : v;
            return key == theirKey && (i == theirItem || theirItem < 0)
                       ? v + QStringLiteral("-theirs")
                       : v;
        };
        QCOMPARE(saved.readString(section, QStringLiteral("AppCaption")),
                 expected(QStringLiteral("AppCaption"), QStringLiteral("Item ") + n));
        QCOMPARE(saved.readString(section, QStringLiteral("AppName")),
                 expected(QStringLiteral("AppName"), QStringLiteral("/bin/p") + n));
        QCOMPARE(saved.readString(section, QStringLiteral("AppParams")),
                 expected(QStringLiteral("AppParams"), QStringLiteral("-") + n));
    }
}

// Saved one after another, with the window's changes between, the file's
// item sections are the rows' codes: a section no row names any more goes,
// also after a save that kept a section another program added.
void TestSettings::savedSectionsAreTheRows_data()
{
    // Steps, one save after each: delete X | rename X Y | add X | case X Y
    // (the code in other letters) | theirs X (another program adds X first)
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sections"); // after the last save
    QTest::newRow("nothing changed")
        << QStringList{QStringLiteral("none"), QStringLiteral("none")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("a delete, then nothing")
        << QStringList{QStringLiteral("delete b"), QStringLiteral("none")}
        << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("nothing, then a delete")
        << QStringList{QStringLiteral("none"), QStringLiteral("delete c")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("a rename") << QStringList{QStringLiteral("rename a d")}
                              << QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                             QStringLiteral("d")};
    QTest::newRow("a code in other letters")
        << QStringList{QStringLiteral("none"), QStringLiteral("case b B")}
        << QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("B")};
    QTest::newRow("an add, then a delete")
        << QStringList{QStringLiteral("add x"), QStringLiteral("delete a")}
        << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x")};
    QTest::newRow("their section kept by a merge, gone at the next save")
        << QStringList{QStringLiteral("theirs t"), QStringLiteral("none")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void TestSettings::savedSectionsAreTheRows()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sections);
    Home home;
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=1\n[a]\nAppName=/bin/a\n"
                  "[b]\nAppName=/bin/b\n[c]\nAppName=/bin/c\n");
    Window w;
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(u' ');
        const int row = words.size() > 1 ? w->Items->findExact(words.at(1)) : -1;
        if (words.at(0) == u"delete") {
            w->Items->removeItem(row);
        } else if (words.at(0) == u"rename" || words.at(0) == u"case") {
            LaunchItem renamed = w->Items->item(row);
            renamed.LaunchCode = words.at(2);
            w->Items->setItem(row, renamed);
        } else if (words.at(0) == u"add") {
            w->Items->addItem(item(words.at(1), QStringLiteral("X"), QStringLiteral("/bin/x")));
        } else if (words.at(0) == u"theirs") {
            QByteArray file = home.readIni();
            file += "[" + words.at(1).toUtf8() + "]\nAppName=/bin/theirs\n";
            home.writeIni(file);
        }
        w.markModified();
        QString error;
        QVERIFY2(w.save(&error), qPrintable(error));
        if (words.at(0) == u"theirs")
            QVERIFY(home.ini().sectionNames().contains(words.at(1)));
    }
    QStringList onDisk = home.ini().sectionNames();
    onDisk.removeAll(Common);
    QCOMPARE(onDisk, sections);
}

// Nothing unsaved: the new file is the settings, as after a restart.
void TestSettings::handEditTakenInWhenNothingIsUnsaved()
{
    Home home;
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=1\n[a]\nAppName=/bin/a\n");
    Window w;
    QCOMPARE(codes(w->Items), QStringList{QStringLiteral("a")});
    QVERIFY(w->ExitOnESCSwitch->isChecked());
    // As an editor saves: a new file renamed over the old one.
    const QString temporary = home.settingsDir() + QStringLiteral("/.tavolin.ini.swp");
    Home::writeFile(temporary, "[DovraneCommonSettings]\nExitOnESC=0\n[a]\nAppName=/bin/a2\n"
                               "[typed]\nAppName=/bin/typed\n");
    QVERIFY(QFile::remove(home.iniPath()));
    QVERIFY(QFile::rename(temporary, home.iniPath()));
    QTRY_COMPARE(codes(w->Items), (QStringList{QStringLiteral("a"), QStringLiteral("typed")}));
    QCOMPARE(w->Items->item(w->Items->findExact(QStringLiteral("a"))).AppName,
             QStringLiteral("/bin/a2"));
    QVERIFY(!w->ExitOnESCSwitch->isChecked());
    QVERIFY(!w->SettingsModified);
    // A second edit, in place this time, is seen too.
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=1\n[typed]\nAppName=/bin/typed\n");
    QTRY_COMPARE(codes(w->Items), QStringList{QStringLiteral("typed")});
    QVERIFY(w->ExitOnESCSwitch->isChecked());
    QVERIFY(w.fake.dialogs.messages.isEmpty());
}

// Unsaved changes of the window stay as they are; the save merges.
void TestSettings::handEditWaitsForUnsavedChanges()
{
    Home home;
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=1\n[a]\nAppName=/bin/a\n");
    Window w;
    w->CloseOnAppRunSwitch->setChecked(false);
    home.writeIni("[DovraneCommonSettings]\nExitOnESC=0\n[a]\nAppName=/bin/a\n[c]\nAppName=/c\n");
    QTest::qWait(600);
    QCOMPARE(codes(w->Items), QStringList{QStringLiteral("a")});
    QVERIFY(w->ExitOnESCSwitch->isChecked());
    QVERIFY(w.save());
    const IniFile saved = home.ini();
    QCOMPARE(saved.readString(Common, QStringLiteral("ExitOnESC")), QStringLiteral("0"));
    QCOMPARE(saved.readString(Common, QStringLiteral("CloseOnAppRun")), QStringLiteral("0"));
    QCOMPARE(saved.readString(QStringLiteral("c"), QStringLiteral("AppName")),
             QStringLiteral("/c"));
}

// A file that cannot be read is said at once, with the system's reason; the
// exit's message says the same reason.
void TestSettings::unreadableFileSaidAtStart()
{
    Home home;
    QVERIFY(QDir().mkpath(home.iniPath())); // a folder where the file should be
    Window w;
    QCOMPARE(w.fake.dialogs.messages.size(), 1);
    const FakeDialogs::Message &box = w.fake.dialogs.messages.first();
    QCOMPARE(box.caption, QStringLiteral("Tavolin"));
    QCOMPARE(box.icon, Dialogs::Icon::Error);
    QCOMPARE(box.text, QStringLiteral("Cannot load the settings from %1: Is a directory.\nTavolin "
                                      "starts with its default settings and will not save over "
                                      "the file.")
                           .arg(home.iniPath()));
    w.markModified();
    QString error;
    QVERIFY(!w.save(&error));
    QVERIFY2(error.contains(QStringLiteral("(Is a directory)")), qPrintable(error));
    QVERIFY(!error.contains(QStringLiteral("Unable to write")));
}

// The test registration gives every test a HOME and XDG folders of its own:
// nothing here may read or rewrite the settings or the autostart entry of
// the user who runs the tests.
void TestSettings::runsInAScratchHome()
{
    const passwd *user = getpwuid(getuid());
    QVERIFY(user);
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QVERIFY(!home.isEmpty());
    QVERIFY2(QFileInfo(home).canonicalFilePath() !=
                 QFileInfo(QString::fromLocal8Bit(user->pw_dir)).canonicalFilePath(),
             qPrintable(home));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        QVERIFY2(QString::fromLocal8Bit(qgetenv(name)).startsWith(home + u'/'), name);
}

// Written out instead of using QTEST_MAIN, which would create the QApplication first. The
// namespace has to be separated before that, because unshare acts on the calling thread and
// threads started later inherit the result.
int main(int argc, char **argv)
{
    // Before any thread exists: a mount namespace of our own, so the staged
    // read-only and full file systems vanish with this process.
    g_privateMounts = enterPrivateMountNamespace();
    QApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
