// Adding, changing and deleting items; the order and columns of the list.
#include "Exec.h"

#include "CatalogueModel.h"

#include <QItemSelectionModel>
#include <QTreeView>

void TMainForm::wireEditing() {}
void TMainForm::AddItmBttnClick() {}
void TMainForm::N1Click() {}
void TMainForm::btnChangeItemClick() {}
void TMainForm::btnUpdateItemClick() {}
void TMainForm::btnStopEditingClick() {}
void TMainForm::Deleteitem1Click() {}
bool TMainForm::ItemsListKeyDown(int) { return false; }
void TMainForm::DeleteSelectedItem() {}
void TMainForm::SpeedButton1Click() {}
void TMainForm::SelectDir1AfterDialog(const QString &, bool) {}
void TMainForm::ItemsListColumnClick(int) {}
void TMainForm::Autoresizecolumns1Click() {}

int TMainForm::selectedRow() const
{
    const QModelIndexList rows = ItemsList->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}
