#pragma once

#include <QObject>

#include <functional>

// The running copy's door on the session bus: a desktop's own shortcut
// settings can bind any key to a one-line call of Open, which does what the
// open hotkey does (and so only while "Open on hotkey" is checked).
//
//   name       org.tavolin.Tavolin
//   object     /org/tavolin/Tavolin
//   interface  org.tavolin.Tavolin, method Open()
class BusOpenService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.Tavolin")
public:
    static constexpr char ServiceName[] = "org.tavolin.Tavolin";
    static constexpr char ObjectPath[] = "/org/tavolin/Tavolin";

    explicit BusOpenService(std::function<void()> open, QObject *parent = nullptr);
    ~BusOpenService() override;

    // Puts the object on the session bus and takes the name. False, with a
    // word on stderr, when there is no session bus or the name is taken.
    bool publish();

public Q_SLOTS:
    Q_SCRIPTABLE void Open();

private:
    std::function<void()> m_open;
    bool m_published = false;
};
