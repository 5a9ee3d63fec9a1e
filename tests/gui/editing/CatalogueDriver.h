/*
 * Builds a main window on fake services and works it the way a user would, with simulated typing
 * and clicks, then reads the results back as plain strings and rows. A test calls useScratchHome
 * once before it makes its first driver, since the window may load settings while it is
 * constructed. The inputs go to the widgets, while the checks read the model and the editor fields
 * directly. The fake stays reachable, so a test can queue dialog answers and inspect the messages
 * shown.
 */
#pragma once

// Drives the item editor and the list of a real main window, built on the
// fake platform, with mouse and key events.

#include "CatalogueModel.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "FileNameEdit.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

// Keeps the settings of the window under test in a folder of its own.
inline void useScratchHome(QTemporaryDir &dir)
{
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_qs).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir.path() + u"/data"_qs).toLocal8Bit());
    // Fixes the locale, so the tests do not depend on the machine's own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

struct CatalogueDriver
{
    FakePlatform fake;
    // Declared after fake, so the window is destroyed before the platform it was given.
    std::unique_ptr<TMainForm> form;

    CatalogueDriver()
    {
        form = std::make_unique<TMainForm>(fake.bundle());
        form->show();
        form->PageControl1->setCurrentIndex(0);
        shown = QTest::qWaitForWindowExposed(form.get());
        // Whatever a settings file gave, each test starts from an empty list.
        form->Items->clear();
        // Reset last, so a mark found later comes from the test's own steps.
        form->SettingsModified = false;
    }
    bool shown = false;

    CatalogueModel &model() const { return *form->Items; }

    static void type(QLineEdit *edit, const QString &text)
    {
        // Key clicks add to the text already there, so the field is emptied first; an empty text
        // just leaves it empty.
        edit->clear();
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
    }
    void fill(const QString &code, const QString &caption, const QString &file,
              const QString &params) const
    {
        type(form->HotCombEdit, code);
        type(form->AppCaptionEdit, caption);
        type(form->edAppFile->lineEdit(), file);
        type(form->edAppParams->lineEdit(), params);
    }
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void add(const QString &code, const QString &caption = u"c"_qs, const QString &file = u"f"_qs,
             const QString &params = {}) const
    {
        fill(code, caption, file, params);
        click(form->AddItmBttn);
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < model().count(); ++row)
            out << CatalogueModel::cellText(model().item(row), c);
        return out;
    }
    QStringList codes() const { return column(0); }
    QStringList editor() const
    {
        return {form->HotCombEdit->text(), form->AppCaptionEdit->text(), form->edAppFile->text(),
                form->edAppParams->text()};
    }

    // A left click on the row's first cell.
    void selectRow(int row) const
    {
        QTreeView *list = form->ItemsList;
        const QModelIndex index = model().index(row, 0);
        // The click needs a point inside the viewport, so the row is brought into view before its
        // rectangle is asked for.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    int selectedRow() const { return form->selectedRow(); }
    QString selectedCode() const
    {
        const int row = selectedRow();
        return row < 0 ? QString() : model().item(row).LaunchCode;
    }

    // A left click on a header section, scrolled into view first.
    void clickHeader(int column) const
    {
        QHeaderView *header = form->ItemsList->header();
        QScrollBar *bar = form->ItemsList->horizontalScrollBar();
        // Scrolls only when the section sticks out on the left or the right.
        if (header->sectionViewportPosition(column) < 0 ||
            header->sectionViewportPosition(column) + header->sectionSize(column) >
                header->viewport()->width())
            bar->setValue(std::min(bar->maximum(), header->sectionPosition(column)));
        // Computed after the scrolling, which moves the section within the viewport.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    QStringList captions() const
    {
        QStringList out;
        for (int c = 0; c < CatalogueModel::ColumnCount; ++c)
            out << model().headerData(c, Qt::Horizontal).toString();
        return out;
    }
};
