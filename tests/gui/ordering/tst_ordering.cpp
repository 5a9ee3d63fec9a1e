#include "CatalogueDriver.h"
#include "CodeRules.h"
#include "IniFile.h"
#include "SettingsPath.h"

#include <QAction>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolTip>

#include <algorithm>

// The order of the list: by code whenever a code changes, by a column once
// on a header click, and the columns fitted to their texts.
class TestOrdering : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Codes / captions / files of three rows that each column orders
    // differently.
    static void addThree(const CatalogueDriver &d)
    {
        d.add(u"b"_qs, u"one"_qs, u"/z"_qs, u"-2"_qs);
        d.add(u"c"_qs, u"two"_qs, u"/x"_qs, u"-1"_qs);
        d.add(u"a"_qs, u"three"_qs, u"/y"_qs, u"-3"_qs);
    }

    static QList<int> parseClicks(const QString &text)
    {
        QList<int> clicks;
        for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
            clicks << part.toInt();
        return clicks;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        useScratchHome(m_home);
    }

    void keepsCodeOrder_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("letters before case")
            << QStringList{u"b"_qs, u"A"_qs, u"a"_qs} << QStringList{u"a"_qs, u"A"_qs, u"b"_qs};
        QTest::newRow("capitals among small")
            << QStringList{u"zz"_qs, u"Ma"_qs, u"ab"_qs, u"Ab"_qs}
            << QStringList{u"ab"_qs, u"Ab"_qs, u"Ma"_qs, u"zz"_qs};
        QTest::newRow("digits first")
            << QStringList{u"x1"_qs, u"10"_qs, u"9"_qs} << QStringList{u"10"_qs, u"9"_qs, u"x1"_qs};
    }
    void keepsCodeOrder()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, order);
        CatalogueDriver d;
        // Codes that differ only in letter case cannot both be added by hand
        // (the settings file would take them for one); rows come in as the
        // settings load brings them, one by one or all at once.
        QList<LaunchItem> items;
        for (const QString &code : added)
            items.append({code, QString(), u"f"_qs, QString()});
        for (const LaunchItem &item : items)
            d.model().addItem(item);
        QCOMPARE(d.codes(), order);
        d.model().clear();
        d.model().addItems(items);
        QCOMPARE(d.codes(), order);
    }

    // The header marks after a sequence of header clicks.
    void marksTheSortedColumn_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("direction");
        QTest::newRow("first click on code") << u"0"_qs << 0 << u"Launch code (v)"_qs << 1;
        QTest::newRow("second") << u"0,0"_qs << 0 << u"Launch code (^)"_qs << 2;
        QTest::newRow("third") << u"0,0,0"_qs << 0 << u"Launch code (v)"_qs << 1;
        QTest::newRow("fourth") << u"0,0,0,0"_qs << 0 << u"Launch code (^)"_qs << 2;
        QTest::newRow("file first") << u"2"_qs << 2 << u"File to start (v)"_qs << 1;
        QTest::newRow("file then caption") << u"2,1"_qs << 1 << u"Caption (v)"_qs << 1;
        QTest::newRow("caption descending, then file")
            << u"1,1,2"_qs << 2 << u"File to start (v)"_qs << 1;
        QTest::newRow("parameters") << u"3"_qs << 3 << u"Parameters (v)"_qs << 1;
        QTest::newRow("an empty column") << u"7,7"_qs << 7 << u"Action (^)"_qs << 2;
    }
    void marksTheSortedColumn()
    {
        QFETCH(QString, clicks);
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(int, direction);
        CatalogueDriver d;
        addThree(d);
        d.form->SettingsModified = false;
        QCOMPARE(d.form->SortColumn, 0);
        QCOMPARE(d.form->SortDirection, 0);
        for (int c : parseClicks(clicks))
            d.clickHeader(c);
        QStringList expected{u"Launch code"_qs, u"Caption"_qs, u"File to start"_qs,
                             u"Parameters"_qs,  u"Size"_qs,    u"Visibility"_qs,
                             u"Sound"_qs,       u"Action"_qs};
        expected[column] = caption;
        QCOMPARE(d.captions(), expected); // exactly one mark
        QCOMPARE(d.form->SortColumn, column);
        QCOMPARE(d.form->SortDirection, direction);
        QVERIFY(!d.form->SettingsModified); // sorting marks nothing
    }

    void sortsByTheClickedColumn_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QStringList>("order");
        // In code order the rows stand a, b, c.
        QTest::newRow("code ascending") << u"0"_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
        QTest::newRow("code descending") << u"0,0"_qs << QStringList{u"c"_qs, u"b"_qs, u"a"_qs};
        QTest::newRow("caption ascending") << u"1"_qs << QStringList{u"b"_qs, u"a"_qs, u"c"_qs};
        QTest::newRow("caption descending") << u"1,1"_qs << QStringList{u"c"_qs, u"a"_qs, u"b"_qs};
        QTest::newRow("file ascending") << u"2"_qs << QStringList{u"c"_qs, u"a"_qs, u"b"_qs};
        QTest::newRow("file descending") << u"2,2"_qs << QStringList{u"b"_qs, u"a"_qs, u"c"_qs};
        // Every row is equal for the parameters and the empty columns: the
        // order of the last sort stays.
        QTest::newRow("parameters keep the order")
            << u"3"_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
        QTest::newRow("parameters after a sort")
            << u"1,3,3"_qs << QStringList{u"b"_qs, u"a"_qs, u"c"_qs};
        QTest::newRow("empty column after a sort")
            << u"2,2,6"_qs << QStringList{u"b"_qs, u"a"_qs, u"c"_qs};
    }
    void sortsByTheClickedColumn()
    {
        QFETCH(QString, clicks);
        QFETCH(QStringList, order);
        CatalogueDriver d;
        addThree(d);
        QCOMPARE(d.codes(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
        for (int c : parseClicks(clicks))
            d.clickHeader(c);
        QCOMPARE(d.codes(), order);
    }

    // With two rows or fewer the marks change but the rows stay.
    void twoRowsOrFewerStay_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    void twoRowsOrFewerStay()
    {
        QFETCH(int, rows);
        CatalogueDriver d;
        const QStringList codes{u"a"_qs, u"b"_qs};
        for (int i = 0; i < rows; ++i)
            d.add(codes.at(i), codes.at(1 - i)); // captions in the other order
        const QStringList before = d.codes();
        d.clickHeader(0);
        d.clickHeader(0); // descending would swap them
        QCOMPARE(d.codes(), before);
        QCOMPARE(d.captions().first(), u"Launch code (^)"_qs);
        d.clickHeader(1);
        QCOMPARE(d.codes(), before);
        QCOMPARE(d.captions().at(0), u"Launch code"_qs);
        QCOMPARE(d.captions().at(1), u"Caption (v)"_qs);
    }

    // A new code brings back code order and leaves the marks alone.
    void addAfterAColumnSortRestoresCodeOrder()
    {
        CatalogueDriver d;
        addThree(d);
        d.clickHeader(1);
        d.clickHeader(1);
        QCOMPARE(d.codes(), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
        d.add(u"ab"_qs, u"zzz"_qs);
        QCOMPARE(d.codes(), (QStringList{u"a"_qs, u"ab"_qs, u"b"_qs, u"c"_qs}));
        QCOMPARE(d.captions().at(1), u"Caption (^)"_qs);
        QCOMPARE(d.form->SortColumn, 1);
        QCOMPARE(d.form->SortDirection, 2);
        d.clickHeader(1);
        QCOMPARE(d.captions().at(1), u"Caption (v)"_qs);
        QCOMPARE(d.column(1), (QStringList{u"one"_qs, u"three"_qs, u"two"_qs, u"zzz"_qs}));
    }

    // Deleting a row does not sort.
    void deleteKeepsTheOrder()
    {
        CatalogueDriver d;
        addThree(d);
        d.add(u"d"_qs);
        d.clickHeader(0);
        d.clickHeader(0);
        d.selectRow(1);
        d.fake.dialogs.answers.enqueue(Dialogs::Button::Ok);
        d.form->Deleteitem1->trigger();
        QCOMPARE(d.codes(), (QStringList{u"d"_qs, u"b"_qs, u"a"_qs}));
    }

    // The selected row stays selected when the rows move.
    void selectionFollowsItsItem()
    {
        CatalogueDriver d;
        addThree(d);
        d.selectRow(1);
        QCOMPARE(d.selectedCode(), u"b"_qs);
        d.clickHeader(0);
        d.clickHeader(0);
        QCOMPARE(d.codes(), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
        d.clickHeader(2);
        QCOMPARE(d.selectedCode(), u"b"_qs);
        QCOMPARE(d.selectedRow(), 2);
        d.add(u"0"_qs);
        QCOMPARE(d.selectedCode(), u"b"_qs);
        QCOMPARE(d.selectedRow(), 2);
        QCOMPARE(d.form->ItemsList->currentIndex().row(), 2);
    }

    // In edit mode the list is disabled: a header click does nothing.
    void noHeaderClickInEditMode()
    {
        CatalogueDriver d;
        addThree(d);
        d.selectRow(0);
        d.click(d.form->btnChangeItem);
        d.clickHeader(0);
        d.clickHeader(0);
        QCOMPARE(d.captions().first(), u"Launch code"_qs);
        QCOMPARE(d.form->SortDirection, 0);
        QCOMPARE(d.codes(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    }

    // "Autoresize columns" makes columns 0 to 3 automatic: each fits its
    // widest cell text, not its caption, and the next save stores -1. The
    // others keep their widths.
    void fitsColumnsToTheirTexts()
    {
        QFile::remove(GetSettingsFilePath());
        CatalogueDriver d;
        const QString longFile = u"/a/rather/long/path/to/some/program/file"_qs;
        d.add(u"a"_qs, u"c"_qs, u"/x"_qs, QString());
        d.add(u"b"_qs, u"cap"_qs, longFile, u"-p"_qs);
        QTreeView *list = d.form->ItemsList;
        QHeaderView *header = list->header();
        for (int c = 0; c < 8; ++c)
            header->resizeSection(c, 150 + c); // as the user's drags do
        d.form->SettingsModified = false;
        d.form->Autoresizecolumns1->trigger();
        const QFontMetrics metrics(list->font());
        for (int c = 0; c < 4; ++c) {
            const int widest = std::max(metrics.horizontalAdvance(d.column(c).at(0)),
                                        metrics.horizontalAdvance(d.column(c).at(1)));
            QCOMPARE(d.form->columnWidthValue(c), -1);
            QVERIFY2(list->columnWidth(c) >= widest, qPrintable(QString::number(c)));
            QVERIFY2(list->columnWidth(c) <= widest + 24, qPrintable(QString::number(c)));
        }
        // "a" is narrower than "Launch code": the caption is not measured.
        QVERIFY(list->columnWidth(0) < metrics.horizontalAdvance(u"Launch code"_qs));
        for (int c = 4; c < 8; ++c)
            QCOMPARE(list->columnWidth(c), 150 + c);
        QVERIFY(!d.form->SettingsModified);

        d.form->SettingsModified = true; // as an edit would
        QVERIFY(d.form->SaveIni());
        IniFile ini;
        QVERIFY(ini.load(GetSettingsFilePath()));
        const QString common = QString(CodeRules::CommonSectionName);
        for (const QString &key :
             {u"1stColWidth"_qs, u"2stColWidth"_qs, u"3stColWidth"_qs, u"4stColWidth"_qs})
            QCOMPARE(ini.readString(common, key), u"-1"_qs);
        QFile::remove(GetSettingsFilePath());
    }

    // Equal texts keep their order, small letters go before capitals, and a
    // descending sort reverses the texts but not the rows with equal ones.
    void headerSortKeepsEqualRowsInOrder_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("order");
        // In code order: a3 b1 B2 c4.
        QTest::newRow("caption") << u"1"_qs << u"B2 c4 a3 b1"_qs;
        QTest::newRow("caption descending") << u"1,1"_qs << u"b1 a3 B2 c4"_qs;
        QTest::newRow("file") << u"2"_qs << u"B2 b1 c4 a3"_qs;
        QTest::newRow("file descending") << u"2,2"_qs << u"a3 b1 c4 B2"_qs;
        QTest::newRow("caption, then file") << u"1,2"_qs << u"B2 c4 b1 a3"_qs;
        QTest::newRow("code descending") << u"0,0"_qs << u"c4 B2 b1 a3"_qs;
    }
    void headerSortKeepsEqualRowsInOrder()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, order);
        CatalogueDriver d;
        d.add(u"b1"_qs, u"Zed"_qs, u"/b"_qs, u"-1"_qs);
        d.add(u"B2"_qs, u"abc"_qs, u"/a"_qs, u"-2"_qs);
        d.add(u"a3"_qs, u"Abc"_qs, u"/c"_qs, u"-3"_qs);
        d.add(u"c4"_qs, u"abc"_qs, u"/b"_qs, u"-4"_qs);
        QCOMPARE(d.codes().join(u' '), u"a3 b1 B2 c4"_qs);
        for (int c : parseClicks(clicks))
            d.clickHeader(c);
        QCOMPARE(d.codes().join(u' '), order);
    }

    // A header click gives the order that a stable sort by the collation's
    // comparison of the column's texts gives, equal keys and case variants
    // included.
    void headerSortFollowsTheComparison_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::newRow("code") << u"0"_qs;
        QTest::newRow("code descending") << u"0,0"_qs;
        QTest::newRow("caption") << u"1"_qs;
        QTest::newRow("caption descending") << u"1,1"_qs;
        QTest::newRow("file, then file descending") << u"2,2"_qs;
        QTest::newRow("caption, then file") << u"1,2"_qs;
    }
    void headerSortFollowsTheComparison()
    {
        QFETCH(QString, clicks);
        CatalogueDriver d;
        QRandomGenerator random(7);
        const QStringList words{u"x"_qs,   u"X"_qs, u"ab"_qs,     u"Ab"_qs,
                                u"a-b"_qs, u"b"_qs, u"\u00e9"_qs, u""_qs};
        QList<LaunchItem> items;
        for (int i = 0; i < 300; ++i)
            items.append({u"c"_qs + QString::number(i), words.at(random.bounded(words.size())),
                          words.at(random.bounded(words.size())), QString::number(i)});
        d.model().addItems(items);
        for (int c : parseClicks(clicks)) {
            QList<LaunchItem> expected = d.model().items();
            d.clickHeader(c);
            const int r = d.form->SortDirection == 2 ? -1 : 1;
            std::stable_sort(
                expected.begin(), expected.end(), [&](const LaunchItem &x, const LaunchItem &y) {
                    return r * d.model().collation().compare(CatalogueModel::cellRef(x, c),
                                                             CatalogueModel::cellRef(y, c)) <
                           0;
                });
            QCOMPARE(d.model().items(), expected);
        }
    }

    // The list's hint stands over its rows too: the rows bring no hints of
    // their own.
    void theHintStandsOverTheRows()
    {
        CatalogueDriver d;
        addThree(d);
        QTreeView *list = d.form->ItemsList;
        QWidget *viewport = list->viewport();
        const QPoint onRow = list->visualRect(d.model().index(1, 1)).center();
        const QPoint belowRows(10, viewport->height() - 5);
        QVERIFY(!list->indexAt(belowRows).isValid());
        for (const QPoint &at : {onRow, belowRows}) {
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QCoreApplication::sendEvent(viewport, &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), u"Applications for future launching"_qs);
            QToolTip::hideText();
        }
    }

    // ---- the model's own rules ----

    // One changed code moves one row; the result must be what sorting all
    // rows again (stable) gives, in every state the list can be in.
    void matchesAFullSort_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void matchesAFullSort()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const Collation collation{QLocale(QLocale::English, QLocale::UnitedStates)};
        CatalogueModel model;
        model.setCollation(collation);
        QList<LaunchItem> reference;
        auto sortReference = [&] {
            std::stable_sort(reference.begin(), reference.end(),
                             [&](const LaunchItem &a, const LaunchItem &b) {
                                 return collation.compare(a.LaunchCode, b.LaunchCode) < 0;
                             });
        };
        // Few distinct codes, so that equal codes and case variants meet.
        const QStringList codes{u"a"_qs, u"A"_qs, u"b"_qs, u"B"_qs, u"ab"_qs, u"aB"_qs, u"c"_qs};
        int serial = 0;
        for (int step = 0; step < 400; ++step) {
            const int op = random.bounded(10);
            LaunchItem item{codes.at(random.bounded(codes.size())), QString::number(serial++),
                            QString::number(random.bounded(5)), QString()};
            if (op < 4 || reference.isEmpty()) {
                model.addItem(item);
                reference.append(item);
                sortReference();
            } else if (op < 7) {
                const int row = random.bounded(int(reference.size()));
                if (random.bounded(3) == 0)
                    item.LaunchCode = reference.at(row).LaunchCode; // code kept: no sort
                const bool changed = reference.at(row).LaunchCode != item.LaunchCode;
                const int at = model.setItem(row, item);
                reference[row] = item;
                if (changed)
                    sortReference();
                QCOMPARE(model.item(at), item);
            } else if (op < 8) {
                const int row = random.bounded(int(reference.size()));
                model.removeItem(row);
                reference.removeAt(row);
            } else {
                // A column sort by the file, descending.
                model.sortRowsByColumn(2, true);
                std::stable_sort(reference.begin(), reference.end(),
                                 [&](const LaunchItem &a, const LaunchItem &b) {
                                     return collation.compare(b.AppName, a.AppName) < 0;
                                 });
            }
            QCOMPARE(model.items(), reference);
        }
        // Many at once: the same order as one by one.
        QList<LaunchItem> more;
        for (int i = 0; i < 50; ++i)
            more.append({codes.at(random.bounded(codes.size())), QString::number(serial++),
                         QString(), QString()});
        model.addItems(more);
        reference.append(more);
        sortReference();
        QCOMPARE(model.items(), reference);
    }

    // A long list is sorted in shares (keys and runs on a few threads):
    // the same order as one stable sort, equal texts in their old order.
    void longListSortsAsOne_data()
    {
        QTest::addColumn<bool>("lightSigns");
        QTest::newRow("plain texts") << false;
        QTest::newRow("with hyphens") << true;
    }
    void longListSortsAsOne()
    {
        QFETCH(bool, lightSigns);
        QRandomGenerator random(11);
        const Collation collation{QLocale(QLocale::English, QLocale::UnitedStates)};
        const QStringList words{u"a"_qs,  u"A"_qs, u"b"_qs,     u"ab"_qs,
                                u"aB"_qs, u"c"_qs, u"co-op"_qs, u"coop"_qs};
        auto word = [&] {
            const QString w = words.at(random.bounded(int(words.size())));
            return lightSigns || !w.contains(u'-') ? w : u"cop"_qs;
        };
        QList<LaunchItem> items;
        for (int i = 0; i < 70000; ++i)
            items.append({word(), word(), QString::number(i), QString()});
        auto sorted = [&](QList<LaunchItem> rows, int column, bool descending) {
            std::stable_sort(
                rows.begin(), rows.end(), [&](const LaunchItem &a, const LaunchItem &b) {
                    const int r = collation.compare(CatalogueModel::cellRef(a, column),
                                                    CatalogueModel::cellRef(b, column));
                    return descending ? r > 0 : r < 0;
                });
            return rows;
        };
        CatalogueModel model;
        model.setCollation(collation);
        model.addItems(items);
        QList<LaunchItem> reference = sorted(items, 0, false);
        QVERIFY(model.items() == reference);
        model.sortRowsByColumn(1, true);
        reference = sorted(reference, 1, true);
        QVERIFY(model.items() == reference);
        model.sortRowsByColumn(1, false);
        reference = sorted(reference, 1, false);
        QVERIFY(model.items() == reference);
    }

    // Persistent indexes (the view's selection) move with their item.
    void persistentIndexesFollowTheirItem()
    {
        CatalogueModel model;
        model.setCollation(Collation(QLocale(QLocale::English, QLocale::UnitedStates)));
        model.addItems(
            {{u"m"_qs, u"1"_qs, {}, {}}, {u"c"_qs, u"2"_qs, {}, {}}, {u"x"_qs, u"3"_qs, {}, {}}});
        QCOMPARE(model.item(1).LaunchCode, u"m"_qs);
        const QPersistentModelIndex m(model.index(1, 2));
        model.addItem({u"a"_qs, u"4"_qs, {}, {}});
        QCOMPARE(m.row(), 2);
        QCOMPARE(m.column(), 2);
        model.setItem(0, {u"z"_qs, u"4"_qs, {}, {}}); // a -> z moves to the end
        QCOMPARE(m.row(), 1);
        model.sortRowsByColumn(1, true);
        QCOMPARE(model.item(m.row()).AppCaption, u"1"_qs);
        QCOMPARE(m.row(), 3);
        model.setItem(m.row(),
                      {u"b"_qs, u"1"_qs, {}, {}}); // from a column order back to code order
        QCOMPARE(model.item(m.row()).LaunchCode, u"b"_qs);
        QCOMPARE(m.row(), 0);
    }
};

QTEST_MAIN(TestOrdering)
#include "tst_ordering.moc"
