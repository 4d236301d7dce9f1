// The port layer against a real MIDI system: the private JACK server that
// scripts/test starts, with other programs' ports as test devices.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "midi/MidiPortNames.h"
#include "midi/Platform.h"
#include "midi/SystemMidiBackend.h"

#include "midi/JackTestSupport.h"
#include "MidiTestSupport.h"

#include <QtTest>

#include <jack/jack.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>

#include <functional>
#include <mutex>
#include <thread>

namespace {

QBitArray channelOne()
{
    QBitArray bits(16);
    bits.setBit(0);
    return bits;
}

bool inputReceives(VirtualSource &source, std::vector<quint8> bytes, const std::function<bool()> &arrived)
{
    for (int i = 0; i < Attempts; ++i) {
        source.send(bytes);
        if (QTest::qWaitFor(arrived, 500))
            return true;
    }
    return false;
}

// Our ports of a direction on the server.
int ownPortsListed(MidiDirection direction)
{
    return ownJackPorts(direction == MidiDirection::Input ? QStringLiteral("from ") : QStringLiteral("to "))
        .size();
}

int ownInputPortsListed()
{
    return ownPortsListed(MidiDirection::Input);
}

// The dummy server of a busy machine now and then stops answering for
// seconds while another program's client activates; an open that waits
// longer than MidiAnswerNs gives up and says so, as designed, and the user
// tries again. So does a test, a few times, and says how often it had to.
constexpr int OpenTries = 3;

template <class Open, class Count>
auto openTrying(const Open &open, Count &turnedAway)
{
    auto opened = open();
    for (int i = 1; !opened && i < OpenTries; ++i) {
        ++turnedAway;
        opened = open();
    }
    return opened;
}

// Our output port that is linked to the port of that name now, by the
// server's own listing.
QString ownOutputLinkedTo(const QString &port)
{
    const QString own = JackMidiClient::open()->name() + QLatin1Char(':');
    for (const QByteArray &line : jackLsp({QStringLiteral("-c"), port}).split('\n')) {
        const QString linked = QString::fromUtf8(line.trimmed());
        if (line.startsWith(' ') && linked.startsWith(own))
            return linked;
    }
    return QString();
}

} // namespace

class TestMidiJack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void enumeratesAndFindsPortsByName();
    void sentBytesArrive();
    void inputArrivesWithReceiveStamp();
    void ignoredTimingBytesPassTheirDeltasOn_data();
    void ignoredTimingBytesPassTheirDeltasOn();
    void usersShareOnePortAndOneMayLeave();
    void opensTheNamedPortWhileOthersComeAndGo();
    void threadsOpenAndCloseAtOnce();
    void oneClientCarriesEveryPort();
    void closesAtOnceAndTheNameOpensAgain();
    void closingManyPortsNeverHoldsUpTheNextOpen();
    void aSpareTakenAgainKeepsNoLinkMadeByHand();
    void vanishedPortsFailCleanly();
    void synthesizerThatQuitsAndComesBackIsHeardAgain();
    void messagesReachTheWireOnTheFrameTheyFellDue();
};

void TestMidiJack::initTestCase()
{
    VORMA_REQUIRE_JACK_SERVER();
    auto backend = std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack);
    QCOMPARE(backend->api(), MidiDriverApi::Jack);
    QCOMPARE(backend->apiName(), QStringLiteral("jack"));
    MidiBackend::setCurrent(backend);
}

void TestMidiJack::cleanupTestCase()
{
    MidiBackend::setCurrent(nullptr);
    // As the program does at exit: a client left to the server's notice
    // holds up its cycles until it is noticed gone.
    MidiBackend::finishClosing();
}

void TestMidiJack::enumeratesAndFindsPortsByName()
{
    VirtualSink sink("EnumSink");
    VirtualSource source("EnumSource");
    QVERIFY(midiOutputPortNameSet().contains(sink.name));
    QVERIFY(midiInputPortNameSet().contains(source.name));
    QVERIFY(!midiOutputPortNameSet().contains(source.name));

    // Other test programs add and remove ports on the same server, so the
    // index holds only until the next change; one quiet pair of lookups shows
    // that it points at the port found.
    int index = -1;
    bool indexMatches = false;
    for (int i = 0; i < Attempts && !indexMatches; ++i) {
        QVERIFY(findMidiOutputPort(sink.name, &index));
        const QStringList names = midiPortNames(MidiDirection::Output);
        indexMatches = index < names.size() && names.at(index) == sink.name;
    }
    QVERIFY(indexMatches);
    QVERIFY(findMidiInputPort(source.name, &index));
    QVERIFY(!findMidiOutputPort(sink.name + "x", &index));
}

