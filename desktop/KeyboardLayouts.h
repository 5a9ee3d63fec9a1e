#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The keyboard layouts the user has installed, and which one is in force.
class KeyboardLayouts : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString text;   // short language tag, e.g. "ENU", "RUS"
        quint32 handle; // identifies the layout for activate()
    };

    using QObject::QObject;
    ~KeyboardLayouts() override = default;

    virtual bool isAvailable() const = 0;
    virtual QList<Entry> installedLayouts() = 0; // in the system's order
    virtual quint32 currentLayout() = 0;
    virtual bool activate(quint32 handle) = 0; // false when refused

Q_SIGNALS:
    // The layout in force changed from `from` to `to` (by the user or anyone).
    void layoutChanged(quint32 from, quint32 to);
};
