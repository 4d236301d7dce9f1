// Calls into the MIDI system that may never return run on the queue's own
// thread, one after another; their callers wait until a deadline only.
#include "midi/DeadlineQueue.h"
#include "midi/Platform.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds a call until opened, as a server that does not answer holds a
// client's request.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// What a late handler was given, and where.
struct Outcome
{
    std::mutex mutex;
    std::condition_variable changed;
    bool handled = false;
    int value = 0;
    std::thread::id thread;
    std::thread::id releasedOn; // where the call's own copy of what it held went
};

// Records the thread on which the last copy held by a call goes.
struct Held
{
    std::shared_ptr<Outcome> outcome;
    ~Held()
    {
        if (outcome) {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->releasedOn = std::this_thread::get_id();
        }
    }
};

} // namespace

class TestMidiDeadlineQueue : public QObject
{
    Q_OBJECT
private slots:
    void callsRunInTheOrderMadeAndGiveTheirResults();
    void aLateCallHandsItsResultOnAndCallsBehindItGiveUp();
};

void TestMidiDeadlineQueue::callsRunInTheOrderMadeAndGiveTheirResults()
{
    DeadlineQueue queue;
    auto order = std::make_shared<std::vector<int>>();
    auto outcome = std::make_shared<Outcome>();
    queue.post([order] { order->push_back(1); });
    queue.post([order] { order->push_back(2); });
    std::unique_ptr<int> result;
    QVERIFY(queue.call(
        currentTimeNs() + 5000000000ull,
        [order] {
            order->push_back(3);
            return std::make_unique<int>(42);
        },
        [outcome](std::unique_ptr<int>) { outcome->handled = true; }, &result));
    QVERIFY(result);
    QCOMPARE(*result, 42);
    QCOMPARE(*order, (std::vector<int>{1, 2, 3}));
    QVERIFY(!queue.stalled());
    // The queue's thread counts its call done only just after it has handed
    // the result over: on a busy machine, a moment after the caller wakes.
    QVERIFY(queue.drain(currentTimeNs() + 5000000000ull));
    QVERIFY(!outcome->handled);
}

// The caller leaves at the deadline, and the call's result, when it comes,
// goes to the late handler on the queue's thread; what the call held is
// released there, so the caller's frame may be long gone. Meanwhile a call
// behind it would only wait for it too: it gives up at once and never runs.
void TestMidiDeadlineQueue::aLateCallHandsItsResultOnAndCallsBehindItGiveUp()
{
    constexpr quint64 WaitNs = 100000000ull;
    DeadlineQueue queue;
    auto gate = std::make_shared<Gate>();
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<int> result;
    const quint64 start = currentTimeNs();
    {
        auto held = std::make_shared<Held>();
        held->outcome = outcome;
        const bool inTime = queue.call(
            start + WaitNs,
            [gate, held] {
                gate->pass();
                return std::make_unique<int>(7);
            },
            [outcome](std::unique_ptr<int> late) {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                outcome->handled = true;
                outcome->value = late ? *late : -1;
                outcome->thread = std::this_thread::get_id();
                outcome->changed.notify_all();
            },
            &result);
        QVERIFY(!inTime);
    }
    const quint64 waited = currentTimeNs() - start;
    QVERIFY2(waited >= WaitNs && waited < WaitNs + 2000000000ull, qPrintable(QString::number(waited / 1e6)));
    QVERIFY(!result);
    QVERIFY(queue.stalled());
    auto ranBehind = std::make_shared<std::atomic<bool>>(false);
    int behind = 0;
    const quint64 behindStart = currentTimeNs();
    QVERIFY(!queue.call(
        behindStart + 5000000000ull, [ranBehind] { return ranBehind->exchange(true) ? 1 : 2; }, [](int) {},
        &behind));
    QVERIFY(currentTimeNs() - behindStart < 1000000000ull);

    gate->openGate();
    QVERIFY(queue.drain(currentTimeNs() + 5000000000ull));
    QVERIFY(!queue.stalled());
    QVERIFY(!ranBehind->load());
    {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        QVERIFY(outcome->handled);
        QCOMPARE(outcome->value, 7);
        QVERIFY(outcome->thread != std::this_thread::get_id());
        QCOMPARE(outcome->releasedOn, outcome->thread);
    }
    int after = 0;
    QVERIFY(queue.call(currentTimeNs() + 5000000000ull, [] { return 3; }, [](int) {}, &after));
    QCOMPARE(after, 3);
}

QTEST_GUILESS_MAIN(TestMidiDeadlineQueue)
#include "tst_midideadlinequeue.moc"
