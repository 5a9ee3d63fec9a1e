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

    // Shows a modal message box over `parent` and answers the button pressed.
    // Enter presses `defaultButton` (the first button when none is given);
    // closing the box otherwise counts as the last button.
    virtual Button message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                           const QList<Button> &buttons,
                           std::optional<Button> defaultButton = std::nullopt) = 0;

    // Filter in Qt's syntax ("All files (*)"); the dialog shows the names of
    // its entries without the patterns. Empty optional on cancel.
    virtual std::optional<QString> openFileName(QWidget *parent, const QString &title,
                                                const QString &filter, const QString &startDir) = 0;
    virtual std::optional<QString> existingDirectory(QWidget *parent, const QString &startDir) = 0;

    // Runs a dialog modally and answers its result code.
    virtual int exec(QDialog &dialog) = 0;

    // The session ends: every open dialog closes as if cancelled (a message
    // box answers its last button), and every later one answers so at once,
    // unshown. No one is there to answer, and the end must not wait.
    virtual void closeForSessionEnd() = 0;

    // Every dialog runs over its parent window, which owns it: hiding the
    // parent may hide the dialog for a while, and that neither closes nor
    // answers it; it is open until the user closes it.
};