void TestMidiJack::sentBytesArrive()
{
    VirtualSink sink("Sink");
    MidiOutput output;
    output.setChannels(channelOne());
    QVERIFY(output.open(sink.name));
    QCOMPARE(output.portName(), sink.name);
    QVERIFY(sinkReceives(
        sink, [&] { QVERIFY(output.sendMessages({programChangeMessage(0, 4, 1, 2), noteOnMessage(0, 60, 100)})); },
        {"b0 00 01", "b0 20 02", "c0 04", "90 3c 64"}));

    // Closing silences the held note before the port goes.
    QVERIFY(output.close());
    QVERIFY(sinkReceives(
        sink,
        [&] {
            QVERIFY(output.open(sink.name));
            QVERIFY(output.sendMessages({noteOnMessage(0, 62, 100)}));
            QVERIFY(output.close());
        },
        {"90 3e 64", "80 3e 00"}));
}

void TestMidiJack::inputArrivesWithReceiveStamp()
{
    VirtualSource source("Source");
    MidiInput input;
    ReadyReadCounter counter(&input);
    QVERIFY(input.open(source.name));
    // This process's own input port is not offered as an output.
    QVERIFY(ownInputPortsListed() >= 1);
    const QString own = JackMidiClient::open()->name() + QLatin1Char(':');
    for (const QString &name : midiOutputPortNameSet())
        QVERIFY2(!name.startsWith(own), qPrintable(name));

    const quint64 before = currentTimeNs();
    QVERIFY(inputReceives(source, {0x90, 64, 90}, [&] { return counter.count() > 0; }));
    const quint64 after = currentTimeNs();
    const MidiInputMessage message = counter.messages().at(0);
    QCOMPARE(message.bytes, (QVector<quint8>{0x90, 64, 90}));
    QVERIFY(message.receivedNs >= before && message.receivedNs <= after);
}

void TestMidiJack::ignoredTimingBytesPassTheirDeltasOn_data()
{
    QTest::addColumn<QVector<quint8>>("ignored");
    QTest::newRow("clock") << QVector<quint8>{0xF8};
    QTest::newRow("tick") << QVector<quint8>{0xF9};
    QTest::newRow("time code") << QVector<quint8>{0xF1, 0x23};
    QTest::newRow("active sensing") << QVector<quint8>{0xFE};
}

void TestMidiJack::ignoredTimingBytesPassTheirDeltasOn()
{
    // A clock the input ignores still took time: the next message's delta
    // counts from the last message passed on, so the deltas add up to the
    // driver's own time (tempo following sums them).
    QFETCH(QVector<quint8>, ignored);
    VirtualSource source("Source");
    MidiInput input;
    ReadyReadCounter counter(&input);
    QVERIFY(input.open(source.name));
    QVERIFY(input.ignoreFlags() & MidiIgnoreTiming);
    QVERIFY(inputReceives(source, {0x90, 64, 90}, [&] { return counter.count() > 0; }));

    constexpr int Clocks = 5;
    constexpr auto Spacing = std::chrono::milliseconds(20);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const quint8 velocity = quint8(1 + attempt);
        // Judged only when the note follows what was passed on before the
        // clocks: a send repeated above that arrived late, among the clocks,
        // starts the note's delta afresh.
        const int before = counter.messages().size();
        for (int k = 0; k < Clocks; ++k) {
            std::this_thread::sleep_for(Spacing);
            source.send(std::vector<quint8>(ignored.begin(), ignored.end()));
        }
        std::this_thread::sleep_for(Spacing);
        source.send({0x90, 65, velocity});
        const QVector<quint8> expected{0x90, 65, velocity};
        auto arrived = [&] {
            const QVector<MidiInputMessage> messages = counter.messages();
            return std::any_of(messages.begin(), messages.end(),
                               [&](const MidiInputMessage &m) { return m.bytes == expected; });
        };
        if (!QTest::qWaitFor(arrived, 500))
            continue;
        const QVector<MidiInputMessage> messages = counter.messages();
        for (const MidiInputMessage &m : messages)
            QVERIFY2(m.bytes.isEmpty() || m.bytes[0] != ignored[0], "an ignored message was passed on");
        if (messages.size() <= before || messages[before].bytes != expected)
            continue;
        QVERIFY2(messages[before].deltaTime >= 0.1, qPrintable(QString::number(messages[before].deltaTime)));
        return;
    }
    QFAIL("no note after the clocks arrived right after what came before them");
}

