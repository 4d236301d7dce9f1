#ifndef TESTS_QMDVORMA_JACKTESTSUPPORT_H
#define TESTS_QMDVORMA_JACKTESTSUPPORT_H

// Test devices on the private JACK server that scripts/test starts: other
// programs' ports, each in a process of its own.
#include "midi/JackMidiClient.h"
#include "midi/Platform.h"
#include "midi/SystemMidiBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define VORMA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORMA_THREAD_SANITIZER 1
#endif
#endif

#ifdef VORMA_THREAD_SANITIZER
// Slowed down this much, our clients miss the server's cycle deadlines and
// lose messages, and libjack cancels its threads inside intercepted calls,
// which the sanitizer cannot follow. The engine's own threads are checked
// with the fake MIDI system instead.
#define VORMA_SKIP_UNDER_TSAN() QSKIP("Real JACK clients cannot keep up under ThreadSanitizer.")
#else
#define VORMA_SKIP_UNDER_TSAN() \
    do {                        \
    } while (false)
#endif

// For initTestCase: skips when no JACK server answers (fails with CI=true,
// where scripts/test must have started one).
#define VORMA_REQUIRE_JACK_SERVER()                                                         \
    do {                                                                                    \
        VORMA_SKIP_UNDER_TSAN();                                                            \
        if (!JackMidiClient::open()) {                                                      \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                        \
                QFAIL("No JACK server answers; scripts/test starts one (jackd2), and says " \
                      "why when it does not start.");                                       \
            QSKIP("No JACK server runs; scripts/test starts one.");                         \
        }                                                                                   \
    } while (false)

inline QString deviceClient(const char *role)
{
    return QStringLiteral("VormaTest%1%2").arg(QCoreApplication::applicationPid()).arg(role);
}

// Clients a test still opens in its own process come and go one at a time,
// and never while the port layer opens its own (after a server went away,
// it does so from a thread of its own): libjack deadlocks or crashes when
// two threads of a process open or close clients at once.
inline std::unique_lock<std::mutex> jackClientLock()
{
    return std::unique_lock<std::mutex>(JackMidiClient::clientLifecycleMutex());
}

template <class Port, class... Args>
std::unique_ptr<Port> openClient(Args &&...args)
{
    const auto lock = jackClientLock();
    return std::make_unique<Port>(std::forward<Args>(args)...);
}

template <class Port>
void closeClient(std::unique_ptr<Port> &port)
{
    const auto lock = jackClientLock();
    port.reset();
}

// Another program's MIDI port: port_churn in a process of its own, so that
// this process is only the port layer's one client (libjack does not
// survive a process that closes clients while others come and go). It
// goes, closing its client, when its standard input closes.
class DeviceProcess
{
public:
    // Its standard input is `inputFile` when one is given, else a pipe of
    // m_process.
    DeviceProcess(const QString &client, const QString &mode, const QString &inputFile = QString())
    {
        if (!inputFile.isEmpty())
            m_process.setStandardInputFile(inputFile);
        m_process.start(QStringLiteral(VORMA_PORT_CHURN), {mode, client});
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                qWarning() << "port_churn" << mode << client << "did not start:" << m_process.readAllStandardError();
                return;
            }
        }
        const QList<QByteArray> ready = m_process.readLine().trimmed().split(' ');
        if (ready.size() == 2 && ready[0] == "ready")
            readyNs = ready[1].toULongLong();
    }
    ~DeviceProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;

    quint64 readyNs = 0; // when its port became active; 0 if it never did

protected:
    QProcess m_process;
};

// A destination other programs can send to, a synthesizer: it notes what
// reaches its port, one line of hex a message (with " @<frame>" in mode
// --sink-frames).
class VirtualSink : public DeviceProcess
{
public:
    explicit VirtualSink(const char *role)
        : VirtualSink(deviceClient(role))
    {
    }
    explicit VirtualSink(const QString &client, const QString &mode = QStringLiteral("--sink"))
        : DeviceProcess(client, mode)
        , name(client + QStringLiteral(":sink"))
    {
    }

    bool waitFor(int count, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readLines();
            if (m_received.size() >= count)
                return true;
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return m_received.size() >= count;
        }
    }
    void clear()
    {
        readLines();
        m_received.clear();
    }
    // What reached the port since the last clear(), so a failed comparison
    // shows it.
    QStringList received()
    {
        readLines();
        return m_received;
    }
    // What reached the port since the last take() or clear(), taken.
    QStringList take()
    {
        const QStringList lines = received();
        m_received.clear();
        return lines;
    }

    const QString name;

private:
    void readLines()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine())
            m_received << QString::fromLatin1(m_process.readLine().trimmed());
    }

    QStringList m_received;
};

