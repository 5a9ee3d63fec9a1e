#include "FakePlatform.h"

#include <QDialog>
#include <QWidget>

Dialogs::Button FakeDialogs::message(QWidget *, const QString &caption, const QString &text,
                                     Icon icon, const QList<Button> &buttons)
{
    messages.append({caption, text, icon, buttons});
    if (!answers.isEmpty())
        return answers.dequeue();
    return buttons.isEmpty() ? Button::Ok : buttons.first();
}

std::optional<QString> FakeDialogs::openFileName(QWidget *, const QString &title,
                                                 const QString &filter, const QString &startDir)
{
    fileRequests.append({title, filter, startDir});
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.dequeue();
}

std::optional<QString> FakeDialogs::existingDirectory(QWidget *, const QString &startDir)
{
    folderRequests.append(startDir);
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.dequeue();
}

int FakeDialogs::exec(QDialog &dialog)
{
    execs.append(dialog.objectName());
    return onExec ? onExec(dialog) : 0;
}

void FakeHotkeyService::activateWindow(QWidget *window)
{
    ++activations;
    if (window) {
        window->raise();
        window->activateWindow();
    }
}
