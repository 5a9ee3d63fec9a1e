#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class Dialogs;

// A line edit with a browse button that opens a file dialog. A chosen path
// with a blank in it comes back wrapped in double quotes (unless it already
// starts with one), as the classic file-name edit does.
class FileNameEdit : public QWidget
{
    Q_OBJECT
public:
    FileNameEdit(Dialogs &dialogs, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_button; }

    void setDialogTitle(const QString &title) { m_title = title; }
    QString dialogTitle() const { return m_title; }
    // Filter in Qt's syntax: "All files (*)" entries separated by ";;".
    void setFilter(const QString &filter) { m_filter = filter; }
    QString filter() const { return m_filter; }

    // The text a chosen path gets in the field.
    static QString quotedPath(const QString &path);

public Q_SLOTS:
    void browse();

Q_SIGNALS:
    void textChanged(const QString &text);
    // A file was chosen in the dialog (its path as the dialog gave it).
    void fileChosen(const QString &path);

private:
    Dialogs &m_dialogs;
    QLineEdit *m_edit;
    QToolButton *m_button;
    QString m_title;
    QString m_filter;
};
