#pragma once

#include "DetachedSpawn.h"
#include "Shell.h"

class Dialogs;

// Opens files the Linux way: programs are spawned detached with their
// arguments split by shell word rules (no shell runs), everything else goes to
// the desktop's default handler. What cannot be opened is shown in a box.
// The show mode is ignored: nothing on this desktop takes it.
class XdgShell final : public Shell
{
public:
    explicit XdgShell(Dialogs &dialogs);
    void open(const QString &file, const QString &params, ShowMode mode = ShowMode::Normal,
              QWidget *owner = nullptr) override;
    void beep() override;

private:
    Dialogs &m_dialogs;
    DetachedSpawner m_spawner;
};
