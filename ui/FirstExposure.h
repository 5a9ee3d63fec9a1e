#pragma once

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <functional>
#include <utility>

// Runs a function once, at the first exposure of a window that is not
// minimized, and goes. Install it on the window:
//   window->installEventFilter(new FirstExposure(window, run));
class FirstExposure final : public QObject
{
public:
    FirstExposure(QWindow *window, std::function<void()> run)
        : QObject(window), m_run(std::move(run))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() &&
            !(window->windowStates() & Qt::WindowMinimized)) {
            watched->removeEventFilter(this);
            deleteLater();
            m_run();
        }
        return false;
    }

private:
    std::function<void()> m_run;
};
