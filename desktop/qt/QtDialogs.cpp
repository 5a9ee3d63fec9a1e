#include "QtDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
} // namespace

Dialogs::Button QtDialogs::message(QWidget *parent, const QString &caption, const QString &text,
                                   Icon icon, const QList<Button> &buttons)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<Button> wanted = buttons.isEmpty() ? QList<Button>{Button::Ok} : buttons;
    for (Button b : wanted)
        box.addButton(toQt(b));
    box.setDefaultButton(toQt(wanted.first()));
    // Closing the box by its title bar counts as the last button (Cancel when
    // there is one), as a classic message box does.
    box.setEscapeButton(box.button(toQt(wanted.last())));
    box.exec();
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
    const QString path = QFileDialog::getOpenFileName(parent, title, startDir, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::existingDirectory(QWidget *parent, const QString &startDir)
{
    const QString path = QFileDialog::getExistingDirectory(parent, QString(), startDir);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

int QtDialogs::exec(QDialog &dialog)
{
    return dialog.exec();
}
