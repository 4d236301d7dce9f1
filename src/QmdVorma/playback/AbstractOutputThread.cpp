#include "QmdVorma/playback/AbstractOutputThread.h"

#include "QmdVorma/playback/AbstractSync.h"
#include "midi/Platform.h"

using Lock = std::unique_lock<PriorityInheritanceMutex>;

AbstractOutputThread::AbstractOutputThread(QObject *parent)
    : QThread(parent)
{
}

AbstractOutputThread::~AbstractOutputThread()
{
    stopThread();
    setSync(nullptr);
}

void AbstractOutputThread::setSync(AbstractSync *sync)
{
    AbstractSync *old = m_sync.exchange(sync);
    if (old == sync)
        return;
    if (old)
        old->removeTimingListener(this);
    if (sync)
        sync->addTimingListener(this);
    wake();
}

void AbstractOutputThread::setInterval(int microseconds)
{
    m_interval.store(qMax(1, microseconds));
}

void AbstractOutputThread::play()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_state.store(Playing);
    m_wakePending = true;
    m_wake.notifyAll();
}

void AbstractOutputThread::pause()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_state.store(Paused);
    m_wake.notifyAll();
}

void AbstractOutputThread::pauseAndWait()
{
    Lock lock(m_mutex);
    m_state.store(Paused);
    m_wake.notifyAll();
    // A pass that pauses its own thread is the pass in progress.
    if (std::this_thread::get_id() == m_runThread)
        return;
    // A pass that begins from now on sees the thread paused; one that
    // follows the pass in progress at once is no reason to wait on.
    const quint64 inProgress = m_passesBegun;
    m_passDone.wait(lock, [&] { return !m_inPass || m_passesBegun != inProgress; });
}

void AbstractOutputThread::terminateSafely()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_terminate = true;
    m_wake.notifyAll();
}

void AbstractOutputThread::wake()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_wakePending = true;
    m_wake.notifyAll();
}

void AbstractOutputThread::stopThread()
{
    terminateSafely();
    wait();
}

quint64 AbstractOutputThread::nextPassNs(quint64 now)
{
    return now + quint64(m_interval.load()) * 1000u;
}

quint64 AbstractOutputThread::nextPausedPassNs(quint64)
{
    return UntilWoken;
}

void AbstractOutputThread::syncTimingChanged()
{
    wake();
}

void AbstractOutputThread::syncDestroyed(AbstractSync *sync)
{
    m_sync.compare_exchange_strong(sync, nullptr);
}

void AbstractOutputThread::run()
{
    applyCurrentThreadPriority(priority());
    // Without real-time scheduling a timed wake-up may otherwise come 50 us
    // late: messages and clocks are due to the tick.
    setCurrentThreadTimerSlackNs(1000);
    Lock lock(m_mutex);
    m_runThread = std::this_thread::get_id();
    // The next pass was planned in this state, for this time.
    int plannedIn = m_state.load();
    quint64 next = UntilWoken;
    for (;;) {
        const auto woken = [&] { return m_terminate || m_wakePending || m_state.load() != plannedIn; };
        bool timedOut = false;
        if (next == UntilWoken)
            m_wake.wait(lock, woken);
        else if (next > currentTimeNs())
            timedOut = !m_wake.waitUntil(lock, next, woken);
        if (m_terminate)
            break;
        // Cleared before the pass reads anything, so whatever arrives from
        // now on shortens the sleep that follows.
        m_wakePending = false;
        const int state = m_state.load();
        m_inPass = true;
        ++m_passesBegun;
        lock.unlock();

        m_passFollowsTimedWake = timedOut;
        if (state == Playing) {
            processOutput();
            next = nextPassNs(currentTimeNs());
        } else if (state == Paused) {
            processWhilePaused();
            next = nextPausedPassNs(currentTimeNs());
        } else {
            next = UntilWoken;
        }
        plannedIn = state;

        lock.lock();
        m_inPass = false;
        m_passDone.notifyAll();
    }
    m_runThread = std::thread::id();
}
