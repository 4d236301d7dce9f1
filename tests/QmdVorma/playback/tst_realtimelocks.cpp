// No lock or wait of the engine's own that a time-critical thread takes can
// be held by an ordinary thread without lending it the waiter's priority
// (Qt's and the C library's internal locks are out of its reach). This
// test program stands between the engine and the pthread library: it notes
// which mutexes were made with the priority-inheritance protocol, and every
// mutex lock, condition wait and read-write lock on a thread that asked for
// time-critical priority (voice groups, instrument and clock outputs, the
// MIDI input relay) that goes through anything else is a finding. Then a
// network plays with a MIDI clock output and follows a MIDI clock input,
// while the window's thread plays, pauses, changes the tempo and rewinds,
// and an instrument's port fails and is opened again.
//
// Nor does a time-critical thread ever wait for a port to open: while the
// MIDI system keeps an open waiting, for as long as the test likes, the
// instrument whose port changes goes on playing and the relay follows a
// Start that needs a port opened.
#include "QmdVorma/playback/MidiClockTestSupport.h"
#include "QmdVorma/playback/PlaybackTestSupport.h"
#include "QmdVorma/playback/SyncTimingListener.h"

#include "midi/Platform.h"

#include <QScopeGuard>
#include <QtTest>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <unordered_set>

