#include "midi/DeadlineQueue.h"

#include "midi/MidiBackend.h"
#include "midi/Platform.h"

#include <thread>

struct DeadlineQueue::State
{
    PriorityInheritanceMutex mutex;
    PriorityInheritanceCondition changed;
    std::deque<std::function<void()>> jobs; // under mutex
    bool running = false;                   // under mutex: a job is under way
    bool stopping = false;                  // under mutex
    int late = 0;                           // under mutex

    // The queue's thread. It holds the state, so a thread left in a call
    // that never returns finds it still there.
    static void serve(std::shared_ptr<State> state)
    {
        // A thread started by a time-critical one inherits its scheduling.
        applyCurrentThreadPriority(QThread::NormalPriority);
        std::unique_lock<PriorityInheritanceMutex> lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
            if (state->jobs.empty())
                return;
            std::function<void()> job = std::move(state->jobs.front());
            state->jobs.pop_front();
            state->running = true;
            lock.unlock();
            job();
            job = nullptr; // what it holds goes here, not under the lock
            lock.lock();
            state->running = false;
            state->changed.notifyAll();
        }
    }
};

DeadlineQueue::DeadlineQueue()
    : m_state(std::make_shared<State>())
{
    std::thread([state = m_state] { State::serve(state); }).detach();
}

DeadlineQueue::~DeadlineQueue()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    m_state->stopping = true;
    m_state->changed.notifyAll();
}

bool DeadlineQueue::enqueue(std::function<void()> job)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    if (m_state->late > 0)
        return false;
    m_state->jobs.push_back(std::move(job));
    m_state->changed.notifyAll();
    return true;
}

void DeadlineQueue::post(std::function<void()> work)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    m_state->jobs.push_back(std::move(work));
    m_state->changed.notifyAll();
}

bool DeadlineQueue::stalled() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    return m_state->late > 0;
}

bool DeadlineQueue::drain(quint64 deadlineNs)
{
    std::unique_lock<PriorityInheritanceMutex> lock(m_state->mutex);
    return m_state->changed.waitUntil(lock, deadlineNs,
                                      [&] { return m_state->jobs.empty() && !m_state->running; });
}

void DeadlineQueue::lateBegan()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    ++m_state->late;
}

void DeadlineQueue::lateEnded(State &state)
{
    std::lock_guard<PriorityInheritanceMutex> lock(state.mutex);
    --state.late;
    state.changed.notifyAll();
}

QByteArray DeadlineQueue::unanswered()
{
    return "the JACK server did not answer within " + QByteArray::number(MidiAnswerNs / 1000000000u) + " s";
}
