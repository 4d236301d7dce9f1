// A JACK server that stops answering while ports open and close: every call
// gives up within its bound, and once the server answers again nothing has
// leaked or crashed and ports open as before. The test stops a server of
// its own (SIGSTOP), so the shared test server is left alone.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiPortNames.h"
#include "midi/Platform.h"
#include "midi/SystemMidiBackend.h"

#include "midi/JackTestSupport.h"
#include "MidiTestSupport.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <jack/jack.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <thread>

namespace {

// What an open, a close or the wait for closes may take while the server
// does not answer.
constexpr quint64 BoundNs = MidiAnswerNs + 2000000000ull;
// Without the bound the calls would wait until the server answers: the
// server is resumed after this long in any case (the calls, then the wait
// for closes), so that they fail instead of hanging.
constexpr auto ResumeAnyway = std::chrono::milliseconds((2 * BoundNs + 2000000000ull) / 1000000u);

QBitArray channelOne()
{
    QBitArray bits(16);
    bits.setBit(0);
    return bits;
}

QString seconds(quint64 ns)
{
    return QString::number(double(ns) / 1e9, 'f', 2) + QStringLiteral(" s");
}

struct CountingSink : MidiInputSink
{
    std::atomic<int> calls{0};
    void driverMessage(double, const unsigned char *, std::size_t) override { ++calls; }
};

// Sends until the sink has been called once more; false when it never is.
bool reaches(VirtualSource &source, const CountingSink &sink)
{
    const int before = sink.calls.load();
    for (int i = 0; i < Attempts; ++i) {
        source.send({0x90, 60, 1});
        if (QTest::qWaitFor([&] { return sink.calls.load() > before; }, 200))
            return true;
    }
    return false;
}

// Ports of the port layer's client on the server, either way.
int ownPortsListed()
{
    return ownJackPorts().size();
}

// The server this test stops. JACK's registry of servers, shared by the
// whole machine, holds 8, and a server that was killed leaves its entry
// behind until a server of the same name starts: so the name is the same on
// every run of this build, one that another run's server holds now is
// passed over for the next of a few, and a server that a killed run left
// running (perhaps stopped) is ended first. Its output goes to a file, which
// says why when it does not start.
class StallServer
{
public:
    StallServer()
        : m_dir(QCoreApplication::applicationDirPath())
        , m_prefix(QStringLiteral("vorma-stall-%1-").arg(qHash(m_dir)))
    {
    }

    // Sets JACK_DEFAULT_SERVER to the server's name; false, with jackd's
    // output in *why, when none answers.
    bool start(const QString &jackd, QString *why)
    {
        endLeftOver();
        for (int slot = 1; slot <= 4; ++slot) {
            const QString name = m_prefix + QString::number(slot);
            qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
            QFile::remove(logPath());
            process.setStandardOutputFile(logPath());
            process.setStandardErrorFile(logPath(), QIODevice::Append);
            process.start(jackd, {QStringLiteral("-n"), name, QStringLiteral("-S"), QStringLiteral("--no-realtime"),
                                  QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                  QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("64")});
            if (!process.waitForStarted(5000)) {
                *why = process.errorString();
                return false;
            }
            writePid(process.processId());
            // Only this server answers to the name once it has registered it.
            if (QTest::qWaitFor(
                    [&] {
                        return process.state() == QProcess::NotRunning
                               || (log().contains("JACK server starting") && serverAnswers());
                    },
                    10000)
                && process.state() == QProcess::Running)
                return true;
            stop();
            if (!log().contains("server already active"))
                break;
        }
        *why = QString::fromLocal8Bit(log());
        return false;
    }

    // A client of the test's own, opened and closed again: the port
    // layer's client is opened once the server is known to answer.
    static bool serverAnswers()
    {
        const auto lock = jackClientLock();
        jack_client_t *client = jack_client_open("vorma-stall-probe", JackNoStartServer, nullptr);
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }

    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        QFile::remove(pidPath());
    }

    QProcess process;

private:
    QString logPath() const { return m_dir + QStringLiteral("/jackd-stall.log"); }
    QString pidPath() const { return m_dir + QStringLiteral("/jackd-stall.pid"); }
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writePid(qint64 pid) const
    {
        QFile file(pidPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(pid));
    }

    // A server of ours that a killed run left running, named by its pid
    // file, is killed (a stopped one ignores anything less).
    void endLeftOver() const
    {
        QFile file(pidPath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray pid = file.readAll().trimmed();
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
        if (pid.isEmpty() || !cmdline.open(QIODevice::ReadOnly)
            || !cmdline.readAll().contains(m_prefix.toUtf8()))
            return;
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
        if (!QTest::qWaitFor([&] { return !cmdline.exists(); }, 5000))
            qWarning("A server a killed run left has not gone yet: its name is passed over.");
    }

    const QString m_dir;
    const QString m_prefix;
};

} // namespace

