#pragma once

#include <functional>
#include <thread>

// Starts a thread that runs `run`; throws (std::system_error) when none can be
// started. A test gives one that fails.
using ThreadStarter = std::function<std::thread(std::function<void()> run)>;
std::thread startThread(std::function<void()> run);

// Runs work(0) … work(parts - 1) at once: part 0 on the calling thread, each
// other part on a thread of its own, or on the calling thread too when no
// thread can be started for it. Returns when every part has ended; an
// exception thrown by a part is thrown here then (the first part's first).
// Nothing is left running, and no exception ends the program.
void runShared(int parts, const std::function<void(int part)> &work,
               const ThreadStarter &start = startThread);
