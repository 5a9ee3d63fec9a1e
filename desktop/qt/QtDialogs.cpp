#include "QtDialogs.h"

#include "EntryFilter.h"
#include "EntryNameDelegate.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQt(Dialogs::Button button)
{
    switch (button) {
    case Dialogs::Button::Ok:
        return QMessageBox::Ok;
    case Dialogs::Button::Cancel:
        return QMessageBox::Cancel;
    case Dialogs::Button::Yes:
        return QMessageBox::Yes;
    case Dialogs::Button::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}
// The user's and the system's applications folders (XDG_DATA_HOME and
// XDG_DATA_DIRS), those that exist.
QList<QUrl> applicationFolders()
{
    QList<QUrl> folders;
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QUrl url = QUrl::fromLocalFile(folder);
        if (QFileInfo(folder).isDir() && !folders.contains(url))
            folders.append(url);
    }
    return folders;
}

} // namespace

int QtDialogs::runModal(QDialog &dialog)
{
    if (m_sessionEnded)
        return QDialog::Rejected;
    QPointer<QDialog> guard(&dialog);
    if (dialog.windowModality() == Qt::NonModal)
        dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog.setResult(0);
    m_open.append(guard);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    m_open.removeAll(guard);
    m_open.removeAll(nullptr);
    return guard ? guard->result() : int(QDialog::Rejected);
}

void QtDialogs::closeForSessionEnd()
{
    m_sessionEnded = true;
    // The innermost first: each one's loop returns to the one below it.
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (QDialog *dialog = *it)
            dialog->done(QDialog::Rejected);
    }
}

Dialogs::Button QtDialogs::message(QWidget *parent, const QString &caption, const QString &text,
                                   Icon icon, const QList<Button> &buttons,
                                   std::optional<Button> defaultButton)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<Button> wanted = buttons.isEmpty() ? QList<Button>{Button::Ok} : buttons;
    for (Button b : wanted)
        box.addButton(toQt(b));
    const Button enter =
        defaultButton && wanted.contains(*defaultButton) ? *defaultButton : wanted.first();
    box.setDefaultButton(toQt(enter));
    // Closing the box by its title bar counts as the last button (Cancel when
    // there is one), as a classic message box does.
    box.setEscapeButton(box.button(toQt(wanted.last())));
    if (m_sessionEnded)
        return wanted.last();
    runModal(box);
    QAbstractButton *clicked = box.clickedButton();
    for (Button b : wanted) {
        if (clicked == box.button(toQt(b)))
            return b;
    }
    return wanted.last();
}

std::optional<QString> QtDialogs::openFileName(QWidget *parent, const QString &title,
                                               const QString &filter, const QString &startDir)
{
    // Qt's own dialog, not the desktop's: only a dialog of ours can hide and
    // come back with its window. It shows the filters by their names alone.
    QFileDialog dialog(parent, title, startDir, filter);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The installed applications are a click away: their desktop entries
    // start them, and show by their names.
    QList<QUrl> places = dialog.sidebarUrls();
    for (const QUrl &folder : applicationFolders()) {
        if (!places.contains(folder))
            places.append(folder);
    }
    dialog.setSidebarUrls(places);
    // Qt's model may take a file for a special one when it first sorts the
    // folder's entries, and then keeps it out of the list for good (its later
    // news of the same file change nothing): it keeps every entry, and the
    // filter, which looks at each file itself, leaves out the special ones.
    dialog.setFilter(dialog.filter() | QDir::System);
    dialog.setProxyModel(new EntryFilter(&dialog));
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>()) {
        if (view->objectName() == QLatin1String("listView") ||
            view->objectName() == QLatin1String("treeView"))
            view->setItemDelegate(new EntryNameDelegate(view));
    }
    if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::existingDirectory(QWidget *parent, const QString &startDir)
{
    QFileDialog dialog(parent, QString(), startDir);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

int QtDialogs::exec(QDialog &dialog)
{
    return runModal(dialog);
}