class TestMidiJackStall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void callsGiveUpOnAServerThatDoesNotAnswer();
    void aClosedInputsSinkIsNeverCalledAgain();
    void aStallPlaysNoBurstAndLeavesNothingSounding();
    void aPortClosedWhileTheServerHangsEndsItsNotes();
    void aServerStartedAgainGetsEveryPortBackUnderItsName();
    void aHungServerCostsOneDeadlineInAll();

private:
    void resume();

    StallServer m_server;
    std::shared_ptr<SystemMidiBackend> m_backend;
};

void TestMidiJackStall::initTestCase()
{
    VORMA_SKIP_UNDER_TSAN();
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    if (jackd.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("No jackd to start a server with (jackd2).");
        QSKIP("No jackd to start a server with.");
    }
    // Every client of this process, the port layer's and the test's, finds
    // the server by the name it sets.
    qputenv("JACK_NO_START_SERVER", "1");
    QString why;
    QVERIFY2(m_server.start(jackd, &why), qPrintable(QStringLiteral("jackd did not start:\n") + why));
    m_backend = std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack);
    QCOMPARE(m_backend->api(), MidiDriverApi::Jack);
    MidiBackend::setCurrent(m_backend);
}

void TestMidiJackStall::cleanupTestCase()
{
    MidiBackend::setCurrent(nullptr);
    if (m_server.process.state() == QProcess::NotRunning)
        return;
    resume();
    MidiBackend::finishClosing();
    m_backend.reset();
    m_server.stop();
}

void TestMidiJackStall::resume()
{
    ::kill(pid_t(m_server.process.processId()), SIGCONT);
}

// While the server is stopped an output opens and an input opens, each on
// a thread of its own, and an input closes: each gives up within its
// bound (the close at once: the port's removal waits on the client's own
// thread), and so does the close the program makes before it exits, which
// leaves the client as it is. What the calls had half made is undone once
// the server answers again, and ports then open and carry bytes as
// before. A server stopped for seconds may have dropped our client
// meanwhile: the choice then starts again with a new one.
void TestMidiJackStall::callsGiveUpOnAServerThatDoesNotAnswer()
{
    VirtualSink sink("StallSink");
    VirtualSource source("StallSource");
    VirtualSource otherSource("StallOtherSource");
    MidiInput closing;
    QVERIFY(closing.open(source.name));
    QCOMPARE(ownPortsListed(), 1);

    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    QVERIFY(::kill(pid_t(m_server.process.processId()), SIGSTOP) == 0);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        done.wait_for(lock, ResumeAnyway, [&] { return finished; });
        resume();
    });

    const quint64 start = currentTimeNs();
    std::atomic<quint64> closeNs{0}, inputOpenNs{0};
    std::atomic<bool> closed{false}, inputOpened{true};
    std::thread closer([&] {
        closed = closing.close();
        closeNs = currentTimeNs() - start;
    });
    std::thread inputOpener([&] {
        MidiInput input;
        inputOpened = input.open(otherSource.name);
        inputOpenNs = currentTimeNs() - start;
    });
    MidiOutput output;
    const bool outputOpened = output.open(sink.name);
    const quint64 outputOpenNs = currentTimeNs() - start;
    closer.join();
    inputOpener.join();
    const quint64 finishStart = currentTimeNs();
    const bool finishedClosing = MidiBackend::finishClosing();
    const quint64 finishNs = currentTimeNs() - finishStart;
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    done.notify_all();
    watchdog.join();

    QVERIFY2(outputOpenNs < BoundNs,
             qPrintable(QStringLiteral("an output open took ") + seconds(outputOpenNs)));
    QVERIFY2(inputOpenNs < BoundNs, qPrintable(QStringLiteral("an input open took ") + seconds(inputOpenNs)));
    QVERIFY2(closeNs < BoundNs, qPrintable(QStringLiteral("an input close took ") + seconds(closeNs)));
    QVERIFY2(finishNs < 1000000000ull, qPrintable(QStringLiteral("the close at exit took ") + seconds(finishNs)));
    QVERIFY(!outputOpened);
    QVERIFY(!inputOpened);
    QVERIFY(closed);
    QVERIFY(!closing.isOpen());
    QVERIFY(!finishedClosing);

    // What the calls left behind is undone once the server answers.
    QTRY_COMPARE_WITH_TIMEOUT(ownPortsListed(), 0, 10000);

    VirtualSink sinkAfter("StallSinkAfter");
    VirtualSource sourceAfter("StallSourceAfter");
    output.setChannels(channelOne());
    QVERIFY(QTest::qWaitFor([&] { return output.open(sinkAfter.name); }, 10000));
    QVERIFY(sinkReceives(
        sinkAfter, [&] { QVERIFY(output.sendMessages({noteOnMessage(0, 60, 100)})); }, {"90 3c 64"}));
    MidiInput input;
    QVERIFY(QTest::qWaitFor([&] { return input.open(sourceAfter.name); }, 10000));
    QVERIFY(output.close());
    QVERIFY(input.close());
}

