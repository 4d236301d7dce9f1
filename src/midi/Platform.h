#ifndef MIDI_PLATFORM_H
#define MIDI_PLATFORM_H

#include <QThread>
#include <QtGlobal>

// The small layer between the engine and Linux: one time base and thread
// scheduling.

// Monotonic nanoseconds (CLOCK_MONOTONIC). Every thread of the process reads
// the same base, so stamps taken on a MIDI driver thread compare directly
// with the playback clock's readings on any other thread.
quint64 currentTimeNs();

// False when the environment variable VORMA_REALTIME is "0" (the test
// script sets it), so no test thread ever competes with the machine at
// real-time priority.
bool realtimeSchedulingEnabled();

// Sets the calling thread's scheduling for a QThread priority. Qt maps
// priorities to nothing under Linux's default policy, so time-critical
// threads ask for SCHED_FIFO here, from inside the thread; when that is not
// permitted (no rtprio limit) or disabled the thread silently keeps the
// normal policy. Every other priority gives the normal policy. Returns true
// when the thread now runs with real-time scheduling.
bool applyCurrentThreadPriority(QThread::Priority priority);

// Whether the calling thread asked applyCurrentThreadPriority() for
// time-critical priority, whether or not it got real-time scheduling.
bool currentThreadIsTimeCritical();

// One step of a thread that watches the time until something is due. With
// real-time scheduling it lets another real-time thread of its priority
// that waits for this processor run first (several threads watch for the
// same moment: notes fall on beats, when MIDI clocks are due too);
// otherwise it only eases the processor, since yielding would hand it to
// ordinary programs for a whole time slice.
void relaxWhileWatching();

// Timed sleeps of the calling thread end within `ns` of their time; Linux
// otherwise lets a thread of the normal policy wake up to 50 us late, to
// group wake-ups.
void setCurrentThreadTimerSlackNs(unsigned long ns);

#endif