void TestMidiJack::usersShareOnePortAndOneMayLeave()
{
    VirtualSource source("SharedSource");
    VirtualSink sink("SharedSink");
    const int ownBefore = ownInputPortsListed();
    {
        MidiInput a, b;
        ReadyReadCounter ca(&a), cb(&b);
        QVERIFY(a.open(source.name));
        QVERIFY(b.open(source.name));
        QCOMPARE(ownInputPortsListed(), ownBefore + 1); // one port for both
        QVERIFY(inputReceives(source, {0xB0, 1, 2}, [&] { return ca.count() > 0 && cb.count() > 0; }));
        QVERIFY(a.close());
        const int left = ca.count();
        const int stayed = cb.count();
        QVERIFY(inputReceives(source, {0xB0, 1, 3}, [&] { return cb.count() > stayed; }));
        QCOMPARE(ca.count(), left);
    }
    QTRY_COMPARE(ownInputPortsListed(), ownBefore);

    MidiOutput x, y;
    x.setChannels(channelOne());
    y.setChannels(channelOne());
    QVERIFY(x.open(sink.name));
    QVERIFY(y.open(sink.name));
    QVERIFY(x.close());
    QVERIFY(sinkReceives(sink, [&] { QVERIFY(y.sendMessages({controlChangeMessage(0, 7, 100)})); },
                         {"b0 07 64"}));
}

// Ports are opened by their place in a list that other programs change at
// any time: ports listed before ours come and go, one at a time, in another
// program while ours is opened again and again, and every open must reach
// our port (a server that does not answer aside).
void TestMidiJack::opensTheNamedPortWhileOthersComeAndGo()
{
    QProcess churn;
    churn.start(QStringLiteral(VORMA_PORT_CHURN), {deviceClient("Churn"), QStringLiteral("3")});
    QVERIFY2(churn.waitForReadyRead(10000), qPrintable(churn.readAllStandardError()));
    QCOMPARE(churn.readLine().trimmed(), QByteArray("ready"));
    VirtualSink target("Target");
    int reached = 0;
    int opened = 0;
    int turnedAway = 0;
    for (int i = 0; i < 40; ++i) {
        MidiOutput output;
        output.setChannels(channelOne());
        if (!openTrying([&] { return output.open(target.name); }, turnedAway))
            continue;
        ++opened;
        if (sinkReceives(target, [&] { output.sendMessages({noteOnMessage(0, 60, 100)}); }, {"90 3c 64"}))
            ++reached;
        else
            break;
    }
    churn.closeWriteChannel();
    QVERIFY(churn.waitForFinished(10000));
    QCOMPARE(churn.exitStatus(), QProcess::NormalExit);
    QVERIFY2(churn.exitCode() == 0, churn.readAllStandardError().constData());
    if (turnedAway > 0)
        qInfo("%d opens turned away by a server that did not answer, and tried again", turnedAway);
    QVERIFY2(opened == 40 && reached == opened,
             qPrintable(QStringLiteral("%1 of %2 opens reached the port").arg(reached).arg(opened)));
}

