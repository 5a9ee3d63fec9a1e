#pragma once

#include <QList>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

// Modal dialogs, behind an interface so tests can read and answer them.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Button { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Dialogs() = default;

    // Shows a modal message box and answers the button pressed (the first
    // button when the box is closed otherwise... see each backend).
    virtual Button message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                           const QList<Button> &buttons) = 0;

    // Filter in Qt's syntax ("All files (*)"). Empty optional on cancel.
    virtual std::optional<QString> openFileName(QWidget *parent, const QString &title,
                                                const QString &filter, const QString &startDir) = 0;
    virtual std::optional<QString> existingDirectory(QWidget *parent, const QString &startDir) = 0;

    // Runs a dialog modally and answers its result code.
    virtual int exec(QDialog &dialog) = 0;
};
