#ifndef MIDI_PRIORITYINHERITANCECONDITION_H
#define MIDI_PRIORITYINHERITANCECONDITION_H

#include "midi/PriorityInheritanceMutex.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <mutex>

// A condition variable that waits on a PriorityInheritanceMutex itself.
// std::condition_variable_any locks a plain mutex of its own in every wait
// and notify, which a preempted ordinary thread can hold while a
// time-critical one needs it. glibc's pthread_cond_t takes an internal
// lock without inheritance to signal and to leave a wait that timed out,
// and with timed waits and frequent signals it can lose a signal: a waiter
// then sleeps to its deadline (a note 30-200 ms late on a busy machine).
// This one is a counter of notifies on a futex: a wait notes the count
// under the mutex, lets the mutex go and sleeps while the count is still
// that; a notify moves it on and wakes the sleepers. Nothing but the given
// mutex is ever locked. Deadlines are currentTimeNs() values
// (CLOCK_MONOTONIC).
//
// As with any condition variable, a wait may end without a notify: wait in
// a loop on the state the mutex guards (the predicate forms do).
class PriorityInheritanceCondition
{
public:
    using Lock = std::unique_lock<PriorityInheritanceMutex>;

    PriorityInheritanceCondition() = default;
    PriorityInheritanceCondition(const PriorityInheritanceCondition &) = delete;
    PriorityInheritanceCondition &operator=(const PriorityInheritanceCondition &) = delete;

    // The lock holds its mutex, locked once.
    void wait(Lock &lock);
    // False when the deadline passed first.
    bool waitUntil(Lock &lock, quint64 deadlineNs);

    template <class Predicate>
    void wait(Lock &lock, Predicate done)
    {
        while (!done())
            wait(lock);
    }
    // The predicate's value at the end: false only when the deadline passed
    // with it still false.
    template <class Predicate>
    bool waitUntil(Lock &lock, quint64 deadlineNs, Predicate done)
    {
        while (!done()) {
            if (!waitUntil(lock, deadlineNs))
                return done();
        }
        return true;
    }

    void notifyOne();
    void notifyAll();

private:
    // Sleeps until a notify or the deadline (0: none); false once the
    // deadline has passed.
    bool sleep(Lock &lock, quint64 deadlineNs);
    void notify(int sleepers);

    std::atomic<std::uint32_t> m_notifies{0};
};

#endif
