// A JACK server that stops answering while ports open and close: every call
// gives up within its bound, and once the server answers again nothing has
// leaked or crashed and ports open as before. The test stops a server of
// its own (SIGSTOP), so the shared test server is left alone.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiPortNames.h"
#include "midi/Platform.h"
#include "midi/RtMidiBackend.h"

#include "midi/JackTestSupport.h"
#include "MidiTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Ports of this process's port layer on the server, either way.
int ownPortsListed()
{
    int count = 0;
    for (MidiDirection direction : {MidiDirection::Input, MidiDirection::Output}) {
        for (const QString &raw : MidiBackend::current()->portNames(direction))
            count += isOwnMidiPort(raw) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestMidiJackStall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void callsGiveUpOnAServerThatDoesNotAnswer();
    void aClosedInputsSinkIsNotCalledWhileItsClientStillCloses();

private:
    void resume();

    QProcess m_server;
    std::shared_ptr<RtMidiBackend> m_backend;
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
    // Every client of this process, ours and the library's, finds the
    // server by this name.
    const QString name = QStringLiteral("vorma-stall-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(jackd, {QStringLiteral("-n"), name, QStringLiteral("-S"), QStringLiteral("--no-realtime"),
                           QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                           QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("64")});
    QVERIFY(m_server.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(RtMidiBackend::jackServerRuns(), 10000);
    m_backend = std::make_shared<RtMidiBackend>(MidiApiSetting::Jack);
    QCOMPARE(m_backend->api(), MidiDriverApi::Jack);
    MidiBackend::setCurrent(m_backend);
}

void TestMidiJackStall::cleanupTestCase()
{
    MidiBackend::setCurrent(nullptr);
    if (m_server.state() == QProcess::NotRunning)
        return;
    resume();
    MidiBackend::finishClosing();
    m_backend.reset();
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void TestMidiJackStall::resume()
{
    ::kill(pid_t(m_server.processId()), SIGCONT);
}

// While the server is stopped an output opens, an input opens and an input
// closes, each on a thread of its own: each gives up within its bound, and
// so does the wait for closes that the program makes before it exits. What
// they had half made is undone once the server answers again. Ports
// then open and carry bytes as before. A server stopped for seconds may
// have dropped our older clients meanwhile, so the ports used afterwards
// are new ones.
void TestMidiJackStall::callsGiveUpOnAServerThatDoesNotAnswer()
{
    VirtualSink sink("StallSink");
    VirtualSource source("StallSource");
    VirtualSource otherSource("StallOtherSource");
    MidiInput closing;
    QVERIFY(closing.open(source.name));
    MidiBackend::finishClosing();
    QCOMPARE(ownPortsListed(), 1);

    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    QVERIFY(::kill(pid_t(m_server.processId()), SIGSTOP) == 0);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        done.wait_for(lock, ResumeAnyway, [&] { return finished; });
        resume();
    });

    const quint64 start = currentTimeNs();
    std::atomic<quint64> closeNs{0}, inputOpenNs{0};
    std::atomic<bool> closed{true}, inputOpened{true};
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
    // The clients they leave behind cannot close yet either.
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
    QVERIFY2(finishNs < BoundNs, qPrintable(QStringLiteral("the wait for closes took ") + seconds(finishNs)));
    QVERIFY(!outputOpened);
    QVERIFY(!inputOpened);
    QVERIFY(!closed);
    QVERIFY(!closing.isOpen());
    QVERIFY(!finishedClosing);

    // What the calls left behind is undone once the server answers.
    QVERIFY(MidiBackend::finishClosing());
    QTRY_COMPARE(ownPortsListed(), 0);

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
    MidiBackend::finishClosing();
}

// An input whose close is not done in time closes later, on a thread of its
// own, and its driver thread runs until then; but its sink, which the
// caller may free once close() has returned, is not called again. Holding
// the client lock keeps the close from being done while the server runs.
void TestMidiJackStall::aClosedInputsSinkIsNotCalledWhileItsClientStillCloses()
{
    VirtualSource source("CutOffSource");
    const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
    const QString clientName = ownMidiClientName(MidiDirection::Input);
    CountingSink closedSink, openSink;
    auto closed = backend->openInput(source.name, clientName, MidiIgnoreDefault, &closedSink);
    auto open = backend->openInput(source.name, clientName, MidiIgnoreDefault, &openSink);
    QVERIFY(closed && open);
    QVERIFY(reaches(source, closedSink));

    bool closedInTime = true;
    bool stillFlowing = false;
    int callsAfterClose = 0;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(RtMidiBackend::clientMutex());
        closedInTime = closed->close();
        const int before = closedSink.calls.load();
        // The other input shows that messages still flow to clients of ours.
        stillFlowing = reaches(source, openSink) && reaches(source, openSink);
        callsAfterClose = closedSink.calls.load() - before;
    }
    QVERIFY(!closedInTime);
    QVERIFY(stillFlowing);
    QCOMPARE(callsAfterClose, 0);
    QVERIFY(MidiBackend::finishClosing());
    QVERIFY(open->close());
}

QTEST_GUILESS_MAIN(TestMidiJackStall)
#include "tst_midijackstall.moc"
