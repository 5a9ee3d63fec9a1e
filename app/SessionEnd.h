#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (and the session manager's end of the session, which quits
// the application) into one Qt signal delivered on the GUI thread. A SIGTERM
// that comes before listen() waits until then. A checkpoint of the session
// manager (its request to save, with no end) ends nothing. After a normal
// exit the signal also comes, at the quit: its handler finds the program
// ending already.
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
