#include "midi/PortOpener.h"

#include "midi/Platform.h"
#include "midi/PriorityInheritanceCondition.h"
#include "midi/PriorityInheritanceMutex.h"

#include <QThread>

#include <deque>
#include <mutex>
#include <thread>

namespace PortOpener {

namespace {

struct Queue
{
    PriorityInheritanceMutex mutex;
    PriorityInheritanceCondition changed; // an open handed over, or one done
    std::deque<std::function<void()>> opens;
    bool opening = false;
    bool started = false;

    // Never destroyed: its thread may sit in an open while the program
    // exits, and destroying a mutex it holds aborts.
    static Queue &instance()
    {
        static Queue *const queue = new Queue;
        return *queue;
    }

    // Caller holds the mutex.
    void startThread()
    {
        if (started)
            return;
        started = true;
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        // A thread started by a time-critical one inherits its scheduling.
        applyCurrentThreadPriority(QThread::NormalPriority);
        std::unique_lock<PriorityInheritanceMutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !opens.empty(); });
            std::function<void()> open = std::move(opens.front());
            opens.pop_front();
            opening = true;
            lock.unlock();
            open();
            open = nullptr; // what it holds goes here, not under the lock
            lock.lock();
            opening = false;
            changed.notifyAll();
        }
    }
};

} // namespace

void start()
{
    Queue &queue = Queue::instance();
    std::lock_guard<PriorityInheritanceMutex> lock(queue.mutex);
    queue.startThread();
}

void post(std::function<void()> open)
{
    Queue &queue = Queue::instance();
    {
        std::lock_guard<PriorityInheritanceMutex> lock(queue.mutex);
        queue.opens.push_back(std::move(open));
        queue.startThread();
    }
    queue.changed.notifyAll();
}

bool finish(unsigned long long deadlineNs)
{
    Queue &queue = Queue::instance();
    std::unique_lock<PriorityInheritanceMutex> lock(queue.mutex);
    return queue.changed.waitUntil(lock, deadlineNs, [&] { return queue.opens.empty() && !queue.opening; });
}

} // namespace PortOpener
