#ifndef TESTS_PROCESSORTIME_H
#define TESTS_PROCESSORTIME_H

#include <QtGlobal>

#include <ctime>

// Processor time in milliseconds, for the guards and comparisons that judge
// the work a test does: a busy machine stretches the clock's time, and
// hardly this.
inline qint64 processorMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The calling thread's.
inline qint64 threadCpuMs()
{
    return processorMs(CLOCK_THREAD_CPUTIME_ID);
}

// The whole process's, every thread's work counted.
inline qint64 processCpuMs()
{
    return processorMs(CLOCK_PROCESS_CPUTIME_ID);
}

#endif
