#pragma once

#include "Dialogs.h"

#include <QList>
#include <QPointer>

// Dialogs with QMessageBox, QFileDialog and QDialog. Each runs in a modal
// loop of its own that only the dialog's end leaves, so the window that owns
// it can hide it and show it again while it is open.
class QtDialogs final : public Dialogs
{
public:
    Button message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                   const QList<Button> &buttons, std::optional<Button> defaultButton) override;
    std::optional<QString> openFileName(QWidget *parent, const QString &title,
                                        const QString &filter, const QString &startDir) override;
    std::optional<QString> existingDirectory(QWidget *parent, const QString &startDir) override;
    int exec(QDialog &dialog) override;
    void closeForSessionEnd() override;

private:
    // QDialog::exec() ends when the dialog is hidden, which would answer a box
    // whose window merely went to the tray. This loop ends only with the
    // dialog (or the session).
    int runModal(QDialog &dialog);

    QList<QPointer<QDialog>> m_open; // innermost last
    bool m_sessionEnded = false;
};
