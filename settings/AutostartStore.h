#pragma once

#include <QByteArray>
#include <QString>

// The per-user autostart entry: a desktop entry in the XDG autostart folder
// whose existence (not hidden, with a non-empty Exec) means "start at login".
class AutostartStore
{
public:
    // entryPath: where the entry lives; programPath: what its Exec starts.
    AutostartStore(QString entryPath, QString programPath);

    // $XDG_CONFIG_HOME (default ~/.config) + "/autostart/Tavolin.desktop".
    static QString defaultEntryPath();

    // True when the entry exists, is not hidden and its Exec is not empty.
    // An entry that is not a desktop entry sets *error to
    // "Invalid data type for 'Tavolin'" and answers false.
    bool isSet(QString *error = nullptr) const;

    // Writes the entry (enable) or removes it; false with *error on failure
    // ("Unable to write to <path>: <the system's reason>." / "Unable to
    // remove <path>."). A write is whole or not at all (writeWholeFile).
    bool setEnabled(bool enable, QString *error = nullptr) const;

    // The text of the entry that setEnabled(true) writes.
    QByteArray entryContent() const;

    // The value of an Exec key that starts programPath with no arguments:
    // quoted when it holds a reserved character, '%' doubled, and the string
    // escapes of the desktop entry format applied on top.
    static QString execValue(const QString &programPath);

    // A value of the string type of the desktop entry format: backslash, line
    // feed, tab and carriage return escaped (TryExec names the program so).
    static QString stringValue(const QString &text);

    QString entryPath() const { return m_entryPath; }
    QString programPath() const { return m_programPath; }

private:
    QString m_entryPath;
    QString m_programPath;
};
