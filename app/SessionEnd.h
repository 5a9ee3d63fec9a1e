#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (and the session manager's request to save) into one Qt
// signal delivered on the GUI thread.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit SessionEnd(QObject *parent = nullptr);
    ~SessionEnd() override;

Q_SIGNALS:
    void endRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
