/*
 * Drives the main form through its own buttons, menu actions and keys and checks what adding,
 * changing and deleting launch items does. A test builds a CatalogueDriver, which holds the form
 * together with a fake platform; answers for dialogs are queued there before the action that asks,
 * and messages, requests and launches are read back afterwards. The results are looked up in the
 * item model, the editor's four fields and the SettingsModified flag. The flag is often reset
 * halfway through a test, so that the later check sees just the step in question. The drivers are
 * separate, but the scratch home and its settings file are shared, so initTestCase has to set that
 * home up first.
 */
#include "CatalogueDriver.h"
#include "CodeRules.h"

#include "IniFile.h"
#include "SettingsPath.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using Button = Dialogs::Button;
using Icon = Dialogs::Icon;

// Adding, changing and deleting items through the editor, the buttons, the
// list's menu and the Delete key.
class TestEditing : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Builds the row a test expects, in the order code, caption, file, parameters, so that one
    // comparison with the model covers all four texts.
    static LaunchItem item(const QString &code, const QString &caption, const QString &file,
                           const QString &params)
    {
        return {code, caption, file, params};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
        // without the scratch home.
        QVERIFY(m_home.isValid());
        useScratchHome(m_home);
    }

    // ---- Add ----

    void addRefusesEmptyFields_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("file");
        // Caption and parameters are filled in by the test itself, so the rows show that code and
        // file are the two required fields, and that one missing is enough for a refusal.
        QTest::newRow("no code") << QString() << u"f"_qs;
        QTest::newRow("no file") << u"ab"_qs << QString();
        QTest::newRow("neither") << QString() << QString();
    }
    void addRefusesEmptyFields()
    {
        QFETCH(QString, code);
        QFETCH(QString, file);
        CatalogueDriver d;
        QVERIFY(d.shown);
        d.fill(code, u"cap"_qs, file, u"p"_qs);
        // Taken before the click, so the comparison after it shows that a refused Add leaves the
        // user's input in place.
        const QStringList typed = d.editor();
        d.click(d.form->AddItmBttn);
        // The count must be checked first: a failed QCOMPARE returns from the function, so first()
        // is not reached with an empty list.
        QCOMPARE(d.fake.dialogs.messages.size(), 1);
        const auto &m = d.fake.dialogs.messages.first();
        QCOMPARE(m.caption, u"Not all filled"_qs);
        QCOMPARE(m.text, u"Not all required fields was filled!"_qs);
        QCOMPARE(m.icon, Icon::Warning);
        QCOMPARE(m.buttons, QList<Button>{Button::Ok});
        QCOMPARE(d.model().count(), 0);
        QCOMPARE(d.editor(), typed);
        QVERIFY(!d.form->SettingsModified);
    }

    // The fields as typed and what the new row holds.
    void addStoresTrimmedUnquotedTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("storedFile");
        QTest::addColumn<QString>("storedParams");
        QTest::newRow("plain") << u"/bin/true"_qs << u"-a"_qs << u"/bin/true"_qs << u"-a"_qs;
        // Emptiness is judged on the text as typed and trimming comes later: three blanks pass the
        // required-field check and are then stored as an empty file, while a field with nothing in
        // it is refused.
        QTest::newRow("blanks only file passes, stored empty")
            << u"   "_qs << QString() << QString() << QString();
        // Blanks go from the two ends alone; the double blank between -a and -b is stored as it
        // was typed.
        QTest::newRow("blanks around")
            << u"  /x y  "_qs << u"  -a  -b "_qs << u"/x y"_qs << u"-a  -b"_qs;
        QTest::newRow("one quote") << u"\""_qs << u"\""_qs << QString() << QString();
        QTest::newRow("two quotes") << u"\"\""_qs << u"\"\""_qs << QString() << QString();
        // One quote is taken from each end, not a whole run of them: ""x"" becomes "x", with its
        // inner pair kept.
        QTest::newRow("two at each end")
            << u"\"\"x\"\""_qs << u"\"\"p\"\""_qs << u"\"x\""_qs << u"\"p\""_qs;
        QTest::newRow("quoted path and params")
            << u"\"/a b/c\""_qs << u"\"one two\""_qs << u"/a b/c"_qs << u"one two"_qs;
        // Trimming has to come before unquoting. The blanks around the quoted path go first, and
        // then its quotes stand at the ends and can be taken off; in the other order they would
        // stay.
        QTest::newRow("quotes inside blanks")
            << u" \"/a b\" "_qs << u" \"p\" "_qs << u"/a b"_qs << u"p"_qs;
        // The quotes need not be a pair: a quote at the start is removed even when there is none
        // at the end, so "/a is stored as /a.
        QTest::newRow("leading quote only") << u"\"/a"_qs << u"\"p"_qs << u"/a"_qs << u"p"_qs;
    }
    void addStoresTrimmedUnquotedTexts()
    {
        QFETCH(QString, file);
        QFETCH(QString, params);
        QFETCH(QString, storedFile);
        QFETCH(QString, storedParams);
        CatalogueDriver d;
        // The caption carries blanks at both ends and must come back with them; trimming applies
        // to the file and the parameters.
        d.add(u"ab"_qs, u" caption kept "_qs, file, params);
        QVERIFY(d.fake.dialogs.messages.isEmpty());
        QCOMPARE(d.model().count(), 1);
        QCOMPARE(d.model().item(0), item(u"ab"_qs, u" caption kept "_qs, storedFile, storedParams));
        // A successful Add empties the four editor fields, ready for the next item.
        QCOMPARE(d.editor(), QStringList(4, QString()));
        QVERIFY(d.form->SettingsModified);
    }

    // A code that another row has, exactly or in another letter case, is
    // refused: the settings file would keep only one of them.
    void addRefusesDuplicates_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same") << u"ab"_qs << true;
        QTest::newRow("other case") << u"AB"_qs << true;
        QTest::newRow("mixed case") << u"aB"_qs << true;
        // The whole code is compared, so sharing the beginning "ab" with an existing row is no
        // clash.
        QTest::newRow("longer") << u"abc"_qs << false;
        QTest::newRow("other") << u"cd"_qs << false;
    }
    void addRefusesDuplicates()
    {
        QFETCH(QString, code);
        QFETCH(bool, refused);
        CatalogueDriver d;
        d.add(u"ab"_qs);
        // The first add has set the flag already; without this reset the check after a refusal
        // could not tell which add marked the settings.
        d.form->SettingsModified = false;
        d.fill(code, u"new"_qs, u"\"/n f\""_qs, u"p"_qs);
        const QStringList typed = d.editor();
        d.click(d.form->AddItmBttn);
        if (refused) {
            QCOMPARE(d.fake.dialogs.messages.size(), 1);
            const auto &m = d.fake.dialogs.messages.first();
            QCOMPARE(m.caption, u"The element already exist!"_qs);
            QCOMPARE(m.text, u"Entered element already exist!"_qs);
            QCOMPARE(m.icon, Icon::Warning);
            QCOMPARE(m.buttons, QList<Button>{Button::Ok});
            QCOMPARE(d.codes(), QStringList{u"ab"_qs});
            QCOMPARE(d.editor(), typed); // as the user typed it, quotes too
            QVERIFY(!d.form->SettingsModified);
        } else {
            QVERIFY(d.fake.dialogs.messages.isEmpty());
            QCOMPARE(d.model().count(), 2);
            QVERIFY(d.form->SettingsModified);
        }
    }

    // Codes the settings file would not give back as typed, refused by Add
    // and by Update with a message that says why.
    void refusesCodesTheFileCannotKeep_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason"); // a word the message must hold
        QTest::newRow("common section")
            << u"DovraneCommonSettings"_qs << u"DovraneCommonSettings"_qs;
        QTest::newRow("common section, small letters")
            << u"dovranecommonsettings"_qs << u"reserved"_qs;
        QTest::newRow("leading blank") << u" ab"_qs << u"blank"_qs;
        QTest::newRow("trailing blank") << u"ab "_qs << u"blank"_qs;
        QTest::newRow("closing bracket") << u"a]b"_qs << u"\"]\""_qs;
        QTest::newRow("tab") << u"a\tb"_qs << u"control character"_qs;
    }
    void refusesCodesTheFileCannotKeep()
    {
        QFETCH(QString, code);
        QFETCH(QString, reason);
        // Shared by the Add half and the Update half. A failing check returns from the lambda, not
        // from the test function; the failure is still recorded and the steps after the call go
        // on.
        auto checkMessage = [&](const CatalogueDriver &d) {
            QCOMPARE(d.fake.dialogs.messages.size(), 1);
            const auto &m = d.fake.dialogs.messages.first();
            QCOMPARE(m.caption, u"Invalid launch code"_qs);
            QVERIFY2(m.text.contains(reason), qPrintable(m.text));
            QCOMPARE(m.icon, Icon::Warning);
            QCOMPARE(m.buttons, QList<Button>{Button::Ok});
        };
        // A tab cannot be typed into a line edit; it arrives by pasting.
        auto typeCode = [&](const CatalogueDriver &d) {
            if (code.contains(u'\t'))
                d.form->HotCombEdit->setText(code);
            else
                CatalogueDriver::type(d.form->HotCombEdit, code);
        };
        {
            CatalogueDriver d;
            // The code stays empty here and is put in by typeCode, because one data row holds a
            // tab that needs setText.
            d.fill(QString(), u"c"_qs, u"f"_qs, QString());
            typeCode(d);
            d.click(d.form->AddItmBttn);
            checkMessage(d);
            QCOMPARE(d.model().count(), 0);
            // The refused code stays in the field exactly as entered, so the blank or tab that
            // caused the refusal is still there to be corrected.
            QCOMPARE(d.form->HotCombEdit->text(), code);
            QVERIFY(!d.form->SettingsModified);
        }
        {
            // A new driver brings a new fake platform, so the message count starts from zero again
            // and checkMessage can expect exactly one.
            CatalogueDriver d;
            d.add(u"ab"_qs, u"c"_qs, u"f"_qs);
            d.selectRow(0);
            d.click(d.form->btnChangeItem);
            // After Change the field already holds "ab"; typing replaces that text instead of
            // adding to it, which the comparison with the bare code below relies on.
            typeCode(d);
            d.click(d.form->btnUpdateItem);
            checkMessage(d);
            QCOMPARE(d.codes(), QStringList{u"ab"_qs});
            QVERIFY(d.form->IsEditingItem); // edit mode goes on
            QCOMPARE(d.form->HotCombEdit->text(), code);
        }
    }

    // A caption, file or parameters text with a line break (pasted; a line
    // edit takes one only so) would end its line in the settings file, and
    // the rest would be read as other keys or items: Add and Update refuse it
    // with a message that names the field. Breaks at the ends of the file and
    // the parameters are trimmed away like blanks, so those pass.
    void refusesLineBreaks_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("field"); // named in the message; empty: accepted
        // Written out as it stands, this caption would end after "Title" and leave
        // AppName=/bin/other on a line of its own, which is the key that holds an item's program.
        QTest::newRow("caption naming another program")
            << u"Title\nAppName=/bin/other"_qs << u"/bin/a"_qs << u"-x"_qs
            << u"\"Application caption\""_qs;
        QTest::newRow("CR in the caption")
            << u"a\rb"_qs << u"/bin/a"_qs << QString() << u"\"Application caption\""_qs;
        // The caption is not trimmed, so a break at its very end still counts, unlike one at the
        // end of the file or the parameters.
        QTest::newRow("LF at the end of the caption")
            << u"Title\n"_qs << u"/bin/a"_qs << QString() << u"\"Application caption\""_qs;
        QTest::newRow("file") << u"c"_qs << u"/bin/a\n/bin/b"_qs << QString()
                              << u"\"Start application\""_qs;
        QTest::newRow("parameters cut")
            << u"c"_qs << u"/bin/a"_qs << u"-x\r\n-y"_qs << u"\"With parameters\""_qs;
        // The breaks lie between the quotes, so neither trimming nor unquoting can remove them.
        // Written out, the second line would be the section header [evil] and the third would give
        // that section a program.
        QTest::newRow("parameters making an item")
            << u"c"_qs << u"/bin/a"_qs << u"\"x\n[evil]\nAppName=/bin/sh\""_qs
            << u"\"With parameters\""_qs;
        // The check for breaks has to look at the trimmed texts: the file becomes /bin/a and the
        // parameters become -x, and nothing is left to refuse. The caption is a plain "c" here
        // because it gets no such trimming.
        QTest::newRow("breaks at the ends of file and parameters")
            << u"c"_qs << u"\n/bin/a\r\n"_qs << u"\r-x\n"_qs << QString();
    }
    void refusesLineBreaks()
    {
        QFETCH(QString, caption);
        QFETCH(QString, file);
        QFETCH(QString, params);
        QFETCH(QString, field);
        // Sets the three fields that can hold a break in one go; the code is entered separately,
        // so the Update half can reuse this on a row that is already being edited.
        auto paste = [&](const CatalogueDriver &d) {
            d.form->AppCaptionEdit->setText(caption);
            d.form->edAppFile->setText(file);
            d.form->edAppParams->setText(params);
        };
        auto checkRefused = [&](const CatalogueDriver &d) {
            QCOMPARE(d.fake.dialogs.messages.size(), 1);
            const auto &m = d.fake.dialogs.messages.first();
            QCOMPARE(m.caption, u"Invalid text"_qs);
            QVERIFY2(m.text.contains(field) && m.text.contains(u"line break"_qs),
                     qPrintable(m.text));
            QCOMPARE(m.icon, Icon::Warning);
            QCOMPARE(m.buttons, QList<Button>{Button::Ok});
        };
        {
            CatalogueDriver d;
            d.type(d.form->HotCombEdit, u"ab"_qs);
            paste(d);
            const QStringList typed = d.editor();
            d.click(d.form->AddItmBttn);
            if (field.isEmpty()) {
                QVERIFY(d.fake.dialogs.messages.isEmpty());
                // The file and parameters expected here are the trimmed ones, spelled out instead
                // of taken from the data row, whose texts still have the breaks at their ends.
                QCOMPARE(d.model().item(0), item(u"ab"_qs, caption, u"/bin/a"_qs, u"-x"_qs));
            } else {
                checkRefused(d);
                QCOMPARE(d.model().count(), 0);
                QCOMPARE(d.editor(), typed);
                QVERIFY(!d.form->SettingsModified);
            }
        }
        {
            CatalogueDriver d;
            d.add(u"ab"_qs, u"c"_qs, u"/bin/old"_qs, u"-o"_qs);
            d.selectRow(0);
            d.click(d.form->btnChangeItem);
            paste(d);
            // Read after the paste, so it holds the new texts with their breaks; the refusal must
            // leave these in the editor and not put the old row back.
            const QStringList typed = d.editor();
            d.click(d.form->btnUpdateItem);
            if (field.isEmpty()) {
                QVERIFY(d.fake.dialogs.messages.isEmpty());
                QCOMPARE(d.model().item(0), item(u"ab"_qs, caption, u"/bin/a"_qs, u"-x"_qs));
                QVERIFY(!d.form->IsEditingItem);
            } else {
                checkRefused(d);
                // A refused Update changes nothing in the row, not even the fields that were
                // acceptable: the caption, file and parameters are still the ones from before.
                QCOMPARE(d.model().item(0), item(u"ab"_qs, u"c"_qs, u"/bin/old"_qs, u"-o"_qs));
                QVERIFY(d.form->IsEditingItem); // edit mode goes on
                QCOMPARE(d.editor(), typed);
            }
        }
    }

    // A U+FEFF at the start of a code makes another code, which the settings
    // file keeps apart: Add takes it next to the code without it.
    void codeWithLeadingByteOrderMark()
    {
        const QString mark(QChar(0xFEFF));
        CatalogueDriver d;
        d.add(u"ab"_qs, u"plain"_qs, u"/bin/plain"_qs);
        // The caption gets the mark too, which shows that a leading U+FEFF in another field does
        // not lead to a refusal either.
        d.form->HotCombEdit->setText(mark + u"ab"_qs);
        d.form->AppCaptionEdit->setText(mark + u"marked"_qs);
        d.form->edAppFile->setText(u"/bin/marked"_qs);
        d.click(d.form->AddItmBttn);
        QVERIFY(d.fake.dialogs.messages.isEmpty());
        QStringList codes = d.codes();
        // Sorting takes the list's own order out of the test, which is about both codes being
        // there. QStringList sorts by code unit, and since U+0061 comes before U+FEFF the plain
        // code ends up first.
        codes.sort();
        QCOMPARE(codes, (QStringList{u"ab"_qs, mark + u"ab"_qs}));
    }

    // ---- Change, Update, Stop edit ----

    void editModeSwitchesTheSixControls_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void editModeSwitchesTheSixControls()
    {
        QFETCH(bool, byMenu);
        CatalogueDriver d;
        // The quotes are given here and removed by Add, so that Change can be seen to show the
        // stored texts /x y and p q without putting quotes back.
        d.add(u"ab"_qs, u"cap"_qs, u"\"/x y\""_qs, u"\"p q\""_qs);
        d.form->SettingsModified = false;
        // The first four controls belong to normal work and the last two to edit mode. The two
        // groups are meant to be opposites, so the expected lists below must keep this order.
        auto states = [&] {
            return QList<bool>{
                d.form->AddItmBttn->isEnabled(),    d.form->ItemsList->isEnabled(),
                d.form->btnRun->isEnabled(),        d.form->btnChangeItem->isEnabled(),
                d.form->btnUpdateItem->isEnabled(), d.form->btnStopEditing->isEnabled()};
        };
        const QList<bool> normal{true, true, true, true, false, false};
        const QList<bool> editing{false, false, false, false, true, true};
        QCOMPARE(states(), normal);
        QVERIFY(!d.form->IsEditingItem);

        // Both ways into edit mode go through this lambda, so that the button and the menu are
        // held to the same checks.
        auto change = [&] {
            if (byMenu)
                d.form->N1->trigger();
            else
                d.click(d.form->btnChangeItem);
        };
        // No row selected: nothing happens.
        change();
        // Without a selected row Change must have no effect at all: the controls stay as they were
        // and the settings are not marked.
        QCOMPARE(states(), normal);
        QVERIFY(!d.form->SettingsModified);

        d.selectRow(0);
        // Leftover text in the editor must give way to the row's own code when Change loads the
        // row, as the comparison of the four fields below shows.
        d.type(d.form->HotCombEdit, u"typed before"_qs);
        change();
        QCOMPARE(states(), editing);
        QVERIFY(d.form->IsEditingItem);
        QVERIFY(d.form->SettingsModified); // entering edit mode marks them
        QCOMPARE(d.editor(), (QStringList{u"ab"_qs, u"cap"_qs, u"/x y"_qs, u"p q"_qs}));

        // A disabled button cannot be clicked.
        d.click(d.form->AddItmBttn);
        QCOMPARE(d.model().count(), 1);

        // Entering edit mode has just set the flag. It is cleared so that the check after Stop
        // edit shows that abandoning an edit does not mark the settings by itself.
        d.form->SettingsModified = false;
        // This change is to be thrown away: after Stop edit the row must still have the code ab
        // and the editor must be empty.
        d.type(d.form->HotCombEdit, u"zz"_qs);
        d.click(d.form->btnStopEditing);
        QCOMPARE(states(), normal);
        QVERIFY(!d.form->IsEditingItem);
        QCOMPARE(d.editor(), QStringList(4, QString()));
        QCOMPARE(d.model().item(0), item(u"ab"_qs, u"cap"_qs, u"/x y"_qs, u"p q"_qs));
        QVERIFY(!d.form->SettingsModified);

        // A second round, ended by Update with the fields as loaded: it must restore the normal
        // controls and empty the editor just as Stop edit does.
        change();
        d.click(d.form->btnUpdateItem);
        QCOMPARE(states(), normal);
        QVERIFY(!d.form->IsEditingItem);
        QCOMPARE(d.editor(), QStringList(4, QString()));
    }

    // Update refuses an empty code or file silently and stays in edit mode;
    // otherwise it writes the row, keeping the parameters' quotes.
    void updateWritesTheRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("params");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("storedFile");
        QTest::addColumn<QString>("storedParams");
        QTest::newRow("empty code")
            << QString() << u"f"_qs << u"p"_qs << false << QString() << QString();
        QTest::newRow("empty file")
            << u"ab"_qs << QString() << u"p"_qs << false << QString() << QString();
        // Update treats the two fields differently. The file is trimmed and unquoted to /n m,
        // while the parameters are trimmed but keep their quotes; Add would have stored p q
        // without them.
        QTest::newRow("params keep quotes") << u"ab"_qs << u" \"/n m\" "_qs << u" \"p q\" "_qs
                                            << true << u"/n m"_qs << u"\"p q\""_qs;
        // The same single quote ends up in two ways: as a file it is removed and leaves an empty
        // text, as parameters it stays.
        QTest::newRow("one quote file")
            << u"ab"_qs << u"\""_qs << u"\""_qs << true << QString() << u"\""_qs;
        // As with Add, emptiness is judged before trimming, so a file of two blanks is accepted
        // and stored empty, while the row above with no file text is refused.
        QTest::newRow("blank file")
            << u"ab"_qs << u"  "_qs << QString() << true << QString() << QString();
        // The edited row does not count as a duplicate of itself, so a change of letter case alone
        // goes through and the row takes the new spelling.
        QTest::newRow("own code in other case")
            << u"AB"_qs << u"f"_qs << QString() << true << u"f"_qs << QString();
    }
    void updateWritesTheRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, file);
        QFETCH(QString, params);
        QFETCH(bool, written);
        QFETCH(QString, storedFile);
        QFETCH(QString, storedParams);
        CatalogueDriver d;
        d.add(u"ab"_qs, u"old"_qs, u"/old"_qs, u"-o"_qs);
        d.selectRow(0);
        d.click(d.form->btnChangeItem);
        // Change has already marked the settings, so the flag has to be reset here for the checks
        // below to tell a refused Update from a written one.
        d.form->SettingsModified = false;
        d.fill(code, u" new "_qs, file, params);
        d.click(d.form->btnUpdateItem);
        // Holds for refused and written rows alike: a missing code or file brings up no message
        // here, while Add shows "Not all filled" for the same gaps.
        QVERIFY(d.fake.dialogs.messages.isEmpty());
        if (!written) {
            QVERIFY(d.form->IsEditingItem);
            QVERIFY(d.form->btnUpdateItem->isEnabled());
            QCOMPARE(d.model().item(0), item(u"ab"_qs, u"old"_qs, u"/old"_qs, u"-o"_qs));
            QVERIFY(!d.form->SettingsModified);
            // The checks that follow describe a written row and would fail for a refused one.
            return;
        }
        QVERIFY(!d.form->IsEditingItem);
        QCOMPARE(d.model().count(), 1);
        // The caption is stored with its blanks, as it is by Add.
        QCOMPARE(d.model().item(0), item(code, u" new "_qs, storedFile, storedParams));
        QVERIFY(d.form->SettingsModified);
    }

    // Update compares the new code with every row but its own.
    void updateRefusesAnotherRowsCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("same") << u"ab"_qs;
        QTest::newRow("other case") << u"Ab"_qs;
    }
    void updateRefusesAnotherRowsCode()
    {
        QFETCH(QString, code);
        CatalogueDriver d;
        d.add(u"ab"_qs);
        d.add(u"cd"_qs);
        // The list stands in code order, so row 1 is cd, and the code typed next belongs to the
        // row that is not being edited.
        d.selectRow(1);
        d.click(d.form->btnChangeItem);
        d.type(d.form->HotCombEdit, code);
        d.click(d.form->btnUpdateItem);
        QCOMPARE(d.fake.dialogs.messages.size(), 1);
        QCOMPARE(d.fake.dialogs.messages.first().caption, u"The element already exist!"_qs);
        QCOMPARE(d.fake.dialogs.messages.first().text, u"Entered element already exist!"_qs);
        // Neither row has changed, and since edit mode goes on with the typed code still in the
        // field, the user can correct it and press Update again.
        QCOMPARE(d.codes(), (QStringList{u"ab"_qs, u"cd"_qs}));
        QVERIFY(d.form->IsEditingItem);
        QCOMPARE(d.form->HotCombEdit->text(), code);
    }

    // A changed code puts the list back into code order, an unchanged one
    // leaves the order as the last column sort made it.
    void updateResortsOnlyWhenTheCodeChanged_data()
    {
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("selected");
        // Sorted by caption descending: c/1, b/2, a/3.
        QTest::newRow("code kept") << u"b"_qs << QStringList{u"c"_qs, u"b"_qs, u"a"_qs} << u"b"_qs;
        // Code order puts the renamed item last: b at row 1 becomes d at row 2, and the selection
        // has to move along with it.
        QTest::newRow("code changed")
            << u"d"_qs << QStringList{u"a"_qs, u"c"_qs, u"d"_qs} << u"d"_qs;
        // The item stays in the middle in both orders, but the rows around it change places, from
        // c, b, a to a, bb, c. What triggers the sort is that the code text changed, not that the
        // item would move.
        QTest::newRow("code changed, same place in code order")
            << u"bb"_qs << QStringList{u"a"_qs, u"bb"_qs, u"c"_qs} << u"bb"_qs;
    }
    void updateResortsOnlyWhenTheCodeChanged()
    {
        QFETCH(QString, newCode);
        QFETCH(QStringList, order);
        QFETCH(QString, selected);
        CatalogueDriver d;
        d.add(u"a"_qs, u"3"_qs);
        d.add(u"b"_qs, u"2"_qs);
        d.add(u"c"_qs, u"1"_qs);
        // Two clicks on the launch code header give the order c, b, a. That is the reverse of code
        // order, so a sort done by Update cannot go unnoticed.
        d.clickHeader(0);
        d.clickHeader(0);
        QCOMPARE(d.captions().first(), u"Launch code (^)"_qs);
        QCOMPARE(d.codes(), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
        d.selectRow(1);
        d.click(d.form->btnChangeItem);
        d.type(d.form->HotCombEdit, newCode);
        // The caption changes in each data row, so Update has something to write even where the
        // code stays the same.
        d.type(d.form->AppCaptionEdit, u"changed"_qs);
        d.click(d.form->btnUpdateItem);
        QCOMPARE(d.codes(), order);
        QCOMPARE(d.selectedCode(), selected); // the selection follows the item
        // Looked up through the selection, because the item's row number may have changed with the
        // sort.
        QCOMPARE(d.model().item(d.selectedRow()).AppCaption, u"changed"_qs);
    }

    // ---- Delete ----

    void deleteAsksAndMarks_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("answerOk");
        // Gives six cases, named for example "key, Cancel" or "menu, no row selected". In the last
        // kind an OK is ready as well, so what prevents the delete is the missing selection and
        // not the answer.
        for (bool byKey : {false, true}) {
            const char *how = byKey ? "key" : "menu";
            QTest::addRow("%s, OK", how) << byKey << true << true;
            QTest::addRow("%s, Cancel", how) << byKey << true << false;
            QTest::addRow("%s, no row selected", how) << byKey << false << true;
        }
    }
    void deleteAsksAndMarks()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, selected);
        QFETCH(bool, answerOk);
        CatalogueDriver d;
        d.add(u"a"_qs);
        d.add(u"b"_qs);
        d.add(u"c"_qs);
        // Adding rows does not select one, so leaving this out gives the case without a target.
        if (selected)
            d.selectRow(1);
        d.form->SettingsModified = false;
        // Queued before the key or the menu action, because the question is asked and answered
        // while that action runs. Without a selected row no question comes and the answer stays in
        // the queue.
        d.fake.dialogs.answers.enqueue(answerOk ? Button::Ok : Button::Cancel);
        if (byKey) {
            d.form->ItemsList->setFocus();
            QTest::keyClick(d.form->ItemsList, Qt::Key_Delete);
        } else
            d.form->Deleteitem1->trigger();
        if (selected) {
            QCOMPARE(d.fake.dialogs.messages.size(), 1);
            const auto &m = d.fake.dialogs.messages.first();
            QCOMPARE(m.caption, u"Delete?"_qs);
            QCOMPARE(m.text, u"Are you sure?"_qs);
            QCOMPARE(m.icon, Icon::Warning);
            QCOMPARE(m.buttons, (QList<Button>{Button::Ok, Button::Cancel}));
        } else
            QVERIFY(d.fake.dialogs.messages.isEmpty());
        // Row 1 is b, and it goes only if there was a selection and the answer was OK; in the
        // other cases the three codes stay.
        const QStringList expected = selected && answerOk ? QStringList{u"a"_qs, u"c"_qs}
                                                          : QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
        QCOMPARE(d.codes(), expected);
        // This includes Cancel and a Delete without a selected row, where the list itself has not
        // changed.
        QVERIFY(d.form->SettingsModified); // in every case
        if (selected && answerOk) {
            // Nothing is selected after a delete: a second Delete removes nothing.
            QCOMPARE(d.selectedRow(), -1);
            QVERIFY(d.form->ItemsList->selectionModel()->selectedIndexes().isEmpty());
            d.form->ItemsList->setFocus();
            QTest::keyClick(d.form->ItemsList, Qt::Key_Delete);
            // The count is still the one from the first Delete. Had the selection moved on to c,
            // the second key press would have asked again.
            QCOMPARE(d.fake.dialogs.messages.size(), 1);
            QCOMPARE(d.codes(), expected);
        }
    }

    // Change, Update and Stop edit given by the keyboard disable the button
    // that has the focus; the focus stays in the editor, so the next Enter
    // runs the code field's code and clicks nothing else.
    void focusStaysInTheEditor_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Change") << u"btnChangeItem"_qs;
        QTest::newRow("Update") << u"btnUpdateItem"_qs;
        QTest::newRow("Stop edit") << u"btnStopEditing"_qs;
    }
    void focusStaysInTheEditor()
    {
        QFETCH(QString, button);
        CatalogueDriver d;
        // QApplication::focusWidget() gives a widget only while a window of the application is
        // active, so the focus checks below depend on this wait.
        d.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.form.get()));
        d.add(u"ab"_qs, u"cap"_qs, u"/bin/true"_qs);
        d.selectRow(0);
        // Update and Stop edit are disabled outside edit mode and could not take the focus, so
        // those two cases enter it first.
        if (button != u"btnChangeItem")
            d.click(d.form->btnChangeItem);
        // The data rows carry object names, by which findChild looks the button up. A renamed
        // button would give a null pointer, which the next line reports.
        auto *pressed = d.form->findChild<QPushButton *>(button);
        QVERIFY(pressed && pressed->isEnabled());
        pressed->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), pressed);

        // Space clicks the focused button, as a keyboard user would do it, and that click disables
        // the very button that has the focus.
        QTest::keyClick(pressed, Qt::Key_Space);

        QVERIFY(!pressed->isEnabled());
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // Qt takes the focus away from a widget that becomes disabled. It must land on an enabled
        // widget inside Panel2 and not on whatever button comes next.
        QVERIFY2(d.form->Panel2->isAncestorOf(focused), qPrintable(focused->objectName()));
        QVERIFY(focused->isEnabled());
        // These two buttons stand for what a stray Enter could set off; the spies have to be in
        // place before the key is sent.
        QSignalSpy about(d.form->btnAbout, &QPushButton::clicked);
        QSignalSpy exitClicks(d.form->btnExit, &QPushButton::clicked);
        // The code of the item added above, so that Enter has something to run. The fake shell
        // records the launch and starts no program.
        d.form->Combination->setText(u"ab"_qs);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(about.size(), 0);
        QCOMPARE(exitClicks.size(), 0);
        QCOMPARE(d.fake.shell.launches.size(), 1); // the Run command ran
    }

    // The selected row shows its texts, whether the list has the focus, has
    // lost it to the editor, or is disabled in edit mode.
    void selectedRowShowsItsTexts()
    {
        CatalogueDriver d;
        // Both texts are wide and the same in the two rows, so the pixel counts of one row can be
        // compared with those of the other.
        d.add(u"ab"_qs, u"WWWWWW"_qs, u"/bin/WWWWWW"_qs);
        d.add(u"cd"_qs, u"WWWWWW"_qs, u"/bin/WWWWWW"_qs);
        QTreeView *list = d.form->ItemsList;
        // Pixels that differ from the row's background colour.
        auto textPixels = [&](int row) {
            // Paints the list anew on each call, so the count reflects the selection, focus and
            // enabled state of that moment.
            const QImage image = list->viewport()->grab().toImage();
            // The cell is narrowed by two pixels on each side, which keeps lines drawn along its
            // edge out of the count.
            const QRect cell = list->visualRect(d.model().index(row, 1)).adjusted(2, 2, -2, -2);
            // Sampled near the right end at half height. The text must not reach this spot,
            // otherwise a text colour would be taken for the background and the count would be
            // wrong.
            const QRgb background = image.pixel(cell.right() - 1, cell.center().y());
            int count = 0;
            // QRect's bottom() and right() are the last row and column inside the rectangle, hence
            // the comparisons with <=.
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x)
                    count += image.pixel(x, y) != background;
            }
            return count;
        };
        const int unselected = textPixels(1);
        // Makes sure that the reference row really shows text. With a count of 0, the later test
        // for more than half of it would say almost nothing.
        QVERIFY(unselected > 20);
        d.selectRow(0);
        QCOMPARE(d.selectedRow(), 0);
        // With 200 differing pixels in the unselected row, more than 100 are needed here. Text
        // painted in the colour of the selection would give a count near 0, while small
        // differences at the edges of the letters do no harm.
        QVERIFY2(textPixels(0) > unselected / 2, "focused");
        d.form->AppCaptionEdit->setFocus();
        QVERIFY2(textPixels(0) > unselected / 2, "without the focus");
        d.click(d.form->btnChangeItem);
        // In edit mode the list is disabled and painted in that state, which is the third way the
        // selected text could get lost.
        QVERIFY(!list->isEnabled());
        QVERIFY2(textPixels(0) > unselected / 2, "in edit mode");
    }

    // Other keys are left to the list: Down moves the selection.
    void otherKeysGoToTheList()
    {
        CatalogueDriver d;
        d.add(u"a"_qs);
        d.add(u"b"_qs);
        d.selectRow(0);
        d.form->SettingsModified = false;
        // The key must reach the view's own handling, and unlike Delete it neither marks the
        // settings nor asks a question.
        QTest::keyClick(d.form->ItemsList, Qt::Key_Down);
        QCOMPARE(d.selectedCode(), u"b"_qs);
        QVERIFY(!d.form->SettingsModified);
        QVERIFY(d.fake.dialogs.messages.isEmpty());
    }

    // A right click in the list opens its menu, with or without a row.
    void rightClickOpensTheMenu_data()
    {
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<bool>("onHeader");
        QTest::newRow("no row") << false << false;
        QTest::newRow("on a selected row") << true << false;
        QTest::newRow("on the header") << false << true;
    }
    void rightClickOpensTheMenu()
    {
        QFETCH(bool, onRow);
        QFETCH(bool, onHeader);
        CatalogueDriver d;
        QTreeView *list = d.form->ItemsList;
        // Used for the list without rows, where no point can hit an item; the other two cases
        // replace it.
        QPoint at(20, 120);
        if (onRow) {
            d.add(u"ab"_qs);
            d.selectRow(0);
            // visualRect() counts from the viewport's corner, which fits because the event is sent
            // to the viewport.
            at = list->visualRect(d.model().index(0, 0)).center();
        }
        // Item views receive mouse and context menu events in their viewport, and the header is a
        // view with a viewport of its own.
        QWidget *target = list->viewport();
        if (onHeader) {
            target = list->header()->viewport();
            at = QPoint(30, list->header()->height() / 2);
        }
        // The signal comes from the header itself when the click is on it, and from the list
        // otherwise. The cast gives both branches of the conditional one type.
        QSignalSpy requested(onHeader ? static_cast<QWidget *>(list->header()) : list,
                             &QWidget::customContextMenuRequested);
        // What the window system delivers for a right click on the list.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        QCOMPARE(requested.size(), 1);
        // Waits with the event loop running, so it does not matter whether the menu is up at once
        // or a little later.
        QTRY_VERIFY(d.form->mnuAppsList->isVisible());
        d.form->mnuAppsList->hide();
        // Three commands and the separator between them, which counts as an action too.
        QCOMPARE(d.form->mnuAppsList->actions().size(), 4);
        QCOMPARE(d.form->Deleteitem1->text(), u"Delete item..."_qs);
        QCOMPARE(d.form->N1->text(), u"Change item..."_qs);
        QVERIFY(d.form->N2->isSeparator());
        QCOMPARE(d.form->Autoresizecolumns1->text(), u"Autoresize columns"_qs);
    }

    // ---- the folder button ----

    void folderButtonFillsTheEditor()
    {
        QTemporaryDir folders;
        const QString withBlank = folders.path() + u"/my folder"_qs;
        QVERIFY(QDir().mkpath(withBlank));
        CatalogueDriver d;
        // File and parameters start with old texts, so it can be seen that Cancel keeps both and
        // that a chosen folder replaces both.
        d.fill(u"fo"_qs, u"cap"_qs, u"old"_qs, u"old params"_qs);

        // Nothing chosen yet: the browse starts in the home folder; cancel changes nothing.
        d.fake.dialogs.folderAnswers.enqueue(std::nullopt);
        d.click(d.form->SpeedButton1);
        QCOMPARE(d.fake.dialogs.folderRequests, QStringList{QDir::homePath()});
        QCOMPARE(d.editor(), (QStringList{u"fo"_qs, u"cap"_qs, u"old"_qs, u"old params"_qs}));

        // A chosen folder: "explorer.exe" and the path, unquoted.
        d.fake.dialogs.folderAnswers.enqueue(withBlank + u'/');
        d.click(d.form->SpeedButton1);
        QCOMPARE(d.editor(), (QStringList{u"fo"_qs, u"cap"_qs, u"explorer.exe"_qs, withBlank}));
        // Filling the fields touches neither the list nor the flag; the folder becomes part of the
        // catalogue with Add or Update.
        QVERIFY(!d.form->SettingsModified);
        QCOMPARE(d.model().count(), 0);

        // The next browse starts where the last one ended.
        d.fake.dialogs.folderAnswers.enqueue(std::nullopt);
        d.click(d.form->SpeedButton1);
        QCOMPARE(d.fake.dialogs.folderRequests.last(), withBlank);

        // Add stores the folder unchanged.
        d.click(d.form->AddItmBttn);
        // The path has a blank and no quotes around it, neither in the editor nor in the stored
        // row.
        QCOMPARE(d.model().item(0), item(u"fo"_qs, u"cap"_qs, u"explorer.exe"_qs, withBlank));

        // A folder that is gone: the home folder again.
        QVERIFY(QDir(withBlank).removeRecursively());
        d.fake.dialogs.folderAnswers.enqueue(std::nullopt);
        d.click(d.form->SpeedButton1);
        QCOMPARE(d.fake.dialogs.folderRequests.last(), QDir::homePath());
    }

    // In edit mode the folder goes into the row with Update.
    void folderButtonInEditMode()
    {
        CatalogueDriver d;
        d.add(u"ab"_qs, u"cap"_qs, u"/bin/true"_qs, QString());
        d.selectRow(0);
        d.click(d.form->btnChangeItem);
        // The root folder is the edge case of dropping the final slash: here the slash is the
        // whole path and has to stay, as the stored parameters show.
        d.fake.dialogs.folderAnswers.enqueue(u"/"_qs);
        d.click(d.form->SpeedButton1);
        d.click(d.form->btnUpdateItem);
        QCOMPARE(d.model().item(0), item(u"ab"_qs, u"cap"_qs, u"explorer.exe"_qs, u"/"_qs));
    }

    // The browse buttons of the two file fields.
    void fileBrowseButtons_data()
    {
        QTest::addColumn<bool>("fileField");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file, plain") << true << u"/usr/bin/xterm"_qs << u"/usr/bin/xterm"_qs;
        // A path with a blank is shown in quotes, /a b/c as "/a b/c", while the plain path above
        // is shown as it is.
        QTest::newRow("file, blank") << true << u"/a b/c"_qs << u"\"/a b/c\""_qs;
        QTest::newRow("params, blank") << false << u"/a b/c"_qs << u"\"/a b/c\""_qs;
    }
    void fileBrowseButtons()
    {
        QFETCH(bool, fileField);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        CatalogueDriver d;
        FileNameEdit *edit = fileField ? d.form->edAppFile : d.form->edAppParams;
        // The answer has to be queued before the click, since the browse takes it while the click
        // is handled.
        d.fake.dialogs.fileAnswers.enqueue(chosen);
        d.click(edit->browseButton());
        QCOMPARE(d.fake.dialogs.fileRequests.size(), 1);
        QCOMPARE(d.fake.dialogs.fileRequests.first().title,
                 fileField ? u"Select application"_qs : u"Browse"_qs);
        QVERIFY(d.fake.dialogs.fileRequests.first().filter.startsWith(u"All files (*.*)"_qs));
        QCOMPARE(edit->text(), shown);
        // Add takes the quotes off the file again.
        if (fileField) {
            // Add refuses an empty code, so one is typed before the way back from quoted to plain
            // path is checked.
            CatalogueDriver::type(d.form->HotCombEdit, u"x"_qs);
            d.click(d.form->AddItmBttn);
            QCOMPARE(d.model().item(0).AppName, chosen);
        }
    }

    // A desktop entry chosen as the file gives its application's name as the
    // caption, when no caption is typed yet.
    void desktopEntryNamesTheCaption_data()
    {
        QTest::addColumn<QString>("caption"); // typed before the browse
        QTest::addColumn<QString>("file");    // in the test's folder
        QTest::addColumn<bool>("fileField");  // the file field, else the parameters
        QTest::addColumn<QString>("expected");
        QTest::newRow("entry, no caption")
            << QString() << u"editor.desktop"_qs << true << u"Example Editor"_qs;
        // A caption that is already there wins over the name in the entry.
        QTest::newRow("entry, caption typed")
            << u"mine"_qs << u"editor.desktop"_qs << true << u"mine"_qs;
        QTest::newRow("entry without a name")
            << QString() << u"nameless.desktop"_qs << true << QString();
        QTest::newRow("not an entry") << QString() << u"notes.txt"_qs << true << QString();
        // The same file that gives a caption in the first row gives none here, because it was
        // chosen for the parameters.
        QTest::newRow("entry as a parameter")
            << QString() << u"editor.desktop"_qs << false << QString();
    }
    void desktopEntryNamesTheCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, file);
        QFETCH(bool, fileField);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The file is closed when the lambda ends, so its content is on disk before the form opens
        // it.
        const auto write = [&](const QString &name, const QByteArray &content) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        write(u"editor.desktop"_qs,
              "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true\n");
        write(u"nameless.desktop"_qs, "[Desktop Entry]\nType=Application\nExec=true\n");
        // Has the group header and a Name line, but neither a .desktop ending nor a Type, and must
        // not give a caption.
        write(u"notes.txt"_qs, "[Desktop Entry]\nName=Not an entry\n");
        CatalogueDriver d;
        d.form->AppCaptionEdit->setText(caption);
        d.fake.dialogs.fileAnswers.enqueue(dir.filePath(file));
        d.click((fileField ? d.form->edAppFile : d.form->edAppParams)->browseButton());
        QCOMPARE(d.form->AppCaptionEdit->text(), expected);
        // The chosen path goes into the field whether or not a caption was found. It is compared
        // without quotes, so the temporary folder's path must not contain a blank.
        QCOMPARE((fileField ? d.form->edAppFile : d.form->edAppParams)->text(), dir.filePath(file));
    }

    // What the settings file holds after the editor's changes and a save,
    // and what the next start makes of it.
    void theSaveKeepsTheEditedCatalogue()
    {
        // The tests share one scratch home, so a settings file from an earlier one would add its
        // items to this form at the start.
        QFile::remove(GetSettingsFilePath());
        {
            CatalogueDriver d;
            d.add(u"b"_qs, u"bee"_qs, u"/b"_qs, QString());
            // Added second, but the list keeps code order: a, b, c, d. The row numbers used below
            // count in that order.
            d.add(u"a"_qs, u"ay"_qs, u"\"/x y\""_qs, u"\"p q\""_qs);
            d.add(u"c"_qs, u"see"_qs, u"/c"_qs, QString());
            d.add(u"d"_qs, u"dee"_qs, u"/d"_qs, QString());
            // c becomes C (a change of letter case only) with quoted parameters.
            d.selectRow(2);
            d.click(d.form->btnChangeItem);
            // Update keeps the quotes of these parameters, while Add took them off those of a. The
            // file has to preserve both kinds, and the checks after the save read "k" with quotes
            // and p q without.
            d.fill(u"C"_qs, u"sea"_qs, u"/c"_qs, u"\"k\""_qs);
            d.click(d.form->btnUpdateItem);
            d.selectRow(1);
            d.fake.dialogs.answers.enqueue(Button::Ok);
            QTest::keyClick(d.form->ItemsList, Qt::Key_Delete);
            // C stands between a and d, so the order ignores letter case; by character value the
            // capital would come first.
            QCOMPARE(d.codes(), (QStringList{u"a"_qs, u"C"_qs, u"d"_qs}));
            d.clickHeader(0);
            d.clickHeader(0); // rows are written in the order they stand
            QCOMPARE(d.codes(), (QStringList{u"d"_qs, u"C"_qs, u"a"_qs}));
            QVERIFY(d.form->SaveIni());
        }
        IniFile ini;
        QVERIFY(ini.load(GetSettingsFilePath()));
        QStringList sections = ini.sectionNames();
        // The file also has a section for the common settings. It is taken out so that what
        // remains is the items in the order they were written.
        sections.removeAll(QString(CodeRules::CommonSectionName));
        QCOMPARE(sections, (QStringList{u"d"_qs, u"C"_qs, u"a"_qs}));
        QCOMPARE(ini.readString(u"a"_qs, u"AppCaption"_qs), u"ay"_qs);
        QCOMPARE(ini.readString(u"a"_qs, u"AppName"_qs), u"/x y"_qs);
        QCOMPARE(ini.readString(u"a"_qs, u"AppParams"_qs), u"p q"_qs);
        QCOMPARE(ini.readString(u"C"_qs, u"AppCaption"_qs), u"sea"_qs);
        QCOMPARE(ini.readString(u"C"_qs, u"AppParams"_qs), u"\"k\""_qs);

        // The next start: the rows in code order, as they were.
        FakePlatform fake;
        // A second form with a fresh fake platform reads the same file while it is built, as a new
        // start of the program would.
        TMainForm again(fake.bundle());
        // The file lists d, C, a, but the rows come back as a, C, d: the order of the header
        // clicks does not last beyond a restart.
        QCOMPARE(again.Items->items(),
                 (QList<LaunchItem>{item(u"a"_qs, u"ay"_qs, u"/x y"_qs, u"p q"_qs),
                                    item(u"C"_qs, u"sea"_qs, u"/c"_qs, u"\"k\""_qs),
                                    item(u"d"_qs, u"dee"_qs, u"/d"_qs, QString())}));
        QFile::remove(GetSettingsFilePath());
    }

    // Long texts (as a settings file may hold them) pass through the editor
    // whole: Change and Update keep every character, and so do Add and the
    // double click that puts a long code into the code field.
    void longTextsPassWhole()
    {
        // QLineEdit cuts its text at 32767 characters unless told otherwise, and the four texts
        // are longer than that. Their lengths and letters differ, so a cut or swapped field shows
        // up in the comparison.
        const QString code = QString(40'000, u'k');
        const QString caption = QString(50'000, u'c');
        const QString file = u"/bin/"_qs + QString(60'000, u'f');
        const QString params = QString(70'000, u'p');
        CatalogueDriver d;
        // Put straight into the model, as if loaded from a file, so that Change is the first step
        // at which the editor could shorten something.
        d.model().addItem(item(code, caption, file, params));
        d.selectRow(0);
        d.click(d.form->btnChangeItem);
        QCOMPARE(d.editor(), (QStringList{code, caption, file, params}));
        d.click(d.form->btnUpdateItem);
        QCOMPARE(d.model().count(), 1);
        QCOMPARE(d.model().item(0), item(code, caption, file, params));

        // Differs from the first code in its last character alone, number 40001. If the field cut
        // the text, Add would see the same code twice and refuse it.
        d.form->HotCombEdit->setText(code + u'2');
        d.form->AppCaptionEdit->setText(caption);
        d.form->edAppFile->setText(file);
        d.form->edAppParams->setText(params);
        d.click(d.form->AddItmBttn);
        QCOMPARE(d.model().count(), 2);
        QCOMPARE(d.model().item(1), item(code + u'2', caption, file, params));

        d.form->AdditParamsEdit->setText(params);
        QCOMPARE(d.form->AdditParamsEdit->text(), params);
        d.form->Combination->setText(code);
        QCOMPARE(d.form->Combination->text(), code);
    }

    // Enter in the editor neither adds nor updates.
    void enterInTheEditorAddsNothing()
    {
        CatalogueDriver d;
        // The fields make up an item that Add would accept, so an empty list afterwards means that
        // Enter did not trigger Add.
        d.fill(u"ab"_qs, u"c"_qs, u"f"_qs, QString());
        QTest::keyClick(d.form->HotCombEdit, Qt::Key_Return);
        QTest::keyClick(d.form->edAppFile->lineEdit(), Qt::Key_Return);
        QCOMPARE(d.model().count(), 0);
    }
};

// Creates the QApplication the widgets need and runs the test class, with initTestCase ahead of
// the tests.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
