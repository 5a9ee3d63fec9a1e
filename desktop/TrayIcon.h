#pragma once

#include <QObject>

class QIcon;
class QMenu;

// The notification-area icon. A left click emits clicked(); a right click
// opens the context menu; the middle button and double clicks add nothing.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &tip) = 0;
    virtual void setContextMenu(QMenu *menu) = 0;
    // Setting the state it already has does nothing.
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    // Whether something on the desktop shows tray icons now. An icon made
    // active while there is none comes up once a host appears.
    virtual bool isAvailable() = 0;
    // False while the desktop's first answer is awaited: isAvailable() is
    // then a guess, which availabilityChanged() corrects. availabilitySettled()
    // tells when the answer came.
    virtual bool isAvailabilityKnown() const { return true; }

Q_SIGNALS:
    void clicked();
    // A tray host appeared or went away.
    void availabilityChanged(bool available);
    // The desktop's first answer came (after availabilityChanged, if it
    // changed anything).
    void availabilitySettled();
};
