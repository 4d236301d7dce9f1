#include "midi/Platform.h"
#include "midi/PriorityInheritanceCondition.h"
#include "midi/PriorityInheritanceMutex.h"

#include <QProcess>
#include <QtTest>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// While set, the pthread library answers as a kernel without
// priority-inheriting futexes does.
std::atomic<bool> g_kernelWithoutInheritance{false};

int g_warnings = 0;

void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtWarningMsg)
        ++g_warnings;
}

} // namespace

extern "C" int pthread_mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attributes)
{
    static const auto real =
        reinterpret_cast<int (*)(pthread_mutex_t *, const pthread_mutexattr_t *)>(dlsym(RTLD_NEXT, "pthread_mutex_init"));
    int protocol = PTHREAD_PRIO_NONE;
    if (g_kernelWithoutInheritance.load() && attributes && pthread_mutexattr_getprotocol(attributes, &protocol) == 0
        && protocol == PTHREAD_PRIO_INHERIT)
        return ENOTSUP;
    return real(mutex, attributes);
}

class TestPriorityInheritanceMutex : public QObject
{
    Q_OBJECT
private slots:
    void heldThroughTheKernelsInheritingLock_data();
    void heldThroughTheKernelsInheritingLock();
    void withoutKernelSupportAPlainMutexAndOneWarning();
    void faultsAbortSayingWhatHappened_data();
    void faultsAbortSayingWhatHappened();
    void conditionWakesOnNotifyAndAtItsDeadline();
    void conditionLosesNoNotifyAmongTimedWaits();
};

void TestPriorityInheritanceMutex::heldThroughTheKernelsInheritingLock_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("plain") << int(PriorityInheritanceMutex::NonRecursive);
    QTest::newRow("recursive") << int(PriorityInheritanceMutex::Recursive);
}

// The kernel can raise only an owner it knows: a priority-inheriting lock
// keeps its owner's thread id in its lock word (a plain one keeps 1 or 2),
// and a waiter gets it only after the owner lets go as often as it locked.
void TestPriorityInheritanceMutex::heldThroughTheKernelsInheritingLock()
{
    QFETCH(int, kind);
    PriorityInheritanceMutex mutex{PriorityInheritanceMutex::Kind(kind)};
    const int depth = kind == PriorityInheritanceMutex::Recursive ? 2 : 1;
    for (int i = 0; i < depth; ++i)
        mutex.lock();
    QCOMPARE(mutex.native_handle()->__data.__lock & 0x3FFFFFFF, int(syscall(SYS_gettid)));

    auto othersTry = [&] {
        bool got = false;
        std::thread other([&] {
            got = mutex.try_lock();
            if (got)
                mutex.unlock();
        });
        other.join();
        return got;
    };
    for (int i = 0; i < depth; ++i) {
        QVERIFY(!othersTry());
        mutex.unlock();
    }
    QVERIFY(othersTry());
    QCOMPARE(mutex.native_handle()->__data.__lock, 0);
}

// The program still starts where the kernel lacks the protocol: its locks
// are plain ones, and it says so once.
void TestPriorityInheritanceMutex::withoutKernelSupportAPlainMutexAndOneWarning()
{
    g_kernelWithoutInheritance = true;
    g_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    {
        PriorityInheritanceMutex first;
        PriorityInheritanceMutex second{PriorityInheritanceMutex::Recursive};
        first.lock();
        QCOMPARE(first.native_handle()->__data.__lock, 1);
        first.unlock();
        second.lock();
        second.lock();
        second.unlock();
        second.unlock();
    }
    qInstallMessageHandler(previous);
    g_kernelWithoutInheritance = false;
    QCOMPARE(g_warnings, 1);
}

void TestPriorityInheritanceMutex::faultsAbortSayingWhatHappened_data()
{
    QTest::addColumn<QString>("said");
    QTest::newRow("unlocked by a thread that does not hold it") << QStringLiteral("pthread_mutex_unlock");
    QTest::newRow("destroyed while held") << QStringLiteral("pthread_mutex_destroy");
}