// The program opens and closes ports on several threads (the user
// interface, the MIDI input relay, output threads after a failed send).
// Below the sharing of ports by name, which lets one open of a direction
// run at a time, threads register and remove real ports on the one client
// at once: every open must succeed (a server that does not answer aside),
// and nothing may hang.
void TestMidiJack::threadsOpenAndCloseAtOnce()
{
    constexpr int Threads = 4;
    constexpr quint64 RunNs = 2000000000ull;
    std::vector<std::unique_ptr<VirtualSink>> sinks;
    std::vector<std::unique_ptr<VirtualSource>> sources;
    for (int t = 0; t < Threads; ++t) {
        const QByteArray role = "Threads" + QByteArray::number(t);
        sinks.push_back(std::make_unique<VirtualSink>((role + "Out").constData()));
        sources.push_back(std::make_unique<VirtualSource>((role + "In").constData()));
    }
    const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
    struct : MidiInputSink
    {
        void driverMessage(double, const unsigned char *, std::size_t) override {}
    } sink;
    std::atomic<int> rounds{0};
    std::atomic<int> failed{0};
    std::atomic<int> turnedAway{0};
    std::vector<std::thread> threads;
    const quint64 end = currentTimeNs() + RunNs;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const QString outClient = ownMidiClientName(MidiDirection::Output);
            const QString inClient = ownMidiClientName(MidiDirection::Input);
            while (currentTimeNs() < end) {
                const auto output =
                    openTrying([&] { return backend->openOutput(sinks[t]->name, outClient); }, turnedAway);
                const auto input = openTrying(
                    [&] { return backend->openInput(sources[t]->name, inClient, MidiIgnoreDefault, &sink); },
                    turnedAway);
                failed += (output ? 0 : 1) + (input ? 0 : 1);
                ++rounds;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    if (turnedAway.load() > 0)
        qInfo("%d opens turned away by a server that did not answer, and tried again", turnedAway.load());
    QCOMPARE(failed.load(), 0);
    QVERIFY(rounds.load() >= Threads);
}

// Under JACK the program is one client, whatever it opens: every port of
// ours is a port of it, each named after the port it links to, and it
// stays while ports come and go.
void TestMidiJack::oneClientCarriesEveryPort()
{
    constexpr int Outputs = 8;
    const QString name = JackMidiClient::open()->name();
    std::vector<std::unique_ptr<VirtualSink>> sinks;
    for (int i = 0; i < Outputs; ++i)
        sinks.push_back(std::make_unique<VirtualSink>(QByteArray("One" + QByteArray::number(i)).constData()));
    VirtualSource source("OneSource");
    const QStringList before = ownJackPorts();
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        for (const auto &sink : sinks) {
            outputs.push_back(std::make_unique<MidiOutput>());
            QVERIFY(outputs.back()->open(sink->name));
        }
        MidiInput input;
        QVERIFY(input.open(source.name));
        const QStringList ports = ownJackPorts();
        QCOMPARE(ports.size(), before.size() + Outputs + 1);
        QString sinkPort = sinks[0]->name;
        sinkPort.replace(sinkPort.indexOf(QLatin1Char(':')), 1, QLatin1Char('/'));
        QVERIFY2(ports.contains(name + QStringLiteral(":to ") + sinkPort), qPrintable(ports.join(", ")));
        QVERIFY(JackMidiClient::open()->name() == name);
    }
    QTRY_COMPARE(ownJackPorts(), before);
    QCOMPARE(JackMidiClient::open()->name(), name);
}

// Closing an output does not wait for the server (a window closing many
// ports would wait for each), the name opens again at once, and the new
// port plays; the old one goes a moment later.
void TestMidiJack::closesAtOnceAndTheNameOpensAgain()
{
    VirtualSink target("ReopenSink");
    MidiOutput output;
    output.setChannels(channelOne());
    QTRY_COMPARE(ownPortsListed(MidiDirection::Output), 0);
    QVERIFY(output.open(target.name));
    QCOMPARE(ownPortsListed(MidiDirection::Output), 1);
    const quint64 start = currentTimeNs();
    const bool closed = output.close();
    const quint64 closeNs = currentTimeNs() - start;
    QVERIFY(closed);
    QVERIFY2(closeNs < 150000000ull, qPrintable(QStringLiteral("close took %1 ms").arg(closeNs / 1e6)));
    QVERIFY(output.open(target.name));
    QTRY_COMPARE(ownPortsListed(MidiDirection::Output), 1);
    QVERIFY(sinkReceives(target, [&] { output.sendMessages({noteOnMessage(0, 60, 100)}); }, {"90 3c 64"}));
    QVERIFY(output.close());
    QTRY_COMPARE(ownPortsListed(MidiDirection::Output), 0);
}

