// Adding, changing and deleting items; the order and columns of the list.
#include "Exec.h"

#include "CatalogueModel.h"
#include "CodeRules.h"
#include "Dialogs.h"
#include "FileNameEdit.h"
#include "xdg/DesktopEntry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <limits>
#include <utility>

namespace {

constexpr int VK_DELETE = 46;

const QString &markAscending()
{
    static const QString mark = QStringLiteral(" (v)");
    return mark;
}

const QString &markDescending()
{
    static const QString mark = QStringLiteral(" (^)");
    return mark;
}

// Hands the list's key presses to ItemsListKeyDown, in virtual-key terms.
class ItemsListKeys : public QObject
{
public:
    explicit ItemsListKeys(TMainForm *form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Delete && m_form->ItemsListKeyDown(VK_DELETE))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TMainForm *m_form;
};

} // namespace

void TMainForm::wireEditing()
{
    connect(AddItmBttn, &QPushButton::clicked, this, &TMainForm::AddItmBttnClick);
    connect(btnChangeItem, &QPushButton::clicked, this, &TMainForm::btnChangeItemClick);
    connect(btnUpdateItem, &QPushButton::clicked, this, &TMainForm::btnUpdateItemClick);
    connect(btnStopEditing, &QPushButton::clicked, this, &TMainForm::btnStopEditingClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(N1, &QAction::triggered, this, &TMainForm::N1Click);
    connect(Deleteitem1, &QAction::triggered, this, &TMainForm::Deleteitem1Click);
    connect(Autoresizecolumns1, &QAction::triggered, this, &TMainForm::Autoresizecolumns1Click);

    // A right click anywhere in the list, on a row or not, opens its menu.
    connect(ItemsList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuAppsList->popup(ItemsList->viewport()->mapToGlobal(pos));
    });
    // The header is part of the list.
    ItemsList->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ItemsList->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) {
                mnuAppsList->popup(ItemsList->header()->viewport()->mapToGlobal(pos));
            });
    ItemsList->installEventFilter(new ItemsListKeys(this));

    // A desktop entry chosen as the file names its application: with no
    // caption typed yet, that name becomes the caption.
    connect(edAppFile, &FileNameEdit::fileChosen, this, [this](const QString &path) {
        if (!AppCaptionEdit->text().isEmpty() || !DesktopEntry::isEntryFile(path))
            return;
        const QString name = DesktopEntry::read(path).name;
        if (!name.isEmpty())
            AppCaptionEdit->setText(name);
    });

    // A line edit keeps 32,767 characters unless told otherwise; an item
    // read from the settings file may hold more, and Change and Update must
    // not cut it.
    for (QLineEdit *field :
         {HotCombEdit, AppCaptionEdit, edAppFile->lineEdit(), edAppParams->lineEdit()})
        field->setMaxLength(std::numeric_limits<int>::max());

    // The list sorts itself only by code; a header click sorts once by that
    // column, through our own comparison and marks.
    // (Switching the view's sorting off also makes the sections unclickable.)
    ItemsList->setSortingEnabled(false);
    ItemsList->header()->setSortIndicatorShown(false);
    ItemsList->header()->setSectionsClickable(true);
    connect(ItemsList->header(), &QHeaderView::sectionClicked, this,
            &TMainForm::ItemsListColumnClick);
}

int TMainForm::selectedRow() const
{
    const QModelIndexList rows = ItemsList->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void TMainForm::clearEditor()
{
    AppCaptionEdit->clear();
    edAppFile->setText(QString());
    edAppParams->setText(QString());
    HotCombEdit->clear();
}

void TMainForm::setEditMode(bool on)
{
    QWidget *focused = QApplication::focusWidget();
    IsEditingItem = on;
    AddItmBttn->setEnabled(!on);
    ItemsList->setEnabled(!on);
    btnRun->setEnabled(!on);
    btnChangeItem->setEnabled(!on);
    btnUpdateItem->setEnabled(on);
    btnStopEditing->setEnabled(on);
    // A control that had the focus and is now disabled would hand it on
    // along the tab order, out of the page (to "About...", where the next
    // Enter opens the About box). The editor's first field takes it.
    if (focused && focused->window() == this && !focused->isEnabled())
        HotCombEdit->setFocus(Qt::TabFocusReason);
}

bool TMainForm::refuseCode(const QString &code, int ownRow)
{
    if (const CodeRules::CodeFault fault = CodeRules::codeFault(code);
        fault != CodeRules::CodeFault::None) {
        m_platform.dialogs.message(this, CodeRules::codeFaultCaption(),
                                   CodeRules::codeFaultText(fault), Dialogs::Icon::Warning,
                                   {Dialogs::Button::Ok});
        return true;
    }
    // The settings file matches section names ignoring letter case, so two
    // such codes would come back as one.
    if (Items->findSameSection(code, ownRow) >= 0) {
        m_platform.dialogs.message(this, QStringLiteral("The element already exist!"),
                                   QStringLiteral("Entered element already exist!"),
                                   Dialogs::Icon::Warning, {Dialogs::Button::Ok});
        return true;
    }
    return false;
}

// The texts as they would be stored: a line break in one of them would end its
// line in the settings file, and the rest would be read as other keys or items.
bool TMainForm::refuseLineBreaks(const QString &caption, const QString &file, const QString &params)
{
    const std::pair<const QString &, CodeRules::TextField> texts[] = {
        {caption, CodeRules::TextField::Caption},
        {file, CodeRules::TextField::File},
        {params, CodeRules::TextField::Parameters},
    };
    for (const auto &[text, field] : texts) {
        if (!CodeRules::hasLineBreak(text))
            continue;
        m_platform.dialogs.message(this, CodeRules::lineBreakCaption(),
                                   CodeRules::lineBreakText(field), Dialogs::Icon::Warning,
                                   {Dialogs::Button::Ok});
        return true;
    }
    return false;
}

void TMainForm::AddItmBttnClick()
{
    if (HotCombEdit->text().isEmpty() || edAppFile->text().isEmpty()) {
        m_platform.dialogs.message(this, QStringLiteral("Not all filled"),
                                   QStringLiteral("Not all required fields was filled!"),
                                   Dialogs::Icon::Warning, {Dialogs::Button::Ok});
        return;
    }
    const QString file = CodeRules::stripOuterQuotes(CodeRules::trimControl(edAppFile->text()));
    const QString params = CodeRules::stripOuterQuotes(CodeRules::trimControl(edAppParams->text()));
    if (refuseCode(HotCombEdit->text(), -1))
        return;
    if (refuseLineBreaks(AppCaptionEdit->text(), file, params))
        return;
    Items->addItem({HotCombEdit->text(), AppCaptionEdit->text(), file, params});
    clearEditor();
    SetSettingsModified(true);
}

void TMainForm::N1Click()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    setEditMode(true);
    const LaunchItem &item = Items->item(row);
    HotCombEdit->setText(item.LaunchCode);
    AppCaptionEdit->setText(item.AppCaption);
    edAppFile->setText(item.AppName);
    edAppParams->setText(item.AppParams);
    SetSettingsModified(true);
}

