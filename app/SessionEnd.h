#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (and the session manager's request to save) into one Qt
// signal delivered on the GUI thread. A SIGTERM that comes before listen()
// waits until then.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit SessionEnd(QObject *parent = nullptr);
    ~SessionEnd() override;

    void listen();

Q_SIGNALS:
    void endRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
