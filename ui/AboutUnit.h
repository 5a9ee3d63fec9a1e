#pragma once

#include <QDialog>
#include <QPoint>

class LinkLabel;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class Shell;

// The About dialog: program name, version, maker, and two links. Created
// once, hidden between showings; a later showing opens where the last one
// was left.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(Shell &shell, QWidget *parent = nullptr);

    static constexpr int ClientWidth = 298;
    static constexpr int ClientHeight = 236;

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    LinkLabel *Label1;
    LinkLabel *Label2;
    QPushButton *OKButton;

    void Label1Click();
    void Label2Click();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Shell &m_shell;
    bool m_shownBefore = false;
    QPoint m_lastPos;
};
