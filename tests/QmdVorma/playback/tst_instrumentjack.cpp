// A document's instrument playing into a real MIDI port: the private JACK
// server that scripts/test starts, with a virtual port as the synthesizer.
#include "QmdVorma/playback/InstrumentTestSupport.h"
#include "midi/JackTestSupport.h"
#include "midi/MidiPortNames.h"

#include "midi/Platform.h"

#include <QtTest>

#include <memory>
#include <vector>

class TestInstrumentJack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void instrumentBytesArrive();
    void rewindKeepsTheClientUsersLinkTo();
    void closingADocumentLeavesItsWindowFree();
};

namespace {

// The output ports of the port layer's client, by their JACK names.
QStringList ownOutputPorts()
{
    return ownJackPorts(QStringLiteral("to "));
}

} // namespace

void TestInstrumentJack::initTestCase()
{
    VORMA_REQUIRE_JACK_SERVER();
    MidiBackend::setCurrent(std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack));
}

void TestInstrumentJack::cleanupTestCase()
{
    MidiBackend::setCurrent(nullptr);
    // As the program does at exit: a client left to the server's notice
    // holds up its cycles until it is noticed gone.
    MidiBackend::finishClosing();
}

void TestInstrumentJack::init()
{
    // Ports closed by the test before go on the client's thread a moment
    // later: the ports counted here are the test's own.
    QTRY_VERIFY(ownOutputPorts().isEmpty());
}

void TestInstrumentJack::instrumentBytesArrive()
{
    VirtualSink sink("InstrumentSink");
    VormaDocument doc;
    InstrumentEntry entry{sink.name, {0, 9}};
    entry.programChange = true;
    entry.program = 5;
    entry.bankMsb = 1;
    entry.bankLsb = 2;
    const QmdItemId id = addInstrumentEntry(doc, entry);
    doc.attach();
    MidiInstrument *instrument = instrumentThread(doc.controller, id);
    QVERIFY(instrument);
    QCOMPARE(instrument->portName(), sink.name);

    // Play sends the program on both channels, then the queued note
    // follows from the output thread.
    AbstractSync *sync = doc.controller.sync();
    QVERIFY(sinkReceives(
        sink,
        [&] {
            startPlaying(doc.controller, instrument);
            instrument->queueMessage(noteOnMessage(sync->currentTicks(), 60, 100));
        },
        {"b0 00 01", "b0 20 02", "c0 04", "b9 00 01", "b9 20 02", "c9 04", "90 3c 64", "99 3c 64"}));
}

// Users link our ports to others in their patchbay by name: going to the
// start must neither rename nor replace the instrument's port.
void TestInstrumentJack::rewindKeepsTheClientUsersLinkTo()
{
    VirtualSink sink("RewindSink");
    VormaDocument doc;
    const QmdItemId id = addInstrumentEntry(doc, InstrumentEntry{sink.name, {0}});
    doc.attach();
    MidiInstrument *instrument = instrumentThread(doc.controller, id);
    QVERIFY(instrument);
    const QStringList before = ownOutputPorts();
    QCOMPARE(before.size(), 1);

    for (int i = 0; i < 3; ++i)
        instrument->reset();
    QCOMPARE(ownOutputPorts(), before);
    QVERIFY(sinkReceives(sink, [&] { instrument->sendNow(noteOnMessage(0, 60, 100)); }, {"90 3c 64"}));
}

// A document whose instruments play into eight ports is closed: every held
// note is silenced, the closing thread (the window's) is not held up while
// the ports go one after another, and they go soon after. A new document
// opens the same ports at once, while the old ones may still be going, and
// plays through them.
void TestInstrumentJack::closingADocumentLeavesItsWindowFree()
{
    constexpr int Ports = 8;
    // Waiting for the server on the closing thread took 4-20 ms per port;
    // without that a close takes about a millisecond. The best of a few
    // closes is judged, as a loaded machine may hold up any one of them.
    // AddressSanitizer slows the threads that close with it about twofold,
    // and on a loaded machine under it three closes in a row took 31-34 ms:
    // there the best of more closes is judged against a bound a user would
    // not notice, and the normal build's tight bound is the one that tells
    // ports removed on the closing thread apart.
#if defined(__SANITIZE_ADDRESS__)
    constexpr quint64 BlockingBoundNs = 40000000ull;
    constexpr int Closes = 5;
#else
    constexpr quint64 BlockingBoundNs = 15000000ull;
    constexpr int Closes = 3;
#endif
    constexpr quint64 GoneBoundNs = 1000000000ull;
    std::vector<std::unique_ptr<VirtualSink>> sinks;
    for (int i = 0; i < Ports; ++i)
        sinks.push_back(std::make_unique<VirtualSink>(QByteArray("Close" + QByteArray::number(i)).constData()));
    const QStringList others = ownOutputPorts();

    // A document with an instrument on every port, each holding a note.
    auto openDocument = [&] {
        auto doc = std::make_unique<VormaDocument>();
        QList<QmdItemId> ids;
        for (const auto &sink : sinks)
            ids << addInstrumentEntry(*doc, InstrumentEntry{sink->name, {0}});
        doc->attach();
        for (int i = 0; i < Ports; ++i) {
            MidiInstrument *instrument = instrumentThread(doc->controller, ids.at(i));
            if (!instrument
                || !sinkReceives(*sinks[i], [&] { instrument->sendNow(noteOnMessage(0, 60, 100)); },
                                 {"90 3c 64"}))
                return std::unique_ptr<VormaDocument>();
        }
        return doc;
    };
    // Whether the sink got the note's note-off; a cycle the busy dummy
    // server misses loses it now and then.
    auto silenced = [](VirtualSink &sink) {
        return sink.waitFor(1, 1000) && sink.received().contains(QStringLiteral("80 3c 00"));
    };

    std::vector<int> silencedCount(Ports, 0);
    quint64 bestBlockedNs = ~0ull;
    std::unique_ptr<VormaDocument> doc = openDocument();
    QVERIFY(doc);
    for (int close = 0; close < Closes; ++close) {
        QCOMPARE(ownOutputPorts().size(), others.size() + Ports);
        for (const auto &sink : sinks)
            sink->clear();
        const quint64 start = currentTimeNs();
        doc.reset();
        const quint64 blockedNs = currentTimeNs() - start;
        bestBlockedNs = std::min(bestBlockedNs, blockedNs);
        if (close + 1 == Closes) {
            while (ownOutputPorts() != others && currentTimeNs() - start < GoneBoundNs)
                QThread::msleep(2);
            const quint64 goneNs = currentTimeNs() - start;
            qInfo("closing %d ports blocked for %.1f ms (best of %d: %.1f ms); they were gone after %.1f ms",
                  Ports, blockedNs / 1e6, Closes, bestBlockedNs / 1e6, goneNs / 1e6);
            QCOMPARE(ownOutputPorts(), others);
        }
        for (int i = 0; i < Ports; ++i)
            silencedCount[i] += silenced(*sinks[i]) ? 1 : 0;
        if (close + 1 < Closes) {
            doc = openDocument();
            QVERIFY2(doc, "a port opened again while its old one went does not play");
        }
    }
    for (int i = 0; i < Ports; ++i)
        QVERIFY2(silencedCount[i] > 0, qPrintable(sinks[i]->name + QStringLiteral(" never got its note-off")));
    QVERIFY2(bestBlockedNs <= BlockingBoundNs,
             qPrintable(QStringLiteral("closing blocked the closing thread for %1 ms").arg(bestBlockedNs / 1e6)));
}

QTEST_GUILESS_MAIN(TestInstrumentJack)
#include "tst_instrumentjack.moc"
