#ifndef MIDI_PRIORITYINHERITANCEMUTEX_H
#define MIDI_PRIORITYINHERITANCEMUTEX_H

#include <pthread.h>

// A pthread mutex with the priority-inheritance protocol, for every lock
// that time-critical threads (voice groups, instrument and clock outputs,
// the MIDI input relay) share with threads of normal priority (the
// window's, the MIDI driver's): while a time-critical thread waits for it,
// the holder runs at the waiter's priority, so a busy machine that preempts
// an ordinary holder cannot hold up the waiter for longer than the holder's
// own work. Waits on it go through PriorityInheritanceCondition.
//
// Locks outside this program's code keep their own protocol: the window's
// queue of posted events, which a voice group goes through to tell the
// window of a node it reached (and the relay to pass on a message or a
// followed start) and the allocator's arenas. Each is held for a few
// instructions, never across a wait.
//
// Where the kernel has no priority-inheriting futexes the mutex is a plain
// one, and the first such mutex says so once. An error of the lock itself
// (an unlock by a thread that does not hold it, destroying it while held)
// is a fault of the program that would otherwise deadlock or corrupt state
// later: it prints what happened and aborts.
//
// Lockable, so std::lock_guard and std::unique_lock take it; a pthread
// mutex underneath, so ThreadSanitizer sees every lock and unlock.
class PriorityInheritanceMutex
{
public:
    enum Kind {
        NonRecursive,
        // The owner may lock again; each lock needs its unlock.
        Recursive
    };

    explicit PriorityInheritanceMutex(Kind kind = NonRecursive);
    ~PriorityInheritanceMutex();
    PriorityInheritanceMutex(const PriorityInheritanceMutex &) = delete;
    PriorityInheritanceMutex &operator=(const PriorityInheritanceMutex &) = delete;

    void lock();
    bool try_lock();
    void unlock();

    pthread_mutex_t *native_handle() { return &m_mutex; }

    // Prints "what: the error" and aborts when error is not 0.
    static void abortOnError(int error, const char *what);

private:
    pthread_mutex_t m_mutex;
};

#endif
