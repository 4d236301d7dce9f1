#ifndef MIDI_PRIORITYINHERITANCECONDITION_H
#define MIDI_PRIORITYINHERITANCECONDITION_H

#include "midi/PriorityInheritanceMutex.h"

#include <QtGlobal>

#include <pthread.h>

#include <mutex>

// A condition variable that waits on a PriorityInheritanceMutex itself.
// std::condition_variable_any locks a plain mutex of its own in every wait
// and notify, which a preempted ordinary thread can hold while a
// time-critical one needs it; this one hands over through the given mutex
// (and glibc's brief internal lock of the condition itself). Deadlines are currentTimeNs() values (CLOCK_MONOTONIC).
//
// As with any condition variable, a wait may end without a notify: wait in
// a loop on the state the mutex guards (the predicate forms do).
class PriorityInheritanceCondition
{
public:
    using Lock = std::unique_lock<PriorityInheritanceMutex>;

    PriorityInheritanceCondition();
    ~PriorityInheritanceCondition();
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
    pthread_cond_t m_condition;
};

#endif
