#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The keyboard layouts the user has installed, and which one is in force.
class KeyboardLayouts : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString text;   // short language tag, e.g. "ENU", "RUS"
        quint32 handle; // the layout's place in the list now, for activate()
        // What names the layout itself, wherever the list puts it: the XKB
        // layout with its variant ("ru(phonetic)"), or the desktop's own name
        // of it. Two entries of one list never share it.
        QString name = QString();
    };

    using QObject::QObject;
    ~KeyboardLayouts() override = default;

    virtual bool isAvailable() const = 0;
    virtual QList<Entry> installedLayouts() = 0; // in the system's order
    virtual quint32 currentLayout() = 0;
    virtual bool activate(quint32 handle) = 0; // false when refused

    // The layout at a place in the list as it is now; empty when none is.
    QString nameOf(quint32 handle);
    // The place the named layout has now; none when it is not installed.
    std::optional<quint32> handleOf(const QString &name);
    // Activates the named layout wherever it stands now; false when it is
    // not installed or the system refused.
    bool activateNamed(const QString &name);

Q_SIGNALS:
    // The layout in force changed from `from` to `to` (by the user or anyone).
    void layoutChanged(quint32 from, quint32 to);
    // The list of installed layouts changed, or became known (a desktop that
    // answers later than the first look).
    void layoutListChanged();
};