// Two inputs read one source; one closes while messages flow: the closed
// one's sink, which its owner may free once close() has returned, is not
// called again, while the other still hears every message.
void TestMidiJackStall::aClosedInputsSinkIsNeverCalledAgain()
{
    VirtualSource source("CutOffSource");
    const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
    const QString clientName = ownMidiClientName(MidiDirection::Input);
    CountingSink closedSink, openSink;
    auto closed = backend->openInput(source.name, clientName, MidiIgnoreDefault, &closedSink);
    auto open = backend->openInput(source.name, clientName, MidiIgnoreDefault, &openSink);
    QVERIFY(closed && open);
    QVERIFY(reaches(source, closedSink));

    std::atomic<bool> stop{false};
    std::thread flow([&] {
        while (!stop.load()) {
            source.send({0x90, 60, 1});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(closed->close());
    const int atClose = closedSink.calls.load();
    const bool stillFlowing = reaches(source, openSink) && reaches(source, openSink);
    stop = true;
    flow.join();
    QVERIFY(stillFlowing);
    QCOMPARE(closedSink.calls.load(), atClose);
    QVERIFY(open->close());
}

// For each key, the note-ons less the note-offs among the lines a sink
// noted: what is left sounding.
QMap<QString, int> sounding(const QStringList &lines)
{
    QMap<QString, int> keys;
    for (const QString &line : lines) {
        const QStringList bytes = line.split(QLatin1Char(' '));
        if (bytes.size() < 3)
            continue;
        const bool on = bytes[0] == QLatin1String("90") && bytes[2] != QLatin1String("00");
        const bool off = bytes[0] == QLatin1String("80") || (bytes[0] == QLatin1String("90") && !on);
        if (on || off)
            keys[bytes[1]] += on ? 1 : -1;
    }
    for (auto it = keys.begin(); it != keys.end();)
        it = it.value() == 0 ? keys.erase(it) : std::next(it);
    return keys;
}

int noteOns(const QStringList &lines)
{
    return int(std::count_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QLatin1String("90 ")) && !line.mid(6, 2).startsWith(QLatin1String("00"));
    }));
}

