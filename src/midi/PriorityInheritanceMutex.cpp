#include "midi/PriorityInheritanceMutex.h"

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_fallbackReported{false};

} // namespace

void PriorityInheritanceMutex::abortOnError(int error, const char *what)
{
    if (error == 0)
        return;
    std::fprintf(stderr, "PriorityInheritanceMutex: %s: %s\n", what, std::strerror(error));
    std::fflush(stderr);
    std::abort();
}

PriorityInheritanceMutex::PriorityInheritanceMutex(Kind kind)
{
    pthread_mutexattr_t attributes;
    abortOnError(pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
    abortOnError(pthread_mutexattr_settype(&attributes,
                                           kind == Recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL),
                 "pthread_mutexattr_settype");
    int error = pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (error == 0)
        error = pthread_mutex_init(&m_mutex, &attributes);
    if (error == ENOTSUP) {
        // A kernel without priority-inheriting futexes: the program runs
        // with plain locks rather than not at all.
        if (!g_fallbackReported.exchange(true))
            qWarning("The system has no priority-inheriting locks (%s): time-critical threads may wait "
                     "for preempted ordinary ones",
                     std::strerror(error));
        abortOnError(pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE), "pthread_mutexattr_setprotocol");
        error = pthread_mutex_init(&m_mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
    abortOnError(error, "pthread_mutex_init");
}

PriorityInheritanceMutex::~PriorityInheritanceMutex()
{
    abortOnError(pthread_mutex_destroy(&m_mutex), "pthread_mutex_destroy");
}

void PriorityInheritanceMutex::lock()
{
    abortOnError(pthread_mutex_lock(&m_mutex), "pthread_mutex_lock");
}

bool PriorityInheritanceMutex::try_lock()
{
    const int error = pthread_mutex_trylock(&m_mutex);
    if (error == EBUSY)
        return false;
    abortOnError(error, "pthread_mutex_trylock");
    return true;
}

void PriorityInheritanceMutex::unlock()
{
    abortOnError(pthread_mutex_unlock(&m_mutex), "pthread_mutex_unlock");
}