// Ports closed in any number, up to the client's table of ports, are let
// go without holding up the next open, which takes no longer than one open
// did before them; and every port of the table serves again after.
void TestMidiJack::closingManyPortsNeverHoldsUpTheNextOpen()
{
    // Two rounds: more than the table holds, so the second takes spares.
    constexpr int Ports = 300;
    VirtualSink target("ManySink");
    const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
    const QString client = ownMidiClientName(MidiDirection::Output);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<MidiOutputDevice>> devices;
        // One open alone, in the same conditions: the median of these.
        std::vector<quint64> openNs;
        for (int i = 0; i < Ports; ++i) {
            const quint64 start = currentTimeNs();
            devices.push_back(backend->openOutput(target.name, client));
            openNs.push_back(currentTimeNs() - start);
            QVERIFY2(devices.back(), qPrintable(QStringLiteral("round %1: open %2 failed").arg(round).arg(i)));
        }
        std::nth_element(openNs.begin(), openNs.begin() + Ports / 2, openNs.end());
        const quint64 oneOpenNs = openNs[Ports / 2];
        for (auto &device : devices)
            QVERIFY(device->close());
        devices.clear();
        const quint64 start = currentTimeNs();
        auto next = backend->openOutput(target.name, client);
        const quint64 nextNs = currentTimeNs() - start;
        QVERIFY(next);
        // Well above one open and what a removal in progress adds to it,
        // well below a removal for each port closed.
        QVERIFY2(nextNs < 4 * oneOpenNs + 100000000ull,
                 qPrintable(QStringLiteral("the open after %1 closes took %2 ms, one alone %3 ms")
                                .arg(Ports)
                                .arg(double(nextNs) / 1e6)
                                .arg(double(oneOpenNs) / 1e6)));
        qInfo("round %d: the open after %d closes took %.1f ms, one alone %.1f ms", round, Ports,
              double(nextNs) / 1e6, double(oneOpenNs) / 1e6);
        QVERIFY(next->close());
        QTRY_COMPARE_WITH_TIMEOUT(ownPortsListed(MidiDirection::Output), 0, 20000);
    }
}

// A link a patchbay made to a spare port goes with it when the port is
// taken again: the next user's notes reach only the port it chose.
void TestMidiJack::aSpareTakenAgainKeepsNoLinkMadeByHand()
{
    VirtualSink chosen("ChosenSink");
    VirtualSink stray("StraySink");
    MidiOutput output;
    output.setChannels(channelOne());
    QVERIFY(output.open(chosen.name));
    QVERIFY(output.close());
    QTRY_COMPARE(ownPortsListed(MidiDirection::Output), 0);
    const QString own = JackMidiClient::open()->name() + QLatin1Char(':');
    QStringList spares;
    for (const QByteArray &line : jackLsp().split('\n')) {
        if (line.startsWith(own.toUtf8() + "spare "))
            spares << QString::fromUtf8(line.trimmed());
    }
    QVERIFY(!spares.isEmpty());
    int linked = 0;
    for (const QString &spare : spares) {
        // Only the spare outputs link to a synthesizer.
        QProcess connect;
        connect.start(QStringLiteral("jack_connect"), {spare, stray.name});
        linked += connect.waitForFinished(10000) && connect.exitCode() == 0;
    }
    QVERIFY(linked > 0);
    QVERIFY(output.open(chosen.name));
    QVERIFY(sinkHears(chosen, [&] { output.sendMessages({noteOnMessage(0, 60, 100)}); }, "90 3c 64"));
    QTest::qWait(100);
    QVERIFY2(stray.received().isEmpty(), qPrintable(stray.received().join(QLatin1String(", "))));
    QVERIFY(output.close());
}

// A device unplugged while its port is open: nothing throws or crashes,
// closing works, and the name can no longer be opened.
void TestMidiJack::vanishedPortsFailCleanly()
{
    MidiOutput output;
    output.setChannels(channelOne());
    MidiInput input;
    {
        VirtualSink sink("GoneSink");
        VirtualSource source("GoneSource");
        QVERIFY(output.open(sink.name));
        QVERIFY(input.open(source.name));
    }
    const QString sinkName = output.portName();
    QTRY_VERIFY(!midiOutputPortNameSet().contains(sinkName));
    output.sendMessages({noteOnMessage(0, 60, 100)}); // may or may not report
    QVERIFY(output.close());
    QVERIFY(!output.open(sinkName));
    QVERIFY(input.close());
    QVERIFY(!input.open(deviceClient("GoneSource") + ":source"));
}

