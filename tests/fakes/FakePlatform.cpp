/*
 * Stands in for modal dialogs and window activation so that a test needs no user. Each dialog call
 * is logged before its answer is chosen, so a cancelled one is logged too. The session-end flag is
 * checked ahead of the queues, which then keep their answers; otherwise each call takes the oldest
 * one.
 */
#include "FakePlatform.h"

#include <QDialog>
#include <QWidget>

Dialogs::Button FakeDialogs::message(QWidget *parent, const QString &caption, const QString &text,
                                     Icon icon, const QList<Button> &buttons,
                                     std::optional<Button> defaultButton)
{
    const Button first = buttons.isEmpty() ? Button::Ok : buttons.first();
    // Without a default the first button takes Enter: {A, B} gives A, and an empty list gives Ok.
    const Button enter = defaultButton.value_or(first);
    messages.append({caption, text, icon, buttons, enter, parent});
    if (sessionEnded)
        return buttons.isEmpty() ? Button::Ok : buttons.last();
    if (!answers.isEmpty())
        return answers.dequeue();
    return enter;
}

std::optional<QString> FakeDialogs::openFileName(QWidget *parent, const QString &title,
                                                 const QString &filter, const QString &startDir)
{
    fileRequests.append({title, filter, startDir, parent});
    if (sessionEnded)
        return std::nullopt;
    // An empty queue and a queued nullopt both come back as a cancelled dialog.
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.dequeue();
}

std::optional<QString> FakeDialogs::existingDirectory(QWidget *parent, const QString &startDir)
{
    folderRequests.append(startDir);
    // Appended together with the start folder, so the same index in both lists is the same call.
    folderParents.append(parent);
    if (sessionEnded)
        return std::nullopt;
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.dequeue();
}

int FakeDialogs::exec(QDialog &dialog)
{
    execs.append(dialog.objectName());
    if (sessionEnded)
        return 0;
    return onExec ? onExec(dialog) : 0;
}

void FakeHotkeyService::activateWindow(QWidget *window)
{
    ++activations;
    tokensAtActivation.append(activationToken());
    // Cleared once recorded, so that a later activation does not log the same token again.
    setActivationToken(QString());
    // A null window still counts as an activation and uses up the token.
    if (window) {
        window->raise();
        window->activateWindow();
    }
}