// Notes fall due every 10 ms while the server is stopped for two seconds:
// once it goes on, those that fell due long before are dropped with their
// note-offs, rather than played together, and nothing is left sounding.
void TestMidiJackStall::aStallPlaysNoBurstAndLeavesNothingSounding()
{
    VirtualSink synth("BurstSynth");
    MidiOutput output;
    output.setChannels(channelOne());
    QVERIFY(output.open(synth.name));
    QVERIFY(sinkHears(synth, [&] { output.sendMessages({noteOnMessage(0, 1, 100), noteOffMessage(0, 1, 0)}); },
                      "90 01 64"));
    synth.clear();
    QVERIFY(::kill(pid_t(m_server.process.processId()), SIGSTOP) == 0);
    const quint64 stopped = currentTimeNs();
    int sent = 0;
    for (quint64 now = stopped; now < stopped + 2000000000ull; now = currentTimeNs()) {
        const quint8 key = quint8(20 + sent % 80);
        output.sendMessages({noteOnMessage(0, key, 100)}, now);
        output.sendMessages({noteOffMessage(0, key, 0)}, now + 5000000ull);
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    resume();
    // Under the stale bound (50 ms), a few notes at most.
    QTest::qWait(1000);
    const QStringList heard = synth.take();
    QVERIFY2(noteOns(heard) <= 8, qPrintable(QStringLiteral("%1 of %2 notes due during the stall played after it: %3")
                                                 .arg(noteOns(heard))
                                                 .arg(sent)
                                                 .arg(heard.join(QLatin1String(", ")))));
    QVERIFY2(sounding(heard).isEmpty(), qPrintable(heard.join(QLatin1String(", "))));
    // It plays on as before.
    QVERIFY(sinkHears(synth, [&] { output.sendMessages({noteOnMessage(0, 2, 100), noteOffMessage(0, 2, 0)}); },
                      "90 02 64"));
    QVERIFY(output.close());
}

// A port closed while the server hangs keeps its last messages until the
// server goes on: the note's note-off arrives, once, and the port is named
// a spare after.
void TestMidiJackStall::aPortClosedWhileTheServerHangsEndsItsNotes()
{
    VirtualSink synth("HangSynth");
    MidiOutput output;
    output.setChannels(channelOne());
    QVERIFY(output.open(synth.name));
    QVERIFY(sinkHears(synth, [&] { output.sendMessages({noteOnMessage(0, 64, 100)}); }, "90 40 64"));
    QTest::qWait(100);
    synth.clear();
    QVERIFY(::kill(pid_t(m_server.process.processId()), SIGSTOP) == 0);
    QVERIFY(output.close()); // the held note's note-off goes first
    QTest::qWait(500);       // longer than any wait of ours for the server's cycles
    resume();
    QTest::qWait(1000);
    const QStringList heard = synth.take();
    QCOMPARE(heard.count(QStringLiteral("90 40 00")) + heard.count(QStringLiteral("80 40 00")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ownPortsListed(), 0, 10000);
}

// The server is killed and started again under its name while an output
// and an input are open: their users keep them, sends do not fail
// meanwhile, and once the server and the programs behind the ports are
// back, the same port names are registered again and linked, and both are
// heard with no call of their users'.
void TestMidiJackStall::aServerStartedAgainGetsEveryPortBackUnderItsName()
{
    const QString synthClient = deviceClient("RestartSynth");
    MidiOutput output;
    output.setChannels(channelOne());
    const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
    CountingSink heard;
    std::unique_ptr<MidiInputDevice> input;
    QStringList before;
    {
        auto synth = std::make_unique<VirtualSink>(synthClient);
        VirtualSource source("RestartSource");
        QVERIFY(output.open(synth->name));
        input = backend->openInput(source.name, ownMidiClientName(MidiDirection::Input), MidiIgnoreDefault, &heard);
        QVERIFY(input);
        QVERIFY(reaches(source, heard));
        before = ownJackPorts();
        QCOMPARE(before.size(), 2);
        m_server.stop();
        synth.reset();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!JackMidiClient::open(), 10000);
    // The server's going is not the port's failure: its user keeps it.
    QVERIFY(output.sendMessages({noteOnMessage(0, 61, 100), noteOffMessage(0, 61, 0)}));
    QVERIFY(output.isOpen());

    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    QString why;
    QVERIFY2(m_server.start(jackd, &why), qPrintable(QStringLiteral("jackd did not start again:\n") + why));
    VirtualSink synth(synthClient);
    VirtualSource source("RestartSource");
    QVERIFY(synth.readyNs != 0);
    before.sort();
    QTRY_COMPARE_WITH_TIMEOUT([] { QStringList ports = ownJackPorts(); ports.sort(); return ports; }(), before, 10000);
    const quint64 portsBack = currentTimeNs();
    QVERIFY(QTest::qWaitFor([&] { return output.sendMessages({noteOnMessage(0, 62, 100)}) && synth.waitFor(1, 50); },
                            5000));
    qInfo("heard again %.0f ms after our ports were back", double(currentTimeNs() - portsBack) / 1e6);
    QVERIFY(sinkHears(synth, [&] { output.sendMessages({noteOnMessage(0, 63, 100)}); }, "90 3f 64"));
    QVERIFY(reaches(source, heard));
    QVERIFY(output.close());
    QVERIFY(input->close());
    QTRY_COMPARE_WITH_TIMEOUT(ownJackPorts(), QStringList(), 10000);
}

// A server that hangs before our client opens: the first open gives up
// within its deadline, and every open asked while that one is late gives
// up at once.
void TestMidiJackStall::aHungServerCostsOneDeadlineInAll()
{
    m_server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!JackMidiClient::open(), 10000);
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    QString why;
    QVERIFY2(m_server.start(jackd, &why), qPrintable(QStringLiteral("jackd did not start again:\n") + why));
    QVERIFY(::kill(pid_t(m_server.process.processId()), SIGSTOP) == 0);
    const quint64 start = currentTimeNs();
    const bool first = bool(JackMidiClient::open());
    const quint64 firstNs = currentTimeNs() - start;
    const bool second = bool(JackMidiClient::open()) || !m_backend->portNames(MidiDirection::Output).isEmpty();
    const quint64 bothNs = currentTimeNs() - start;
    resume();
    QVERIFY(!first && !second);
    QVERIFY2(firstNs < BoundNs, qPrintable(QStringLiteral("the first open took ") + seconds(firstNs)));
    QVERIFY2(bothNs - firstNs < 1000000000ull,
             qPrintable(QStringLiteral("the later ones took ") + seconds(bothNs - firstNs)));
    QTRY_VERIFY_WITH_TIMEOUT(JackMidiClient::open(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->api() == MidiDriverApi::Jack, 10000);
}

QTEST_GUILESS_MAIN(TestMidiJackStall)
#include "tst_midijackstall.moc"
