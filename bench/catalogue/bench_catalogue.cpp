// Times the catalogue list with 100,000 items through the main window:
// the whole load of a settings file (read, parse, read the keys, fill the
// list, one sort, the columns fitted), the load's bulk add alone, a Run
// look-up, the save at an exit, an Add through the editor, a header-click
// sort, and the re-sort after a rename (Update), each as the median of
// several runs. The last
// line, "TABLE ...", holds the main figures for scripts.
// Everything the user waits for is inside the timing: the handler and the
// events that follow it (the view's layout and paint).
//
// Run: bench_catalogue [items] [runs]   (offscreen unless QT_QPA_PLATFORM is set)

#include "../CatalogueFile.h"
#include "CatalogueModel.h"
#include "Collation.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "FileNameEdit.h"
#include "SettingsPath.h"
#include "xdg/FreedMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(int runs, const std::function<void()> &before,
                const std::function<void()> &measured, const std::function<void()> &after)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer timer;
        timer.start();
        measured();
        QCoreApplication::processEvents();
        times << double(timer.nsecsElapsed()) / 1e6;
        after();
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

QString randomWord(QRandomGenerator &random, int minLength, int maxLength)
{
    QString s;
    const int n = minLength + random.bounded(maxLength - minLength + 1);
    for (int k = 0; k < n; ++k)
        s += QChar(u'a' + random.bounded(26));
    return s;
}

