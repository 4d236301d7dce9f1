#include "midi/PriorityInheritanceCondition.h"

#include <cerrno>
#include <ctime>

PriorityInheritanceCondition::PriorityInheritanceCondition()
{
    pthread_condattr_t attributes;
    PriorityInheritanceMutex::abortOnError(pthread_condattr_init(&attributes), "pthread_condattr_init");
    // The clock of currentTimeNs(), so a due time is a deadline as it is.
    PriorityInheritanceMutex::abortOnError(pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC),
                                           "pthread_condattr_setclock");
    const int error = pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
    PriorityInheritanceMutex::abortOnError(error, "pthread_cond_init");
}

PriorityInheritanceCondition::~PriorityInheritanceCondition()
{
    PriorityInheritanceMutex::abortOnError(pthread_cond_destroy(&m_condition), "pthread_cond_destroy");
}

void PriorityInheritanceCondition::wait(Lock &lock)
{
    PriorityInheritanceMutex::abortOnError(pthread_cond_wait(&m_condition, lock.mutex()->native_handle()),
                                           "pthread_cond_wait");
}

bool PriorityInheritanceCondition::waitUntil(Lock &lock, quint64 deadlineNs)
{
    timespec deadline;
    deadline.tv_sec = time_t(deadlineNs / 1000000000u);
    deadline.tv_nsec = long(deadlineNs % 1000000000u);
    const int error = pthread_cond_timedwait(&m_condition, lock.mutex()->native_handle(), &deadline);
    if (error == ETIMEDOUT)
        return false;
    PriorityInheritanceMutex::abortOnError(error, "pthread_cond_timedwait");
    return true;
}

void PriorityInheritanceCondition::notifyOne()
{
    PriorityInheritanceMutex::abortOnError(pthread_cond_signal(&m_condition), "pthread_cond_signal");
}

void PriorityInheritanceCondition::notifyAll()
{
    PriorityInheritanceMutex::abortOnError(pthread_cond_broadcast(&m_condition), "pthread_cond_broadcast");
}
