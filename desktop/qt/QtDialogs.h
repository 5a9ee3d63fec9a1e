#pragma once

#include "Dialogs.h"

// Dialogs with QMessageBox, QFileDialog and QDialog::exec.
class QtDialogs final : public Dialogs
{
public:
    Button message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                   const QList<Button> &buttons) override;
    std::optional<QString> openFileName(QWidget *parent, const QString &title,
                                        const QString &filter, const QString &startDir) override;
    std::optional<QString> existingDirectory(QWidget *parent, const QString &startDir) override;
    int exec(QDialog &dialog) override;
};
