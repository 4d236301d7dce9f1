// Calls into the MIDI system that may never return run on threads of their
// own; their callers wait until a deadline only.
#include "midi/DeadlineCall.h"
#include "midi/Platform.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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

class TestMidiDeadlineCall : public QObject
{
    Q_OBJECT
private slots:
    void aCallInTimeGivesItsResult();
    void aLateCallHandsItsResultOnAndIsWaitedFor();
    void aCallMayMoveItsDeadlineLater_data();
    void aCallMayMoveItsDeadlineLater();
};

void TestMidiDeadlineCall::aCallInTimeGivesItsResult()
{
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<int> result;
    QVERIFY(DeadlineCall::call(
        currentTimeNs() + 5000000000ull, [] { return std::make_unique<int>(42); },
        [outcome](std::unique_ptr<int>) { outcome->handled = true; }, &result));
    QVERIFY(result);
    QCOMPARE(*result, 42);
    QCOMPARE(DeadlineCall::lateCount(), 0);
    QVERIFY(DeadlineCall::waitForLate(currentTimeNs()));
    QVERIFY(!outcome->handled);
}

// The caller leaves at the deadline, and the call's result, when it comes,
// goes to the late handler on the call's own thread; the call is counted as
// late until then. What the call held is released on its thread, so the
// caller's frame may be long gone.
void TestMidiDeadlineCall::aLateCallHandsItsResultOnAndIsWaitedFor()
{
    constexpr quint64 WaitNs = 100000000ull;
    auto gate = std::make_shared<Gate>();
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<int> result;
    const quint64 start = currentTimeNs();
    {
        auto held = std::make_shared<Held>();
        held->outcome = outcome;
        const bool inTime = DeadlineCall::call(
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
    QCOMPARE(DeadlineCall::lateCount(), 1);
    QVERIFY(!DeadlineCall::waitForLate(currentTimeNs() + 20000000ull));

    gate->openGate();
    QVERIFY(DeadlineCall::waitForLate(currentTimeNs() + 5000000000ull));
    QCOMPARE(DeadlineCall::lateCount(), 0);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    QVERIFY(outcome->handled);
    QCOMPARE(outcome->value, 7);
    QVERIFY(outcome->thread != std::this_thread::get_id());
    QCOMPARE(outcome->releasedOn, outcome->thread);
}

void TestMidiDeadlineCall::aCallMayMoveItsDeadlineLater_data()
{
    QTest::addColumn<bool>("moves");
    QTest::newRow("moved later") << true;
    QTest::newRow("left") << false;
}

// A call of several requests gives each its own time: the caller waits for
// as long as the deadline says once the first has passed, and no longer.
void TestMidiDeadlineCall::aCallMayMoveItsDeadlineLater()
{
    QFETCH(bool, moves);
    constexpr quint64 FirstNs = 100000000ull;
    constexpr quint64 MovedNs = 3000000000ull;
    const quint64 start = currentTimeNs();
    auto deadline = std::make_shared<std::atomic<quint64>>(start + FirstNs);
    int result = 0;
    const bool inTime = DeadlineCall::call(
        std::shared_ptr<const std::atomic<quint64>>(deadline),
        [deadline, moves, start] {
            if (moves)
                deadline->store(start + MovedNs);
            std::this_thread::sleep_for(std::chrono::nanoseconds(10 * FirstNs));
            return 5;
        },
        [](int) {}, &result);
    const quint64 waited = currentTimeNs() - start;
    QCOMPARE(inTime, moves);
    QCOMPARE(result, moves ? 5 : 0);
    QVERIFY2(moves ? waited < MovedNs : waited >= FirstNs && waited < 10 * FirstNs,
             qPrintable(QString::number(waited / 1e6)));
    QVERIFY(DeadlineCall::waitForLate(currentTimeNs() + 5000000000ull));
}

QTEST_GUILESS_MAIN(TestMidiDeadlineCall)
#include "tst_midideadlinecall.moc"
