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

QTEST_GUILESS_MAIN(TestPriorityInheritanceMutex)
#include "tst_priorityinheritancemutex.moc"
