#include "SharedWork.h"

#include <exception>
#include <vector>

std::thread startThread(std::function<void()> run)
{
    return std::thread(std::move(run));
}

void runShared(int parts, const std::function<void(int part)> &work, const ThreadStarter &start)
{
    if (parts <= 0)
        return;
    std::vector<std::exception_ptr> failures(size_t(parts), nullptr);
    auto guarded = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts));
    std::vector<int> here{0};
    for (int part = 1; part < parts; ++part) {
        try {
            std::thread t = start([&guarded, part] { guarded(part); });
            if (t.joinable()) {
                threads.push_back(std::move(t));
                continue;
            }
        } catch (...) {
            // No thread for it: it runs here.
        }
        here.push_back(part);
    }
    for (int part : here)
        guarded(part);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