void TMainForm::btnChangeItemClick()
{
    N1Click();
}

void TMainForm::btnUpdateItemClick()
{
    if (HotCombEdit->text().isEmpty() || edAppFile->text().isEmpty())
        return;
    // The list is disabled in edit mode, so the selected row is the one that
    // was taken into the editor.
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString file = CodeRules::stripOuterQuotes(CodeRules::trimControl(edAppFile->text()));
    const QString params = CodeRules::trimControl(edAppParams->text());
    if (refuseCode(HotCombEdit->text(), row))
        return;
    if (refuseLineBreaks(AppCaptionEdit->text(), file, params))
        return;
    Items->setItem(row, {HotCombEdit->text(), AppCaptionEdit->text(), file, params});
    clearEditor();
    setEditMode(false);
    SetSettingsModified(true);
}

void TMainForm::btnStopEditingClick()
{
    setEditMode(false);
    clearEditor();
}

void TMainForm::Deleteitem1Click()
{
    if (selectedRow() >= 0)
        DeleteSelectedItem();
    SetSettingsModified(true);
}

bool TMainForm::ItemsListKeyDown(int Key)
{
    if (Key != VK_DELETE)
        return false;
    DeleteSelectedItem();
    SetSettingsModified(true);
    return true;
}

void TMainForm::DeleteSelectedItem()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const Dialogs::Button answer = m_platform.dialogs.message(
        this, QStringLiteral("Delete?"), QStringLiteral("Are you sure?"), Dialogs::Icon::Warning,
        {Dialogs::Button::Ok, Dialogs::Button::Cancel});
    if (answer != Dialogs::Button::Ok)
        return;
    Items->removeItem(row);
    // The list would select the neighbouring row, and a second Delete would
    // remove an item the user never chose.
    ItemsList->selectionModel()->clear();
}

void TMainForm::SpeedButton1Click()
{
    const QString last = SelectDir1->text();
    const QString start = !last.isEmpty() && QDir(last).exists() ? last : QDir::homePath();
    std::optional<QString> chosen = m_platform.dialogs.existingDirectory(this, start);
    QString path = chosen.value_or(QString());
    // A folder comes without a trailing separator, the root excepted.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    SelectDir1AfterDialog(path, chosen.has_value());
}

void TMainForm::SelectDir1AfterDialog(const QString &path, bool accepted)
{
    if (!accepted)
        return;
    edAppFile->setText(QStringLiteral("explorer.exe"));
    edAppParams->setText(path);
    SelectDir1->setText(path);
}

void TMainForm::ItemsListColumnClick(int column)
{
    QString caption = Items->headerCaption(SortColumn);
    if (caption.endsWith(markAscending()) || caption.endsWith(markDescending())) {
        caption.chop(4);
        Items->setHeaderCaption(SortColumn, caption);
    }
    if (column == SortColumn) {
        if (++SortDirection == 3)
            SortDirection = 1;
    } else {
        SortDirection = 1;
        SortColumn = column;
    }
    Items->setHeaderCaption(SortColumn,
                            Items->headerCaption(SortColumn) +
                                (SortDirection == 1 ? markAscending() : markDescending()));
    if (Items->count() <= 2)
        return;
    // By the column's texts in the collation's order, reversed for a
    // descending sort. For the parameters and the empty columns every row
    // compares equal, and a stable sort keeps the rows where they are.
    if (SortColumn >= 0 && SortColumn <= 2 && (SortDirection == 1 || SortDirection == 2))
        Items->sortRowsByColumn(SortColumn, SortDirection == 2);
}

void TMainForm::Autoresizecolumns1Click()
{
    // An automatic width fits the column to its widest cell text; the next
    // save stores it as -1.
    for (int column = 0; column <= 3; ++column)
        setColumnWidthValue(column, -1);
    ItemsList->viewport()->update();
}
