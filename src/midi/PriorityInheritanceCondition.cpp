#include "midi/PriorityInheritanceCondition.h"

#include "midi/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long futex(std::atomic<std::uint32_t> *word, int op, std::uint32_t value, const timespec *deadline,
           std::uint32_t mask)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is a plain 32-bit word");
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), op, value, deadline, nullptr, mask);
}

} // namespace

void PriorityInheritanceCondition::wait(Lock &lock)
{
    sleep(lock, 0);
}

bool PriorityInheritanceCondition::waitUntil(Lock &lock, quint64 deadlineNs)
{
    return sleep(lock, deadlineNs == 0 ? 1 : deadlineNs);
}

bool PriorityInheritanceCondition::sleep(Lock &lock, quint64 deadlineNs)
{
    // Noted while the mutex is held: a notify after the state changed under
    // the mutex moves the count on before or after this, and a count that
    // moved on ends the sleep at once.
    const std::uint32_t seen = m_notifies.load(std::memory_order_acquire);
    lock.mutex()->unlock();
    bool inTime = true;
    if (deadlineNs == 0) {
        const long result = futex(&m_notifies, FUTEX_WAIT_PRIVATE, seen, nullptr, 0);
        if (result != 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "futex wait: %s\n", std::strerror(errno));
            std::abort();
        }
    } else {
        timespec deadline;
        deadline.tv_sec = time_t(deadlineNs / 1000000000u);
        deadline.tv_nsec = long(deadlineNs % 1000000000u);
        // An absolute CLOCK_MONOTONIC deadline, the clock of currentTimeNs().
        const long result =
            futex(&m_notifies, FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline, FUTEX_BITSET_MATCH_ANY);
        if (result != 0) {
            if (errno == ETIMEDOUT)
                inTime = false;
            else if (errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "futex wait: %s\n", std::strerror(errno));
                std::abort();
            }
        }
        if (inTime && currentTimeNs() >= deadlineNs)
            inTime = false;
    }
    lock.mutex()->lock();
    return inTime;
}

void PriorityInheritanceCondition::notifyOne()
{
    notify(1);
}

void PriorityInheritanceCondition::notifyAll()
{
    notify(INT_MAX);
}

void PriorityInheritanceCondition::notify(int sleepers)
{
    m_notifies.fetch_add(1, std::memory_order_release);
    futex(&m_notifies, FUTEX_WAKE_PRIVATE, std::uint32_t(sleepers), nullptr, 0);
}
