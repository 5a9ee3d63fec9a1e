#pragma once

#include <QDialog>

class Shell;

// The About dialog: program name, version, maker, and two links.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(Shell &shell, QWidget *parent = nullptr);

    void Label1Click();
    void Label2Click();

private:
    Shell &m_shell;
};