// The pipe a source reads its messages from: written to with write(2),
// whole lines at once, so that any thread may send. Its read end stays
// open here too, so that a source that died costs a warning, not SIGPIPE.
class SourcePipe
{
public:
    SourcePipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            m_read = ends[0];
            m_write = ends[1];
            fcntl(m_write, F_SETFL, O_NONBLOCK);
        }
    }
    ~SourcePipe()
    {
        if (m_read >= 0)
            ::close(m_read);
        closeWriteEnd();
    }
    SourcePipe(const SourcePipe &) = delete;
    SourcePipe &operator=(const SourcePipe &) = delete;

    // For the child to open as its standard input.
    QString readEnd() const { return QStringLiteral("/proc/self/fd/%1").arg(m_read); }
    void closeWriteEnd()
    {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
    }
    void writeLine(const QByteArray &line)
    {
        // Under PIPE_BUF bytes: written whole or not at all.
        const QByteArray whole = line + '\n';
        if (::write(m_write, whole.constData(), std::size_t(whole.size())) != whole.size())
            qWarning() << "a test source did not take" << line;
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// A source other programs can read, a keyboard.
class VirtualSource : private SourcePipe, public DeviceProcess
{
public:
    explicit VirtualSource(const char *role)
        : DeviceProcess(deviceClient(role), QStringLiteral("--source"), readEnd())
        , name(deviceClient(role) + QStringLiteral(":source"))
    {
    }
    // Its end of input ends it.
    ~VirtualSource() { closeWriteEnd(); }

    void send(const std::vector<quint8> &bytes)
    {
        writeLine(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex(' '));
    }

    const QString name;
};

// The dummy server's 1.3 ms cycle is missed now and then on a busy
// machine, and JACK then drops or repeats that cycle's MIDI. So a delivery
// check tries a few times: what it shows is that the bytes can get through
// intact, each way.
constexpr int Attempts = 10;

inline bool sinkReceives(VirtualSink &sink, const std::function<void()> &send, const QStringList &expected)
{
    for (int i = 0; i < Attempts; ++i) {
        sink.clear();
        send();
        if (sink.waitFor(expected.size(), 1000) && sink.received() == expected)
            return true;
    }
    qWarning() << "last received:" << sink.received();
    return false;
}

// Sends until `expected` reaches the synthesizer among what else does,
// within the attempts.
inline bool sinkHears(VirtualSink &synth, const std::function<void()> &send, const QString &expected)
{
    for (int i = 0; i < Attempts; ++i) {
        synth.clear();
        send();
        const quint64 until = currentTimeNs() + 1000000000ull;
        while (currentTimeNs() < until) {
            for (const QString &line : synth.take()) {
                if (line == expected || line.startsWith(expected + QStringLiteral(" @")))
                    return true;
            }
        }
    }
    return false;
}

// What jack_lsp with those arguments prints. Started with posix_spawn, not
// QProcess: a fork leaves every page of this process copy-on-write, and the
// first write to each afterwards faults, so a close timed just after a fork
// measured the faults (a few milliseconds on a busy machine) rather than
// the close. posix_spawn shares the address space until jack_lsp starts.
inline QByteArray jackLsp(const QStringList &arguments = {})
{
    std::vector<QByteArray> owned{QByteArrayLiteral("jack_lsp")};
    for (const QString &argument : arguments)
        owned.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, "jack_lsp", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray printed;
    // A server that does not answer holds jack_lsp up: it is given ten
    // seconds, as the test's other waits for the server are.
    const QDeadlineTimer deadline(10000);
    bool ended = !started;
    while (!ended && !deadline.hasExpired()) {
        pollfd readable{out[0], POLLIN, 0};
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        char chunk[4096];
        const ssize_t got = ready > 0 ? read(out[0], chunk, sizeof chunk) : -1;
        if (got > 0)
            printed.append(chunk, int(got));
        ended = got == 0;
    }
    close(out[0]);
    if (started) {
        if (!ended)
            kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return printed;
}

// The ports in use of the port layer's client, by the server's own
// listing: those whose names start with `prefix` ("to ", "from "), or with
// either when none is given (not the spares).
inline QStringList ownJackPorts(const QString &prefix = QString())
{
    const auto client = JackMidiClient::open();
    if (!client)
        return {};
    QStringList ports;
    const QString own = client->name() + QLatin1Char(':');
    const QStringList prefixes =
        prefix.isEmpty() ? QStringList{QStringLiteral("to "), QStringLiteral("from ")} : QStringList{prefix};
    for (const QByteArray &line : jackLsp().split('\n')) {
        const QString port = QString::fromUtf8(line.trimmed());
        for (const QString &p : prefixes) {
            if (port.startsWith(own + p))
                ports << port;
        }
    }
    return ports;
}

#endif