// Each fault runs in a process of its own (this program again), which must
// end on it rather than go on with a lock in an unknown state.
void TestPriorityInheritanceMutex::faultsAbortSayingWhatHappened()
{
    QFETCH(QString, said);
    if (qEnvironmentVariableIsSet("VORMA_MUTEX_FAULT")) {
        if (said == QLatin1String("pthread_mutex_unlock")) {
            PriorityInheritanceMutex mutex;
            std::thread holder([&] { mutex.lock(); });
            holder.join();
            mutex.unlock();
        } else {
            auto *mutex = new PriorityInheritanceMutex;
            mutex->lock();
            delete mutex;
        }
        QFAIL("the fault went unnoticed");
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORMA_MUTEX_FAULT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("faultsAbortSayingWhatHappened:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    const QString stderrText = QString::fromLocal8Bit(child.readAllStandardError());
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer reports the fault itself and ends the process first.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, qPrintable(stderrText));
#else
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(stderrText.contains(QStringLiteral("PriorityInheritanceMutex: ") + said), qPrintable(stderrText));
#endif
}

// Deadlines are currentTimeNs() values: a timed wait that nobody ends
// returns at its deadline, not before and not a clock's offset later.
void TestPriorityInheritanceMutex::conditionWakesOnNotifyAndAtItsDeadline()
{
    PriorityInheritanceMutex mutex;
    PriorityInheritanceCondition condition;
    std::unique_lock<PriorityInheritanceMutex> lock(mutex);
    const quint64 deadline = currentTimeNs() + 20000000;
    QVERIFY(!condition.waitUntil(lock, deadline, [] { return false; }));
    const quint64 woke = currentTimeNs();
    QVERIFY(woke >= deadline);
    QVERIFY(woke < deadline + 1000000000);

    bool told = false;
    std::thread notifier([&] {
        std::lock_guard<PriorityInheritanceMutex> guard(mutex);
        told = true;
        condition.notifyAll();
    });
    QVERIFY(condition.waitUntil(lock, currentTimeNs() + 60000000000ull, [&] { return told; }));
    lock.unlock();
    notifier.join();
}

// The engine's pattern: an output thread sleeps to short deadlines over and
// over while voice groups tell it of new work from several threads at once.
// A notify that reaches no one leaves the waiter asleep to its deadline: a
// handshake that takes anywhere near the waiter's long deadline was lost.
void TestPriorityInheritanceMutex::conditionLosesNoNotifyAmongTimedWaits()
{
    constexpr int Notifiers = 4;
    constexpr quint64 RunNs = 1500000000ull;
    constexpr quint64 LongWaitNs = 2000000000ull;
    PriorityInheritanceMutex mutex;
    PriorityInheritanceCondition condition;
    quint64 pending = 0; // handshakes asked for and not yet seen
    std::atomic<bool> stop{false};
    std::atomic<quint64> slowest{0};
    std::vector<std::thread> notifiers;
    for (int n = 0; n < Notifiers; ++n) {
        notifiers.emplace_back([&, n] {
            quint64 rounds = 0;
            while (!stop.load()) {
                const quint64 asked = currentTimeNs();
                {
                    std::lock_guard<PriorityInheritanceMutex> guard(mutex);
                    ++pending;
                }
                condition.notifyAll();
                // Waits for the waiter to take it, the way a producer's next
                // message waits for the consumer's next pass.
                for (;;) {
                    {
                        std::lock_guard<PriorityInheritanceMutex> guard(mutex);
                        if (pending == 0)
                            break;
                    }
                    if (stop.load())
                        return;
                    std::this_thread::yield();
                }
                const quint64 took = currentTimeNs() - asked;
                quint64 was = slowest.load();
                while (took > was && !slowest.compare_exchange_weak(was, took)) {
                }
                if (++rounds % (n + 2) == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50 * (n + 1)));
            }
        });
    }
    const quint64 end = currentTimeNs() + RunNs;
    quint64 pass = 0;
    {
        std::unique_lock<PriorityInheritanceMutex> lock(mutex);
        while (currentTimeNs() < end) {
            // Mostly short sleeps that time out, now and then a long one
            // that only a notify ends.
            const quint64 wait = ++pass % 4 == 0 ? LongWaitNs : 20000 + (pass % 7) * 30000;
            condition.waitUntil(lock, currentTimeNs() + wait, [&] { return pending != 0; });
            pending = 0;
        }
    }
    stop.store(true);
    for (std::thread &t : notifiers)
        t.join();
    QVERIFY2(slowest.load() < LongWaitNs / 4,
             qPrintable(QStringLiteral("a notify took %1 ms to end a wait").arg(double(slowest.load()) / 1e6)));
}

QTEST_GUILESS_MAIN(TestPriorityInheritanceMutex)
#include "tst_priorityinheritancemutex.moc"