// A synthesizer quits and starts again under the same name while our
// output stays open on it: JACK drops the link when the port goes, and the
// port layer makes it again when the port comes back, with no call of
// ours. A link taken away by hand is left alone until the port is chosen
// again.
void TestMidiJack::synthesizerThatQuitsAndComesBackIsHeardAgain()
{
    const QString client = deviceClient("Synth");
    auto synth = std::make_unique<VirtualSink>(client);
    QVERIFY(synth->readyNs != 0);
    MidiOutput output;
    output.setChannels(channelOne());
    QVERIFY(output.open(synth->name));
    QVERIFY(sinkHears(*synth, [&] { output.sendMessages({noteOnMessage(0, 60, 100)}); }, "90 3c 64"));

    synth.reset();
    QTRY_VERIFY(!midiOutputPortNameSet().contains(client + ":sink"));
    synth = std::make_unique<VirtualSink>(client);
    QVERIFY(synth->readyNs != 0);
    // Each note says when it was sent: the first one heard dates the link.
    std::vector<quint64> sentNs;
    QString heard;
    while (heard.isEmpty() && sentNs.size() < 2000) {
        const int n = int(sentNs.size());
        sentNs.push_back(currentTimeNs());
        QVERIFY(output.sendMessages({noteOnMessage(0, n / 100, 1 + n % 100)}));
        for (const QString &message : synth->take()) {
            if (heard.isEmpty() && message.startsWith(QLatin1String("90 ")))
                heard = message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QVERIFY2(!heard.isEmpty(), "nothing sent in 2000 tries reached the synthesizer that came back");
    const QStringList bytes = heard.split(' ');
    const int n = bytes[1].toInt(nullptr, 16) * 100 + bytes[2].toInt(nullptr, 16) - 1;
    QVERIFY(n >= 0 && n < int(sentNs.size()));
    const double linkedAfterMs = (qint64(sentNs[std::size_t(n)]) - qint64(synth->readyNs)) / 1e6;
    qInfo("heard again %.1f ms after the synthesizer's port came back", linkedAfterMs);
    QVERIFY2(linkedAfterMs < 1000, qPrintable(QString::number(linkedAfterMs)));

    // Taken away by hand: another program's port coming does not bring it
    // back, and a user joining the port links it again.
    const QString own = ownOutputLinkedTo(synth->name);
    QVERIFY(!own.isEmpty());
    QCOMPARE(QProcess::execute(QStringLiteral("jack_disconnect"), {own, synth->name}), 0);
    {
        VirtualSink other("SynthNeighbour");
        QTest::qWait(200);
    }
    synth->take();
    QVERIFY(output.sendMessages({noteOnMessage(0, 64, 100)}));
    QTest::qWait(200);
    QVERIFY(synth->take().isEmpty());
    MidiOutput joining;
    QVERIFY(joining.open(synth->name));
    QVERIFY(sinkHears(*synth, [&] { output.sendMessages({noteOnMessage(0, 65, 100)}); }, "90 41 64"));
}

// Each message leaves on the frame of its due time one period later, not
// at the start of the period after it was sent: notes due 5 ms apart reach
// the wire about 240 frames apart (48 kHz, as scripts/test runs the
// server), where a port that snaps them to the 64-frame period puts them a
// multiple of 64 apart. About, not exactly: the dummy server of a busy
// machine falls behind and catches up, so its frames do not keep time with
// the clock the notes are due by (then some land on a period's first
// frame). Only notes sent within half a period of their due time are
// judged (one sent later may miss the cycle that places it), and written
// within two periods of it: a process callback of ours that a busy machine
// held up writes the notes that fell due meanwhile all at once, on the
// cycle's first frames. Of those, only pairs between whose cycles the
// server's frames kept time with the clock to within a period.
void TestMidiJack::messagesReachTheWireOnTheFrameTheyFellDue()
{
    constexpr quint64 SpacingNs = 5000000ull;
    constexpr qint64 SpacingFrames = 240;
    constexpr quint64 OnTimeNs = 666000ull;
    constexpr qint64 PeriodFrames = 64;
    constexpr qint64 PeriodUs = PeriodFrames * 1000 / 48;
    constexpr int Notes = 60;
    VirtualSink synth(deviceClient("Frames"), QStringLiteral("--sink-frames"));
    QVERIFY(synth.readyNs != 0);
    const auto device = MidiBackend::current()->openOutput(synth.name, ownMidiClientName(MidiDirection::Output));
    QVERIFY(device);
    const unsigned char warmUp[3] = {0xB0, 7, 100};
    QVERIFY(sinkHears(synth, [&] { device->send(warmUp, 3, MidiNoDueTime); }, QStringLiteral("b0 07 64")));

    std::vector<bool> onTime;
    const quint64 start = currentTimeNs() + 20000000ull;
    for (int k = 0; k < Notes; ++k) {
        const quint64 due = start + quint64(k) * SpacingNs;
        while (currentTimeNs() + 300000ull < due)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        while (currentTimeNs() < due) {
        }
        const unsigned char note[3] = {0x90, quint8(k), 1};
        onTime.push_back(currentTimeNs() - due < OnTimeNs);
        QVERIFY(device->send(note, 3, due));
    }
    std::vector<qint64> frames(Notes, -1);
    std::vector<qint64> cycleUs(Notes, 0);
    const quint64 until = currentTimeNs() + 2000000000ull;
    int heard = 0;
    while (heard < Notes && currentTimeNs() < until) {
        for (const QString &line : synth.take()) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() != 5 || parts[0] != QLatin1String("90"))
                continue;
            const int k = parts[1].toInt(nullptr, 16);
            if (k >= 0 && k < Notes && frames[std::size_t(k)] < 0) {
                frames[std::size_t(k)] = parts[3].mid(1).toLongLong();
                cycleUs[std::size_t(k)] = parts[4].toLongLong();
                ++heard;
            }
        }
    }
    // The sink dates each cycle by JACK's clock, the notes are due by ours.
    const qint64 jackMinusOursUs = qint64(jack_get_time()) - qint64(currentTimeNs() / 1000u);
    auto judged = [&](int k) {
        const qint64 dueUs = qint64((start + quint64(k) * SpacingNs) / 1000u) + jackMinusOursUs;
        return onTime[std::size_t(k)] && frames[std::size_t(k)] >= 0
               && cycleUs[std::size_t(k)] - dueUs <= 2 * PeriodUs;
    };
    std::vector<qint64> diffs;
    QStringList apart;
    for (int k = 1; k < Notes; ++k) {
        if (!judged(k) || !judged(k - 1))
            continue;
        const qint64 cycleFramesApart = (cycleUs[std::size_t(k)] - cycleUs[std::size_t(k - 1)]) * 48 / 1000;
        const qint64 cycleStart = frames[std::size_t(k)] / PeriodFrames * PeriodFrames;
        const qint64 previousCycleStart = frames[std::size_t(k - 1)] / PeriodFrames * PeriodFrames;
        if (std::abs(cycleStart - previousCycleStart - cycleFramesApart) > PeriodFrames)
            continue;
        diffs.push_back(frames[std::size_t(k)] - frames[std::size_t(k - 1)]);
        apart << QString::number(diffs.back());
    }
    const auto offPeriod =
        std::count_if(diffs.begin(), diffs.end(), [](qint64 d) { return d % PeriodFrames != 0; });
    std::sort(diffs.begin(), diffs.end());
    const qint64 median = diffs.empty() ? 0 : diffs[diffs.size() / 2];
    qInfo("%d pairs sent and heard on time: median %lld frames apart, %d off the period's grid", int(diffs.size()), median,
          int(offPeriod));
    if (diffs.size() < 5)
        QSKIP(qPrintable(QStringLiteral("only %1 pairs were sent and heard on time: the machine does not keep time")
                             .arg(diffs.size())));
    QVERIFY2(offPeriod * 2 >= qint64(diffs.size()) && std::abs(median - SpacingFrames) <= 48,
             qPrintable(apart.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestMidiJack)
#include "tst_midijack.moc"