namespace {

constexpr quint64 Ms = 1000000;

template <class Function>
Function realFunction(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The interposers below may take no pthread lock of their own.
class SpinLock
{
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

SpinLock g_registryLock;
std::unordered_set<const void *> *g_inheriting = nullptr;

void noteMutex(const pthread_mutex_t *mutex, bool inheriting)
{
    std::lock_guard<SpinLock> lock(g_registryLock);
    if (!g_inheriting)
        g_inheriting = new std::unordered_set<const void *>;
    if (inheriting)
        g_inheriting->insert(mutex);
    else
        g_inheriting->erase(mutex);
}

bool isInheriting(const pthread_mutex_t *mutex)
{
    std::lock_guard<SpinLock> lock(g_registryLock);
    return g_inheriting && g_inheriting->count(mutex) != 0;
}

struct Finding
{
    const char *what = nullptr;
    void *frames[24];
    int depth = 0;
};

constexpr int KeptFindings = 8;
std::atomic<bool> g_auditing{false};
std::atomic<int> g_findings{0};
std::atomic<int> g_inheritingTaken{0};
Finding g_kept[KeptFindings];
thread_local bool t_inAudit = false;

// A lock or wait on a time-critical thread through `mutex` (null: a lock
// that never inherits).
void audit(const char *what, const pthread_mutex_t *mutex)
{
    if (!g_auditing.load(std::memory_order_relaxed) || t_inAudit || !currentThreadIsTimeCritical())
        return;
    t_inAudit = true;
    if (mutex && isInheriting(mutex)) {
        g_inheritingTaken.fetch_add(1, std::memory_order_relaxed);
    } else {
        const int i = g_findings.fetch_add(1);
        if (i < KeptFindings) {
            g_kept[i].what = what;
            g_kept[i].depth = backtrace(g_kept[i].frames, 24);
        }
    }
    t_inAudit = false;
}

QString findingsReport()
{
    QString report = QStringLiteral("%1 locks or waits without inheritance on time-critical threads")
                         .arg(g_findings.load());
    for (int i = 0; i < std::min(g_findings.load(), KeptFindings); ++i) {
        report += QStringLiteral("\n%1:").arg(QLatin1String(g_kept[i].what));
        char **symbols = backtrace_symbols(g_kept[i].frames, g_kept[i].depth);
        for (int f = 1; symbols && f < g_kept[i].depth; ++f)
            report += QStringLiteral("\n    ") + QString::fromLocal8Bit(symbols[f]);
        free(symbols);
    }
    return report;
}

} // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attributes)
{
    static const auto real = realFunction<int (*)(pthread_mutex_t *, const pthread_mutexattr_t *)>(
        "pthread_mutex_init");
    const int result = real(mutex, attributes);
    int protocol = PTHREAD_PRIO_NONE;
    if (attributes)
        pthread_mutexattr_getprotocol(attributes, &protocol);
    noteMutex(mutex, result == 0 && protocol == PTHREAD_PRIO_INHERIT);
    return result;
}

int pthread_mutex_destroy(pthread_mutex_t *mutex)
{
    static const auto real = realFunction<int (*)(pthread_mutex_t *)>("pthread_mutex_destroy");
    noteMutex(mutex, false);
    return real(mutex);
}

int pthread_mutex_lock(pthread_mutex_t *mutex)
{
    static const auto real = realFunction<int (*)(pthread_mutex_t *)>("pthread_mutex_lock");
    audit("pthread_mutex_lock", mutex);
    return real(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t *mutex)
{
    static const auto real = realFunction<int (*)(pthread_mutex_t *)>("pthread_mutex_trylock");
    audit("pthread_mutex_trylock", mutex);
    return real(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t *mutex, const timespec *deadline)
{
    static const auto real =
        realFunction<int (*)(pthread_mutex_t *, const timespec *)>("pthread_mutex_timedlock");
    audit("pthread_mutex_timedlock", mutex);
    return real(mutex, deadline);
}

int pthread_cond_wait(pthread_cond_t *condition, pthread_mutex_t *mutex)
{
    static const auto real = realFunction<int (*)(pthread_cond_t *, pthread_mutex_t *)>("pthread_cond_wait");
    audit("pthread_cond_wait", mutex);
    return real(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t *condition, pthread_mutex_t *mutex, const timespec *deadline)
{
    static const auto real = realFunction<int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *)>(
        "pthread_cond_timedwait");
    audit("pthread_cond_timedwait", mutex);
    return real(condition, mutex, deadline);
}

int pthread_cond_clockwait(pthread_cond_t *condition, pthread_mutex_t *mutex, clockid_t clock,
                           const timespec *deadline)
{
    static const auto real =
        realFunction<int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const timespec *)>(
            "pthread_cond_clockwait");
    audit("pthread_cond_clockwait", mutex);
    return real(condition, mutex, clock, deadline);
}

int pthread_rwlock_rdlock(pthread_rwlock_t *lock)
{
    static const auto real = realFunction<int (*)(pthread_rwlock_t *)>("pthread_rwlock_rdlock");
    audit("pthread_rwlock_rdlock", nullptr);
    return real(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t *lock)
{
    static const auto real = realFunction<int (*)(pthread_rwlock_t *)>("pthread_rwlock_wrlock");
    audit("pthread_rwlock_wrlock", nullptr);
    return real(lock);
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t *lock)
{
    static const auto real = realFunction<int (*)(pthread_rwlock_t *)>("pthread_rwlock_tryrdlock");
    audit("pthread_rwlock_tryrdlock", nullptr);
    return real(lock);
}

int pthread_rwlock_trywrlock(pthread_rwlock_t *lock)
{
    static const auto real = realFunction<int (*)(pthread_rwlock_t *)>("pthread_rwlock_trywrlock");
    audit("pthread_rwlock_trywrlock", nullptr);
    return real(lock);
}

} // extern "C"

using namespace QmdVorma;

// Counts the clock's notices given on threads other than the window's.
class RelayedNotices : public SyncTimingListener
{
public:
    void syncTimingChanged() override
    {
        if (std::this_thread::get_id() != m_window)
            ++count;
    }
    void syncDestroyed(AbstractSync *) override {}

    std::atomic<int> count{0};

private:
    const std::thread::id m_window = std::this_thread::get_id();
};

class TestRealtimeLocks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void timeCriticalThreadsTakeOnlyInheritingLocks();
};

void TestRealtimeLocks::initTestCase()
{
    // The unwinder loads on first use; not inside an audited lock.
    void *frames[4];
    backtrace(frames, 4);
    // The audit sees the engine's own locks as inheriting.
    PriorityInheritanceMutex inheriting;
    g_auditing = true;
    std::thread marked([&] {
        applyCurrentThreadPriority(QThread::TimeCriticalPriority);
        std::lock_guard<PriorityInheritanceMutex> lock(inheriting);
    });
    marked.join();
    g_auditing = false;
    QCOMPARE(g_findings.load(), 0);
    QCOMPARE(g_inheritingTaken.load(), 1);
    g_inheritingTaken = 0;
}

void TestRealtimeLocks::timeCriticalThreadsTakeOnlyInheritingLocks()
{
    const QString clockOut = QStringLiteral("Clock Out");
    const QString clockIn = QStringLiteral("Clock In");
    PlayedNetwork net;
    net.midi->addPort(MidiDirection::Output, clockOut);
    net.midi->addPort(MidiDirection::Input, clockIn);
    const QmdItemId a = net.node(0, 0, QStringLiteral("C4:100:0.5"));
    const QmdItemId b = net.node(1, 0, QStringLiteral("E4:100:0.5"));
    const QmdItemId c = net.node(1, 1, QStringLiteral("G4:100:0.5"));
    net.edge(a, b);
    net.edge(b, c);
    const QmdItemId loop = net.edge(c, a);
    net.curve(loop, LinearCurve, 7, -1, QPolygonF(QVector<QPointF>{{0, 0}, {1, 16383}}));
    net.group(a);
    setSyncEntry(net.c(), Keys::SyncMidiOutputs, clockOut, true);
    setSyncEntry(net.c(), Keys::SyncMidiInputs, clockIn, true);
    settle();

    g_auditing = true;
    net.c().requestPlay();
    QVERIFY(net.waitForNotesOn(3));
    QVERIFY(net.midi->waitForSentMessages(clockOut, 10));
    net.c().requestSetData(Keys::Tempo, 300u);
    settle();
    net.c().requestPause();
    net.c().requestPlay();
    net.c().requestGotoStart();
    QVERIFY(net.waitForNotesOn(6));

    // Following: start, clocks and stop come on the relay's thread.
    net.c().requestPause();
    net.midi->inject(clockIn, {0xFA});
    for (int k = 0; k < 24; ++k) {
        QTest::qWait(10);
        net.midi->inject(clockIn, {0xF8}, 0.01);
    }
    net.midi->inject(clockIn, {0xFC}, 0.01);
    net.midi->waitUntilDelivered();
    QTRY_VERIFY(!net.c().sync()->isPlaying());
    settle();

    // A port whose send fails is closed by the instrument's own thread,
    // through the port registry and the closing of clients; a followed
    // start opens a closed port again on the relay's thread.
    MidiInstrument *instrument = instrumentThread(net.c(), net.instrument);
    QVERIFY(instrument);
    net.midi->setSendFailure(net.port, true);
    net.c().requestPlay();
    QTRY_COMPARE(net.midi->openDeviceCount(MidiDirection::Output, net.port), 0);
    net.c().requestPause();
    settle();
    net.midi->setSendFailure(net.port, false);
    instrument->close();
    // The relay handles what was delivered in its own time: the Start
    // rewinds the clock and the Stop stops it, each telling the clock's
    // listeners once, and the Stop must be behind us before the window
    // plays again, or it would stop that.
    RelayedNotices relayed;
    net.c().sync()->addTimingListener(&relayed);
    auto unlisten = qScopeGuard([&] { net.c().sync()->removeTimingListener(&relayed); });
    net.midi->inject(clockIn, {0xFA});
    net.midi->inject(clockIn, {0xFC}, 0.01);
    net.midi->waitUntilDelivered();
    QTRY_VERIFY(instrument->isOpen());
    QTRY_VERIFY(relayed.count >= 2);
    settle();

    // The window's thread changes the port while the network plays, and
    // waits in the open; meanwhile another thread watches the notes go on
    // through the old port, then has the relay follow a Start (which
    // rewinds, wants the new port and plays on), and only then lets the
    // open end.
    const QString newPort = QStringLiteral("New Out");
    net.midi->addPort(MidiDirection::Output, newPort);
    net.c().requestSetData(Keys::MidiPort, net.port, net.c().instrumentIndex(net.instrument));
    settle();
    QCOMPARE(instrument->portName(), net.port);
    net.c().requestPlay();
    QVERIFY(net.waitForNotesOn(net.notesOn().size() + 3));
    net.midi->shutOpens(true);
    auto gates = qScopeGuard([&] { net.midi->shutOpens(false); });
    std::atomic<bool> notesWentOn{false};
    std::atomic<bool> startFollowed{false};
    std::thread watcher([&] {
        const quint64 giveUp = currentTimeNs() + 30000 * Ms;
        while (net.midi->waitingOpenCount() == 0 && currentTimeNs() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int notesBefore = net.notesOn().size();
        const quint64 notesUntil = currentTimeNs() + 5000 * Ms;
        while (!notesWentOn && currentTimeNs() < notesUntil) {
            notesWentOn = net.notesOn().size() >= notesBefore + 6;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AbstractSync *clock = net.c().sync();
        const Ticks before = clock->currentTicks();
        net.midi->inject(clockIn, {0xFA});
        for (int k = 0; k < 3; ++k)
            net.midi->inject(clockIn, {0xF8}, 0.01);
        const quint64 until = currentTimeNs() + 5000 * Ms;
        while (!startFollowed && currentTimeNs() < until) {
            startFollowed = clock->isPlaying() && clock->currentTicks() < before;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        net.midi->shutOpens(false);
    });
    net.c().requestSetData(Keys::MidiPort, newPort, net.c().instrumentIndex(net.instrument));
    settle();
    watcher.join();
    QVERIFY2(notesWentOn, "the instrument's thread waited for its new port to open");
    QVERIFY2(startFollowed, "the relay's thread waited for a port to open");
    QTRY_COMPARE(instrument->portName(), newPort);
    net.midi->inject(clockIn, {0xFC}, 0.01);
    net.midi->waitUntilDelivered();
    settle();
    g_auditing = false;

    if (g_findings.load() != 0)
        qWarning("%s", qPrintable(findingsReport()));
    QCOMPARE(g_findings.load(), 0);
    QVERIFY(g_inheritingTaken.load() > 0);
}

QTEST_GUILESS_MAIN(TestRealtimeLocks)
#include "tst_realtimelocks.moc"
