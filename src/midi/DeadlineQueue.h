#ifndef MIDI_DEADLINEQUEUE_H
#define MIDI_DEADLINEQUEUE_H

#include "midi/PriorityInheritanceCondition.h"
#include "midi/PriorityInheritanceMutex.h"

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// Calls into a MIDI system that may never return: libjack waits for the
// server's answer without a time limit, and a server that is stopped or
// hung gives none. The calls run one after another on the queue's own
// thread, in the order they were made (one client's requests share one
// socket, and the server answers them in turn anyway); each caller waits
// for its call until a deadline only. A call that misses its deadline is
// late: it runs on, and once it returns, a handler of the caller's choosing
// undoes there what it made, since nobody takes it any more. While a call
// is late, every call after it gives up at once: it would wait behind it.
class DeadlineQueue
{
public:
    DeadlineQueue();
    // Lets the thread end once what is queued has run; a thread held up in
    // a call that never returns is left to it.
    ~DeadlineQueue();
    DeadlineQueue(const DeadlineQueue &) = delete;
    DeadlineQueue &operator=(const DeadlineQueue &) = delete;

    // Runs work() on the queue's thread. True, with what it returned in
    // *result, when it returned by deadlineNs (a currentTimeNs() value);
    // else false, and once work() returns, late(what it returned) runs on
    // that thread. work and late own what they use: the caller's frame may
    // be gone by then. False at once, and work never runs, while an earlier
    // call is late.
    template <class Work, class Late>
    bool call(quint64 deadlineNs, Work work, Late late, std::invoke_result_t<Work &> *result);

    // Runs work() on the queue's thread without waiting for it.
    void post(std::function<void()> work);

    // Whether a call is late now.
    bool stalled() const;
    // Returns once everything queued so far has run; false when it has not
    // by the deadline.
    bool drain(quint64 deadlineNs);

    // For the debug output: why a call was given up.
    static QByteArray unanswered();

private:
    struct State;

    template <class Result>
    struct Job
    {
        PriorityInheritanceMutex mutex;
        PriorityInheritanceCondition returned;
        std::optional<Result> result; // under mutex, set when it returned in time
        bool abandoned = false;       // under mutex: the caller has given up
    };

    // False while a call is late: the job is not queued.
    bool enqueue(std::function<void()> job);
    void lateBegan();
    static void lateEnded(State &state);

    const std::shared_ptr<State> m_state;
};

template <class Work, class Late>
bool DeadlineQueue::call(quint64 deadlineNs, Work work, Late late, std::invoke_result_t<Work &> *result)
{
    using Result = std::invoke_result_t<Work &>;
    auto job = std::make_shared<Job<Result>>();
    const bool queued = enqueue([state = m_state, job, work = std::move(work), late = std::move(late)]() mutable {
        Result r = work();
        {
            std::lock_guard<PriorityInheritanceMutex> lock(job->mutex);
            if (!job->abandoned) {
                job->result.emplace(std::move(r));
                job->returned.notifyAll();
                return;
            }
        }
        late(std::move(r));
        lateEnded(*state);
    });
    if (!queued)
        return false;
    std::unique_lock<PriorityInheritanceMutex> lock(job->mutex);
    if (job->returned.waitUntil(lock, deadlineNs, [&] { return job->result.has_value(); })) {
        *result = std::move(*job->result);
        return true;
    }
    // Counted before the call can see that it is late and end it.
    lateBegan();
    job->abandoned = true;
    return false;
}

#endif
