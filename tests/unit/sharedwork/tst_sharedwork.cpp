// Work shared out to threads: every part runs once, on a thread of its own or,
// when none can be started, on the caller's; a part's exception reaches the
// caller after every part has ended.
#include "SharedWork.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace {

// Starts threads for the first `allowed` parts asked for, then refuses, as a
// system out of threads does.
ThreadStarter startingOnly(int allowed)
{
    auto started = std::make_shared<std::atomic<int>>(0);
    return [started, allowed](std::function<void()> run) {
        if (started->fetch_add(1) >= allowed)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(run));
    };
}

} // namespace

class TestSharedWork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPartRunsOnce_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("threadsAllowed");
        QTest::addColumn<int>("onTheCaller"); // parts run on the calling thread
        QTest::newRow("one part, no thread asked for") << 1 << 0 << 1;
        QTest::newRow("every thread started") << 4 << 3 << 1;
        QTest::newRow("no thread can be started") << 4 << 0 << 4;
        QTest::newRow("the second thread fails") << 4 << 1 << 3;
    }
    void everyPartRunsOnce()
    {
        QFETCH(int, parts);
        QFETCH(int, threadsAllowed);
        QFETCH(int, onTheCaller);
        std::mutex lock;
        std::multiset<int> ran;
        std::atomic<int> here = 0;
        const std::thread::id caller = std::this_thread::get_id();
        runShared(
            parts,
            [&](int part) {
                if (std::this_thread::get_id() == caller)
                    ++here;
                const std::lock_guard<std::mutex> guard(lock);
                ran.insert(part);
            },
            startingOnly(threadsAllowed));
        std::multiset<int> expected;
        for (int part = 0; part < parts; ++part)
            expected.insert(part);
        QVERIFY(ran == expected);
        QCOMPARE(here.load(), onTheCaller);
    }

    // The exception of a part on another thread, or on the caller's, is thrown
    // to the caller once the other parts are done.
    void aPartsExceptionReachesTheCaller_data()
    {
        QTest::addColumn<int>("failingPart");
        QTest::addColumn<int>("threadsAllowed");
        QTest::newRow("on a thread") << 2 << 3;
        QTest::newRow("on the caller's thread") << 0 << 3;
        QTest::newRow("on the caller's, no thread started") << 2 << 0;
    }
    void aPartsExceptionReachesTheCaller()
    {
        QFETCH(int, failingPart);
        QFETCH(int, threadsAllowed);
        std::atomic<int> finished = 0;
        bool caught = false;
        try {
            runShared(
                4,
                [&](int part) {
                    if (part == failingPart)
                        throw std::runtime_error("part failed");
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ++finished;
                },
                startingOnly(threadsAllowed));
        } catch (const std::runtime_error &e) {
            caught = QByteArray(e.what()) == "part failed";
        }
        QVERIFY(caught);
        QCOMPARE(finished.load(), 3);
    }

    void noPartsRunNothing()
    {
        bool ran = false;
        runShared(0, [&](int) { ran = true; });
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(TestSharedWork)
#include "tst_sharedwork.moc"
