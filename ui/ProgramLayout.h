#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class KeyboardLayouts;
class QWidget;
class WindowPresence;

// The keyboard layout as the program's own. Where the window system keeps one
// layout for the whole session (X11's groups, a compositor's keyboard), a
// layout chosen in the program would otherwise follow the user into every
// other program. So: the layout in force when the program's windows take the
// focus is remembered and given back when they lose it or hide; the layout
// the program had (the one it chose for codes, or one the user switched to in
// its windows) comes back with the focus.
//
// The program's windows are `window` and the windows it owns (its dialogs),
// while the window's presence says it is not hidden. The rule follows them by
// itself, so that it never calls into a window that is being destroyed.
class ProgramLayout : public QObject
{
    Q_OBJECT
public:
    // Create it before anything else that follows the application's focus:
    // a change of the focus settles the program's layout first.
    ProgramLayout(KeyboardLayouts &layouts, const WindowPresence &presence, QWidget *window);

    // Looks again whether the program has the focus.
    void update();

    bool isFocused() const { return m_focused; }

    // Makes the named layout the program's: in force at once while the
    // program has the focus, else from its next focus. False when the system
    // refused or has no such layout.
    bool activate(const QString &name);

    // The name of the layout the program keeps for itself, if it has one yet.
    std::optional<QString> ownLayout() const { return m_own; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowHasFocus() const;
    void setFocused(bool focused);
    void onLayoutChanged(quint32 from, quint32 to);

    KeyboardLayouts &m_layouts;
    QPointer<const WindowPresence> m_presence;
    QWidget *m_window;
    bool m_focused = false;
    // Layouts by name, so that a change of the list in between (another
    // order, one added) does not make them others.
    QString m_others;             // in force when the focus came
    std::optional<QString> m_own; // none until the program chose or saw one
};