void report(const char *what, double ms)
{
    std::printf("%-58s %9.2f ms\n", what, ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryReturnable(); // the allocator as the program sets it
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 7;

    QRandomGenerator random(42);
    QList<LaunchItem> items;
    QSet<QString> taken;
    while (items.size() < count) {
        const QString code = randomWord(random, 2, 8);
        if (taken.contains(code))
            continue;
        taken.insert(code);
        items.append(
            {code, randomWord(random, 3, 20),
             QStringLiteral("/usr/bin/") + randomWord(random, 3, 12),
             random.bounded(2) ? QString() : QStringLiteral("-") + randomWord(random, 1, 5)});
    }
    std::printf("catalogue of %d items, median of %d runs\n", count, runs);

    // Reference: a stable sort of the codes alone with the same collation.
    {
        const Collation collation;
        QStringList codes;
        for (const LaunchItem &i : items)
            codes << i.LaunchCode;
        const double ms = medianMs(
            runs, [] {},
            [&] {
                QStringList copy = codes;
                std::stable_sort(copy.begin(), copy.end(), [&](const QString &a, const QString &b) {
                    return collation.compare(a, b) < 0;
                });
            },
            [] {});
        report("reference: stable sort of the codes (QCollator)", ms);
    }

    FakePlatform fake;
    TMainForm form(fake.bundle());
    form.show();
    QCoreApplication::processEvents();
    CatalogueModel &model = *form.Items;

    // The whole load, as at a start: the settings file read and parsed, the
    // keys read, the list filled and sorted, the columns fitted.
    {
        QFile ini(GetSettingsFilePath());
        const QByteArray content = BenchCatalogue::settingsFile(count, "[DovraneCommonSettings]\n");
        if (!ini.open(QIODevice::WriteOnly) || ini.write(content) != content.size())
            return 1;
    }
    const double loadMs = medianMs(
        runs, [&] { model.clear(); }, [&] { form.LoadIni(); }, [] {});
    report("load: LoadIni of the settings file (read, parse, fill, sort)", loadMs);
    report("load: addItems into the empty list",
           medianMs(
               runs, [&] { model.clear(); }, [&] { model.addItems(items); }, [] {}));

    // The save at an exit with the settings changed: the file read again and
    // compared with what the load took (another program's edits are kept),
    // every key and item written, the file replaced and synced.
    form.LoadIni();
    form.SetSettingsModified(true);
    report("save: SaveIni of the whole catalogue (read again, write, sync)",
           medianMs(
               runs, [] {}, [&] { form.SaveIni(); }, [] {}));
    // The same after another program wrote the file: every item and option
    // compared with what the load took.
    report("save: SaveIni after another program's edit (compared, merged)",
           medianMs(
               runs,
               [] {
                   QFile file(GetSettingsFilePath());
                   if (file.open(QIODevice::Append))
                       file.write("; edited\n");
               },
               [&] { form.SaveIni(); }, [] {}));

    // A Run look-up: the first row of a code, exactly and ignoring case, for
    // codes of the list and codes it lacks.
    double lookupMs = 0;
    {
        QStringList probes;
        for (int i = 0; i < 1000; ++i) {
            const QString code = items.at(random.bounded(count)).LaunchCode;
            probes << code << code.toUpper() + QStringLiteral("-none");
        }
        int found = 0;
        lookupMs = medianMs(
                       runs, [] {},
                       [&] {
                           for (const QString &p : std::as_const(probes))
                               found += model.findExact(p) + model.findIgnoringCase(p);
                       },
                       [] {}) /
                   double(2 * probes.size());
        std::printf("%-58s %9.5f ms (%d)\n", "Run look-up, one code (exact or ignoring case)",
                    lookupMs, found > 0);
    }

    // An Add through the editor, then the row is taken away again.
    int serial = 0;
    auto fillEditor = [&](const QString &code) {
        form.HotCombEdit->setText(code);
        form.AppCaptionEdit->setText(QStringLiteral("new"));
        form.edAppFile->setText(QStringLiteral("/bin/true"));
        form.edAppParams->setText(QString());
    };
    QString added;
    report("Add (code order kept: one row inserted)",
           medianMs(
               runs,
               [&] {
                   added = QStringLiteral("m0new") + QString::number(serial++);
                   fillEditor(added);
               },
               [&] { form.AddItmBttn->click(); },
               [&] { model.removeItem(model.findExact(added)); }));

    // A header click: caption and file alternately, so that each sort moves rows.
    int column = 1;
    const double sortMs = medianMs(
        runs, [&] { column = column == 1 ? 2 : 1; },
        [&] { Q_EMIT form.ItemsList->header()->sectionClicked(column); }, [] {});
    report("header click: sort by Caption / File to start", sortMs);
    report("header click: Caption, same column again (reverse)",
           medianMs(
               runs, [&] {}, [&] { Q_EMIT form.ItemsList->header()->sectionClicked(1); }, [] {}));

    // The same sort without the view's share, and the pairwise way for
    // comparison: one collation of two texts for every comparison.
    {
        CatalogueModel bare;
        bare.addItems(items);
        int c = 1;
        report("model alone: sortRowsByColumn (sort keys), Caption / File",
               medianMs(
                   runs, [&] { c = c == 1 ? 2 : 1; }, [&] { bare.sortRowsByColumn(c, false); },
                   [] {}));
    }

    // Update with a new code while the rows stand in a column's order: the
    // whole list goes back into code order.
    auto selectRow = [&](int row) {
        form.ItemsList->selectionModel()->setCurrentIndex(
            model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    report("Update with a new code after a column sort (full re-sort)",
           medianMs(
               runs,
               [&] {
                   Q_EMIT form.ItemsList->header()->sectionClicked(form.SortColumn == 1 ? 2 : 1);
                   selectRow(count / 3);
                   form.btnChangeItem->click();
                   form.HotCombEdit->setText(QStringLiteral("n0ren") + QString::number(serial++));
               },
               [&] { form.btnUpdateItem->click(); }, [] {}));

    // Update with a new code while the rows stand in code order: one row moves.
    report("Update with a new code in code order (one row moved)",
           medianMs(
               runs,
               [&] {
                   selectRow(int(random.bounded(count)));
                   form.btnChangeItem->click();
                   form.HotCombEdit->setText(QStringLiteral("o0ren") + QString::number(serial++));
               },
               [&] { form.btnUpdateItem->click(); }, [] {}));

    // Add after a column sort: the whole list goes back into code order.
    report("Add after a column sort (full re-sort)",
           medianMs(
               runs,
               [&] {
                   Q_EMIT form.ItemsList->header()->sectionClicked(form.SortColumn == 1 ? 2 : 1);
                   added = QStringLiteral("p0new") + QString::number(serial++);
                   fillEditor(added);
               },
               [&] { form.AddItmBttn->click(); },
               [&] { model.removeItem(model.findExact(added)); }));

    report("Autoresize columns", medianMs(
                                     runs,
                                     [&] {
                                         for (int c = 0; c < 4; ++c)
                                             form.setColumnWidthValue(c, 80);
                                     },
                                     [&] { form.Autoresizecolumns1->trigger(); }, [] {}));
    // With columns 0 to 3 automatic (as after "Autoresize columns"), the
    // widths are measured again when the texts change.
    report("Add with automatic column widths",
           medianMs(
               runs,
               [&] {
                   added = QStringLiteral("q0new") + QString::number(serial++);
                   fillEditor(added);
               },
               [&] { form.AddItmBttn->click(); },
               [&] { model.removeItem(model.findExact(added)); }));
    std::printf("TABLE items=%d load=%.3f lookup=%.6f sort=%.3f\n", count, loadMs, lookupMs,
                sortMs);
    return 0;
}
