#pragma once

#include <QString>

// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The call is sent and
// not waited for: where no service runs, nothing is shown and nothing waits.
void notifyDesktop(const QString &summary, const QString &body);
