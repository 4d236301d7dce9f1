// MIDI instruments through the fake MIDI system: due messages on every
// enabled channel, program change with bank select, following the
// instrument's keys, falling back to the default port, failed sends, and
// the silencing guarantees of pausing and channel changes.
#include "QmdVorma/playback/InstrumentTestSupport.h"

#include "QmdVorma/playback/MidiSync.h"
#include "midi/PortOpener.h"
#include "midi/Platform.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace QmdVorma;
using Messages = std::vector<MidiOutputMessage>;

Q_DECLARE_METATYPE(Messages)

namespace {

const QString SynthA = QStringLiteral("Synth A");
const QString SynthB = QStringLiteral("Synth B 2");
const QString Other = QStringLiteral("Other Out");

constexpr quint64 Ms = 1000000ull;

// A document with one instrument, attached and settled, on a fake MIDI
// system with the given output ports.
class Rig
{
public:
    explicit Rig(const InstrumentEntry &entry, const QStringList &ports = {SynthA})
    {
        for (const QString &port : ports)
            midi->addPort(MidiDirection::Output, port);
        id = addInstrumentEntry(doc, entry);
        doc.attach();
    }

    QmdVormaController &controller() { return doc.controller; }
    MidiInstrument *instrument() { return instrumentThread(doc.controller, id); }
    AbstractSync *sync() { return doc.controller.sync(); }
    QString storedPort() { return doc.controller.instrumentData(id, Keys::MidiPort).toString(); }

    // Key 60 at velocity 100 from now, with its note-off an hour away.
    bool queueLongNote()
    {
        const Ticks now = sync()->currentTicks();
        return instrument()->queueMessagePair(noteOnMessage(now, 60, 100),
                                              noteOffMessage(now + sync()->nsToTicks(3600000 * Ms), 60, 0));
    }

    void setKey(const QString &key, const QVariant &value)
    {
        doc.controller.requestSetData(key, value, doc.controller.instrumentIndex(id));
        settle();
    }

    ScopedFakeMidi midi; // outlives the document's threads
    VormaDocument doc;
    QmdItemId id = 0;
};

// Counts the announced changes of `MidiPort` of any instrument, for the
// lifetime of the controller.
const int &countPortChanges(QmdVormaController &controller)
{
    auto *count = new int(0);
    QObject::connect(&controller, &QmdVormaController::instrumentDataEffected, &controller,
                     [count](QmdItemId, const QStringList &keys) { *count += keys.contains(Keys::MidiPort); });
    QObject::connect(&controller, &QObject::destroyed, [count] { delete count; });
    return *count;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// An instrument whose passes are held up for 50 ms between taking their
// batch and sending it, as a busy machine may hold up the thread.
class HeldUpPasses : public MidiInstrument
{
public:
    using MidiInstrument::MidiInstrument;
    ~HeldUpPasses() override { stopThread(); }

    // Passes that have begun to send, and that have ended.
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::atomic<int> holdMs{50};

protected:
    bool sendDue(const Messages &batch, quint64 takenAt, quint64 dueNs) override
    {
        ++begun;
        sleepMs(holdMs.load());
        const bool sent = MidiInstrument::sendDue(batch, takenAt, dueNs);
        ++ended;
        return sent;
    }
};

} // namespace

class TestInstrument : public QObject
{
    Q_OBJECT
private slots:
    void sendsDueMessagesOnEachEnabledChannel();
    void sendsNothingBeforeItsTick();
    void sendsEverythingDueInOrder();
    void withoutClockOrWhilePausedNothingIsSent();
    void programChangeWithBankSelectOnPlay_data();
    void programChangeWithBankSelectOnPlay();
    void programChangeFollowsItsKeys();
    void portChangeReopensUnderTheNewName();
    void missingPortFallsBackToTheDefault();
    void missingPortWithNoPortsAtAllKeepsItsName();
    void failedSendPausesClosesAndClearsThePort();
    void portChosenWhileTheOldOneFailsStaysChosen();
    void vanishedPortLeavesNoRequestLoop();
    void portLeftWithNotesSoundingHearsAllNotesOffWhenChosenAgain();
    void followedStartsFasterThanAnOpenOpenItOnce_data();
    void followedStartsFasterThanAnOpenOpenItOnce();
    void resetEmptiesTheQueueAndKeepsThePort();
    void pauseAndWaitLeavesNoNoteOnAfterTheNoteOffs();
    void resetUnderAPassInFlightLeavesNothingSounding();
    void messagesCarryTheTimeTheyFellDueToThePort_data();
    void messagesCarryTheTimeTheyFellDueToThePort();
    void channelChangeSilencesTheOldChannels();
    void instrumentOfItsOwnIgnoresDocuments();
    void closeMessagesAreWatchedForNotSleptTo();
    void leadIsWhatItWasAfterAPause();
    void notesThatFellDueWithoutAPortAreDropped_data();
    void notesThatFellDueWithoutAPortAreDropped();
    void silencedNoteGetsNoSecondNoteOff_data();
    void silencedNoteGetsNoSecondNoteOff();
    void pauseAndGoToStartCentrePitchBend_data();
    void pauseAndGoToStartCentrePitchBend();
};

void TestInstrument::sendsDueMessagesOnEachEnabledChannel()
{
    Rig rig({SynthA, {0, 2, 15}});
    MidiInstrument *instrument = rig.instrument();
    QVERIFY(instrument);
    QCOMPARE(instrument->portName(), SynthA);
    startPlaying(rig.controller(), instrument);

    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 60, 100)));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 3));
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"90 3c 64", "92 3c 64", "9f 3c 64"}));

    // Raw bytes go once, as they are.
    MidiOutputMessage raw;
    raw.kind = MidiOutputMessage::Raw;
    raw.time = rig.sync()->currentTicks();
    raw.bytes = {0xF0, 0x7E, 0xF7};
    QVERIFY(rig.controller().queueMidiMessage(rig.id, raw));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 4));
    QCOMPARE(sentHex(rig.midi, SynthA, 3), QStringList{"f0 7e f7"});
}

void TestInstrument::sendsNothingBeforeItsTick()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    AbstractSync *sync = rig.sync();

    QVector<Ticks> ticks;
    for (int i = 0; i < 5; ++i) {
        ticks << sync->currentTicks() + sync->nsToTicks((100 + 20 * i) * Ms);
        QVERIFY(instrument->queueMessage(noteOnMessage(ticks.last(), 60 + i, 100)));
    }
    // The thread sleeps toward the first of them; a faster tempo must wake
    // it, since everything now comes sooner.
    quint64 firstDueBefore = 0;
    QVERIFY(sync->dueTimeNs(ticks.first(), &firstDueBefore));
    sync->setTempo(240);
    QVector<quint64> due;
    for (Ticks t : qAsConst(ticks)) {
        quint64 ns = 0;
        QVERIFY(sync->dueTimeNs(t, &ns));
        due << ns;
    }
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 5));
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"90 3c 64", "90 3d 64", "90 3e 64", "90 3f 64", "90 40 64"}));
    const auto sent = rig.midi->sentMessages(SynthA);
    for (int i = 0; i < sent.size(); ++i)
        QVERIFY2(sent[i].sentNs >= due[i], qPrintable(QString::number(i)));
    QVERIFY(due[0] + 40 * Ms < firstDueBefore);
    QVERIFY(sent[0].sentNs < firstDueBefore);
}

void TestInstrument::sendsEverythingDueInOrder()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    const Ticks now = rig.sync()->currentTicks();
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        QVERIFY(instrument->queueMessage(controlChangeMessage(now, 7, i)));
        expected << QStringLiteral("b0 07 %1").arg(i, 2, 16, QLatin1Char('0'));
    }
    startPlaying(rig.controller(), instrument);
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 40));
    QCOMPARE(sentHex(rig.midi, SynthA), expected);
    QVERIFY(instrument->outputQueue().isEmpty());
}

void TestInstrument::withoutClockOrWhilePausedNothingIsSent()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    // The user's pause: the clock stops first, and the queue stays.
    AbstractSync *clock = rig.sync();
    clock->setPlaying(false);
    instrument->pauseAndWait();
    QVERIFY(instrument->queueMessage(noteOnMessage(0, 60, 100)));
    sleepMs(30);
    QVERIFY(sentHex(rig.midi, SynthA).isEmpty());
    QCOMPARE(instrument->outputQueue().size(), 1);

    instrument->setSync(nullptr);
    instrument->play();
    clock->setPlaying(true);
    sleepMs(30);
    QVERIFY(sentHex(rig.midi, SynthA).isEmpty());

    instrument->setSync(clock);
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 1));
}

void TestInstrument::programChangeWithBankSelectOnPlay_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("lsb");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("program 1, banks 0 and 0")
        << 1 << 0 << 0 << QStringList{"b0 00 00", "b0 20 00", "c0 00", "b3 00 00", "b3 20 00", "c3 00"};
    QTest::newRow("program 12, banks 1 and 2")
        << 12 << 1 << 2 << QStringList{"b0 00 01", "b0 20 02", "c0 0b", "b3 00 01", "b3 20 02", "c3 0b"};
    // Values a file can hold outside the range stay valid data bytes.
    QTest::newRow("out of range")
        << 300 << -4 << 200 << QStringList{"b0 00 00", "b0 20 7f", "c0 7f", "b3 00 00", "b3 20 7f", "c3 7f"};
}

void TestInstrument::programChangeWithBankSelectOnPlay()
{
    QFETCH(int, program);
    QFETCH(int, msb);
    QFETCH(int, lsb);
    QFETCH(QStringList, expected);

    InstrumentEntry entry{SynthA, {0, 3}};
    entry.programChange = true;
    entry.program = program;
    entry.bankMsb = msb;
    entry.bankLsb = lsb;
    Rig rig(entry);
    // Binding to the document already sent it once.
    QCOMPARE(sentHex(rig.midi, SynthA), expected);
    rig.midi->clearSentMessages(SynthA);

    startPlaying(rig.controller(), rig.instrument());
    QCOMPARE(sentHex(rig.midi, SynthA), expected);
}

void TestInstrument::programChangeFollowsItsKeys()
{
    Rig rig({SynthA, {0}});
    rig.setKey(Keys::MidiProgram, 5);
    rig.setKey(Keys::MidiBankMSB, 3);
    QVERIFY(sentHex(rig.midi, SynthA).isEmpty()); // program change is off

    rig.setKey(Keys::MidiDoProgramChange, true);
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"b0 00 03", "b0 20 00", "c0 04"}));

    rig.midi->clearSentMessages(SynthA);
    rig.setKey(Keys::MidiChannels, channelBits({1}));
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"b1 00 03", "b1 20 00", "c1 04"}));

    rig.midi->clearSentMessages(SynthA);
    rig.setKey(Keys::MidiDoProgramChange, false);
    rig.setKey(Keys::MidiProgram, 9);
    QVERIFY(sentHex(rig.midi, SynthA).isEmpty());
}

void TestInstrument::portChangeReopensUnderTheNewName()
{
    Rig rig({SynthA, {0}}, {SynthA, SynthB});
    QCOMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthA), 1);
    rig.setKey(Keys::MidiPort, SynthB);
    MidiInstrument *instrument = rig.instrument();
    QCOMPARE(instrument->portName(), SynthB);
    QCOMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthA), 0);
    QCOMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthB), 1);
    QCOMPARE(rig.storedPort(), SynthB);
}

void TestInstrument::missingPortFallsBackToTheDefault()
{
    // The default is the first port, in natural order, whose name holds
    // "synth".
    Rig rig({QStringLiteral("Gone"), {0}}, {Other, SynthB});
    QCOMPARE(rig.storedPort(), SynthB);
    QCOMPARE(rig.instrument()->portName(), SynthB);
    QVERIFY(!rig.controller().canUndo());
}

void TestInstrument::missingPortWithNoPortsAtAllKeepsItsName()
{
    InstrumentEntry entry{QStringLiteral("Gone"), {0}};
    entry.programChange = true; // its send fails: no port is open
    Rig rig(entry, {});
    const int &changes = countPortChanges(rig.controller());
    startPlaying(rig.controller(), rig.instrument());
    settle();
    QCOMPARE(rig.storedPort(), QStringLiteral("Gone"));
    QVERIFY(!rig.instrument()->isOpen());
    QCOMPARE(changes, 0);

    // When the port comes, a reset finds it.
    rig.midi->addPort(MidiDirection::Output, QStringLiteral("Gone"));
    rig.instrument()->reset();
    QCOMPARE(rig.instrument()->portName(), QStringLiteral("Gone"));
}

void TestInstrument::failedSendPausesClosesAndClearsThePort()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    const int &changes = countPortChanges(rig.controller());

    rig.midi->setSendFailure(SynthA, true);
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 60, 100)));
    QTRY_COMPARE(instrument->state(), int(AbstractOutputThread::Paused));
    QTRY_VERIFY(changes >= 1);
    settle();

    // The cleared name brought the default port back, which is the same
    // one: it is open again and named in the document, without an undo
    // step.
    QCOMPARE(rig.storedPort(), SynthA);
    QCOMPARE(instrument->portName(), SynthA);
    QVERIFY(rig.midi->totalOpenCount(MidiDirection::Output, SynthA) > 1);
    QVERIFY(!rig.controller().canUndo());
    QCOMPARE(changes, 2); // cleared, then the default

    // The batch is lost and the instrument stays paused until played; what
    // falls due meanwhile is dropped, not sent late.
    rig.midi->setSendFailure(SynthA, false);
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 61, 100)));
    sleepMs(30);
    QVERIFY(sentHex(rig.midi, SynthA).isEmpty());
    instrument->play();
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 62, 100)));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 1));
    QCOMPARE(sentHex(rig.midi, SynthA), QStringList{"90 3e 64"});
}

// The user moves the instrument to another port while the old one fails
// its sends: the failure closes the old port, but neither cancels the open
// of the new one nor clears its name from the entry (the default port
// would then take its place).
void TestInstrument::portChosenWhileTheOldOneFailsStaysChosen()
{
    Rig rig({SynthA, {0}}, {SynthA, SynthB});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    const int &changes = countPortChanges(rig.controller());

    rig.midi->shutOpens(true);
    std::thread failing([&] {
        const auto waitFor = [](const std::function<bool()> &done) {
            for (int i = 0; i < 500 && !done(); ++i)
                sleepMs(10);
        };
        waitFor([&] { return rig.midi->waitingOpenCount() == 1; });
        rig.midi->setSendFailure(SynthA, true);
        instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 60, 100));
        waitFor([&] { return !instrument->isOpen(); });
        rig.midi->shutOpens(false);
    });
    rig.setKey(Keys::MidiPort, SynthB); // returns once the new port is open
    failing.join();
    settle();

    QCOMPARE(instrument->portName(), SynthB);
    QCOMPARE(rig.storedPort(), SynthB);
    QCOMPARE(changes, 1);
    QCOMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthA), 0);
}

void TestInstrument::vanishedPortLeavesNoRequestLoop()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    const int &changes = countPortChanges(rig.controller());

    rig.midi->removePort(MidiDirection::Output, SynthA);
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 60, 100)));
    QTRY_COMPARE(instrument->state(), int(AbstractOutputThread::Paused));
    QTRY_COMPARE(changes, 1);
    for (int i = 0; i < 5; ++i)
        settle();
    // Cleared once; with no port left nothing replaces the empty name.
    QCOMPARE(changes, 1);
    QCOMPARE(rig.storedPort(), QString());
    QVERIFY(!instrument->isOpen());
}

// The note-offs could not reach the port that went away; its receiver may
// still sound the notes when it comes back. Chosen again, the port hears
// All Notes Off on the instrument's channels before anything else; the
// port that stood in for it hears nothing of it.
void TestInstrument::portLeftWithNotesSoundingHearsAllNotesOffWhenChosenAgain()
{
    Rig rig({SynthA, {0, 1}}, {SynthA, SynthB});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    QVERIFY(rig.queueLongNote());
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 2));

    rig.midi->removePort(MidiDirection::Output, SynthA);
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 62, 100)));
    QTRY_COMPARE(rig.storedPort(), SynthB);
    QTRY_COMPARE(instrument->portName(), SynthB);

    rig.midi->addPort(MidiDirection::Output, SynthA);
    rig.setKey(Keys::MidiPort, SynthA);
    QCOMPARE(instrument->portName(), SynthA);
    instrument->play();
    QVERIFY(instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 64, 100)));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 4));
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"b0 7b 00", "b1 7b 00", "90 40 64", "91 40 64"}));
    QVERIFY(sentHex(rig.midi, SynthB).isEmpty());
}

void TestInstrument::followedStartsFasterThanAnOpenOpenItOnce_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("entryPortGoes");
    QTest::addColumn<int>("opens"); // of the port that plays, binding included
    QTest::newRow("the entry's port") << SynthA << false << 2;
    QTest::newRow("the entry's port gone: the default") << SynthB << true << 1;
}

// A followed Start (a reset on the relay's time-critical thread) hands the
// open of a port the instrument does not hold to the opener, and with it
// every question to the MIDI system (a slow server would hold up the
// clock). Starts that come while it opens wait for that open instead of
// queueing their own, each of which would find its choice stale once
// open, and close the device again.
void TestInstrument::followedStartsFasterThanAnOpenOpenItOnce()
{
    QFETCH(QString, entry);
    QFETCH(bool, entryPortGoes);
    QFETCH(int, opens);
    Rig rig({entry, {0}}, {SynthA, SynthB});
    MidiInstrument *instrument = rig.instrument();
    instrument->close();
    if (entryPortGoes)
        rig.midi->removePort(MidiDirection::Output, entry);
    rig.midi->shutOpens(true);
    const auto gate = qScopeGuard([&] { rig.midi->shutOpens(false); });
    std::thread relay([&] {
        applyCurrentThreadPriority(QThread::TimeCriticalPriority);
        for (int start = 0; start < 5; ++start) {
            instrument->reset();
            sleepMs(20);
        }
    });
    relay.join();
    QTRY_COMPARE(rig.midi->waitingOpenCount(), 1);
    rig.midi->shutOpens(false);
    QTRY_COMPARE(instrument->portName(), SynthA);
    QVERIFY(PortOpener::finish(currentTimeNs() + 5000 * Ms));
    settle();
    QCOMPARE(rig.midi->totalOpenCount(MidiDirection::Output, SynthA), opens);
    QCOMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthA), 1);
    QCOMPARE(rig.storedPort(), SynthA);
    QCOMPARE(rig.midi->timeCriticalQueryCount(), 0);
}

// Going to the start keeps the port open, so its client and the links
// users made to it stay; the held notes are silenced and the program is
// sent again on it each time. A followed start does this on the relay's
// time-critical thread while the instruments wait to send, so nothing is
// asked of the MIDI system: a port whose device went is opened afresh once
// a send to it fails.
void TestInstrument::resetEmptiesTheQueueAndKeepsThePort()
{
    InstrumentEntry entry{SynthA, {0}};
    entry.programChange = true;
    entry.program = 5;
    Rig rig(entry);
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    const Ticks now = rig.sync()->currentTicks();
    QVERIFY(instrument->queueMessagePair(noteOnMessage(now, 60, 100),
                                         noteOffMessage(now + rig.sync()->nsToTicks(3600000 * Ms), 60, 0)));
    QTRY_VERIFY(sentHex(rig.midi, SynthA).contains("90 3c 64"));
    QCOMPARE(instrument->outputQueue().size(), 1);
    const QStringList program{"b0 00 00", "b0 20 00", "c0 04"};

    rig.midi->clearSentMessages(SynthA);
    const int queries = rig.midi->serverQueryCount();
    instrument->reset();
    QVERIFY(instrument->outputQueue().isEmpty());
    QCOMPARE(sentHex(rig.midi, SynthA), QStringList{"80 3c 00"} + program);
    rig.midi->clearSentMessages(SynthA);
    instrument->reset();
    QCOMPARE(sentHex(rig.midi, SynthA), program);
    QCOMPARE(rig.midi->totalOpenCount(MidiDirection::Output, SynthA), 1);
    QCOMPARE(rig.midi->serverQueryCount(), queries);
    QCOMPARE(instrument->portName(), SynthA);

    // Unplugged and plugged in again: the same name, a new port. The reset
    // keeps the old one; the program change failing on it brings the port
    // back, with the program.
    rig.midi->removePort(MidiDirection::Output, SynthA);
    rig.midi->addPort(MidiDirection::Output, SynthA);
    instrument->reset();
    QTRY_COMPARE(rig.midi->openDeviceCount(MidiDirection::Output, SynthA), 1);
    QTRY_COMPARE(sentHex(rig.midi, SynthA).mid(0, program.size()), program);
    QCOMPARE(rig.storedPort(), SynthA);
}

void TestInstrument::pauseAndWaitLeavesNoNoteOnAfterTheNoteOffs()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    AbstractSync *sync = rig.sync();
    startPlaying(rig.controller(), instrument);

    std::atomic<bool> stop{false};
    std::thread producer([&] {
        int key = 0;
        while (!stop.load()) {
            instrument->queueMessage(noteOnMessage(sync->currentTicks(), key, 100));
            key = (key + 1) % 128;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 30; ++round) {
        sleepMs(2);
        instrument->pauseAndWait();
        const int count = rig.midi->sentMessages(SynthA).size();
        QVERIFY(instrument->heldNotes().empty());
        // Every key's last message is its note-off.
        QHash<QString, QString> last;
        for (const QString &hex : sentHex(rig.midi, SynthA))
            last.insert(hex.mid(3, 2), hex.left(2));
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            QVERIFY2(it.value() == QLatin1String("80"), qPrintable(it.key()));
        sleepMs(1);
        QCOMPARE(rig.midi->sentMessages(SynthA).size(), count);
        instrument->play();
    }
    stop = true;
    producer.join();
}

// Going to the start resets every instrument while its pass may be on its
// way to send a note-on it took from the queue: the note's note-off goes
// with the queue, so the note-on must not go out after the reset's
// note-offs.
void TestInstrument::resetUnderAPassInFlightLeavesNothingSounding()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, SynthA);
    MidiSync clock;
    clock.setPlaying(true);
    HeldUpPasses instrument(0);
    QVERIFY(instrument.open(SynthA));
    instrument.setChannels(channelBits({0}));
    instrument.setSync(&clock);
    instrument.start();
    instrument.play();

    const Ticks now = clock.currentTicks();
    QVERIFY(instrument.queueMessagePair(noteOnMessage(now, 60, 100),
                                        noteOffMessage(now + clock.nsToTicks(3600000 * Ms), 60, 0)));
    const quint64 deadline = currentTimeNs() + 5000 * Ms;
    while (instrument.begun.load() == 0 && currentTimeNs() < deadline)
        std::this_thread::yield();
    QCOMPARE(instrument.begun.load(), 1);
    instrument.reset();
    QTRY_COMPARE(instrument.ended.load(), 1);

    QVERIFY(instrument.outputQueue().isEmpty());
    QVERIFY(instrument.heldNotes().empty());
    const QStringList sent = sentHex(midi, SynthA);
    QCOMPARE(sent.count("90 3c 64"), sent.count("80 3c 00"));
    QVERIFY(sent.isEmpty() || sent.last() == QLatin1String("80 3c 00"));
}

void TestInstrument::messagesCarryTheTimeTheyFellDueToThePort_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::newRow("a pass on time") << 0;
    QTest::newRow("a pass held up between taking and sending") << 50;
}

// A port that places messages on their frame (JACK) needs the time the
// grid meant, whenever the pass got to send.
void TestInstrument::messagesCarryTheTimeTheyFellDueToThePort()
{
    QFETCH(int, holdMs);
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, SynthA);
    MidiSync clock;
    clock.setPlaying(true);
    HeldUpPasses instrument(0);
    instrument.holdMs.store(holdMs);
    QVERIFY(instrument.open(SynthA));
    instrument.setChannels(channelBits({0, 1}));
    instrument.setSync(&clock);
    instrument.start();
    instrument.play();

    const Ticks at = clock.currentTicks() + clock.nsToTicks(30 * Ms);
    quint64 due = 0;
    QVERIFY(clock.dueTimeNs(at, &due));
    QVERIFY(instrument.queueMessage(noteOnMessage(at, 60, 100)));
    QVERIFY(midi->waitForSentMessages(SynthA, 2));
    const auto sent = midi->sentMessages(SynthA);
    for (const auto &m : sent) {
        QVERIFY2(m.dueNs + Ms >= due && m.dueNs <= due + Ms,
                 qPrintable(QStringLiteral("%1 ns off").arg(qint64(m.dueNs - due))));
        QVERIFY(m.sentNs + Ms >= m.dueNs + quint64(holdMs) * Ms);
    }

    // What no grid times goes as soon as the port takes it.
    midi->clearSentMessages(SynthA);
    QVERIFY(instrument.sendNow(programChangeMessage(0, 1, 0, 0)));
    const auto now = midi->sentMessages(SynthA);
    QVERIFY(!now.isEmpty());
    for (const auto &m : now)
        QCOMPARE(m.dueNs, MidiNoDueTime);
}

void TestInstrument::channelChangeSilencesTheOldChannels()
{
    Rig rig({SynthA, {0, 1}});
    MidiInstrument *instrument = rig.instrument();
    startPlaying(rig.controller(), instrument);
    QVERIFY(rig.queueLongNote());
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 2));

    rig.setKey(Keys::MidiChannels, channelBits({2}));
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"90 3c 64", "91 3c 64", "80 3c 00", "81 3c 00"}));
    QVERIFY(instrument->heldNotes().empty());

    instrument->queueMessage(noteOnMessage(rig.sync()->currentTicks(), 62, 90));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 5));
    QCOMPARE(sentHex(rig.midi, SynthA, 4), QStringList{"92 3e 5a"});
}

void TestInstrument::instrumentOfItsOwnIgnoresDocuments()
{
    // The application's thru instrument: id 0, no document, its own clock.
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, SynthA);
    VormaDocument doc;
    doc.attach();
    MidiSync clock;
    clock.setPlaying(true);
    MidiInstrument thru(0);
    thru.onInstrumentDataEffected(0, {Keys::MidiPort}, 0);
    QVERIFY(!thru.isOpen());
    QVERIFY(thru.open(SynthA));
    thru.setChannels(channelBits({4}));
    thru.setSync(&clock);
    thru.start();
    thru.play();

    MidiOutputMessage raw;
    raw.kind = MidiOutputMessage::Raw;
    raw.time = clock.currentTicks();
    raw.bytes = {0x94, 0x40, 0x50};
    QVERIFY(thru.queueMessage(raw));
    QVERIFY(midi->waitForSentMessages(SynthA, 1));
    QCOMPARE(sentHex(midi, SynthA), QStringList{"94 40 50"});

    // A failed send pauses and closes; there is no document to change.
    midi->setSendFailure(SynthA, true);
    raw.time = clock.currentTicks();
    QVERIFY(thru.queueMessage(raw));
    QTRY_COMPARE(thru.state(), int(AbstractOutputThread::Paused));
    QTRY_VERIFY(!thru.isOpen());
}

// A message due within the lead of the one before it is watched for like
// the first, not slept to: a sleep ends as late as the machine wakes the
// thread. The two of a pair go through the same sending path, so their
// lateness differs by the watch's tolerance only.
void TestInstrument::closeMessagesAreWatchedForNotSleptTo()
{
    // ThreadSanitizer slows every clock read of the watch several times
    // over; a sleep still ends later than that (a wake-up of an ordinary
    // thread here takes about 80 us).
#if defined(__SANITIZE_THREAD__)
    constexpr quint64 ToleranceNs = 40000;
#else
    constexpr quint64 ToleranceNs = 10000;
#endif
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    AbstractSync *sync = rig.sync();
    startPlaying(rig.controller(), instrument);

    QVector<qint64> apart;
    for (int round = 0; round < 9; ++round) {
        rig.midi->clearSentMessages(SynthA);
        instrument->setWakeLeadNs(AbstractInstrument::MaxLeadNs);
        const Ticks first = sync->currentTicks() + sync->nsToTicks(30 * Ms);
        const Ticks second = first + sync->nsToTicks(300000);
        quint64 due[2];
        QVERIFY(sync->dueTimeNs(first, &due[0]) && sync->dueTimeNs(second, &due[1]));
        QVERIFY(instrument->queueMessage(noteOnMessage(first, 60, 100)));
        QVERIFY(instrument->queueMessage(noteOnMessage(second, 61, 100)));
        QVERIFY(rig.midi->waitForSentMessages(SynthA, 2));
        const auto sent = rig.midi->sentMessages(SynthA);
        QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"90 3c 64", "90 3d 64"}));
        QVERIFY(sent[0].sentNs >= due[0] && sent[1].sentNs >= due[1]);
        apart << qint64(sent[1].sentNs - due[1]) - qint64(sent[0].sentNs - due[0]);
    }
    std::sort(apart.begin(), apart.end());
    QVERIFY2(apart[apart.size() / 2] <= qint64(ToleranceNs), qPrintable(QString::number(apart[apart.size() / 2])));
}

// Only a timed wake-up that ran to its end says how late the machine wakes
// the thread: the first pass after a second's pause is no late wake-up.
void TestInstrument::leadIsWhatItWasAfterAPause()
{
    Rig rig({SynthA, {0}});
    MidiInstrument *instrument = rig.instrument();
    AbstractSync *sync = rig.sync();
    startPlaying(rig.controller(), instrument);
    // Far ahead: the thread sleeps toward it in timed steps.
    QVERIFY(instrument->queueMessage(noteOnMessage(sync->currentTicks() + sync->nsToTicks(600000 * Ms), 60, 100)));
    sleepMs(20);
    const quint64 before = instrument->wakeLeadNs();
    instrument->pauseAndWait();
    sleepMs(1000);
    instrument->play();
    sleepMs(20);
    QCOMPARE(instrument->wakeLeadNs(), before);
}

void TestInstrument::notesThatFellDueWithoutAPortAreDropped_data()
{
    QTest::addColumn<bool>("portGoesAway");
    QTest::newRow("no port from the start") << false;
    QTest::newRow("the port goes away while playing") << true;
}

// Played for a second without a port, paused, the port chosen, played
// again: what fell due meanwhile is never sent (nor the note-offs of those
// notes), and the next note comes at its time. A shorter note of the key of
// a long note dropped so ends at its own end, not at the long one's.
void TestInstrument::notesThatFellDueWithoutAPortAreDropped()
{
    QFETCH(bool, portGoesAway);
    constexpr int Notes = 60;
    constexpr quint8 SharedKey = 100;
    const quint64 spacing = 50 * Ms;
    Rig rig({SynthA, {0}}, portGoesAway ? QStringList{SynthA} : QStringList{});
    QmdVormaController &c = rig.controller();
    AbstractSync *sync = rig.sync();
    // Note k (its key) at k x 50 ms, 120 ms long.
    auto tickOf = [&](int k) { return sync->nsToTicks(quint64(k) * spacing); };
    for (int k = 0; k < Notes; ++k) {
        QVERIFY(c.queueMidiMessagePair(rig.id, noteOnMessage(tickOf(k), quint8(k), 100),
                                       noteOffMessage(tickOf(k) + sync->nsToTicks(120 * Ms), quint8(k), 0)));
    }
    QVERIFY(c.queueMidiMessagePair(rig.id, noteOnMessage(0, SharedKey, 100),
                                   noteOffMessage(sync->nsToTicks(3600000 * Ms), SharedKey, 0)));
    c.requestPlay();
    if (portGoesAway) {
        sleepMs(300);
        rig.midi->removePort(MidiDirection::Output, SynthA);
    }
    QTRY_COMPARE(rig.instrument()->state(), int(AbstractOutputThread::Paused));
    sleepMs(portGoesAway ? 700 : 1000);
    c.requestPause();
    settle();

    rig.midi->addPort(MidiDirection::Output, SynthB);
    rig.setKey(Keys::MidiPort, SynthB);
    QCOMPARE(rig.instrument()->portName(), SynthB);
    const Ticks chosenAt = sync->currentTicks();
    const Ticks shortEnd = chosenAt + sync->nsToTicks(100 * Ms);
    QVERIFY(c.queueMidiMessagePair(rig.id, noteOnMessage(chosenAt + sync->nsToTicks(50 * Ms), SharedKey, 90),
                                   noteOffMessage(shortEnd, SharedKey, 0)));
    c.requestPlay();
    // One exact pair of tick and time: the tempo stays.
    const Ticks far = chosenAt + sync->nsToTicks(3600000 * Ms);
    quint64 farNs = 0;
    QVERIFY(sync->dueTimeNs(far, &farNs));
    sleepMs(300);
    // What the queue sent; the pause after silences what sounds.
    const auto sentAfterChoice = rig.midi->sentMessages(SynthB);
    c.requestPause();

    int next = 0;
    while (tickOf(next) < chosenAt)
        ++next;
    QSet<int> sounding;
    bool nextSent = false;
    QStringList shared;
    for (const auto &sent : sentAfterChoice) {
        if (sent.bytes.size() != 3 || (sent.bytes[0] != 0x90 && sent.bytes[0] != 0x80))
            continue;
        const int k = sent.bytes[1];
        const bool on = sent.bytes[0] == 0x90;
        if (k == SharedKey) {
            shared << QByteArray(reinterpret_cast<const char *>(sent.bytes.data()), 3).toHex(' ');
            if (!on)
                QVERIFY(sent.sentNs >= farNs - sync->ticksToNs(far - shortEnd));
            continue;
        }
        QVERIFY2(tickOf(k) + (on ? 0 : sync->nsToTicks(120 * Ms)) >= chosenAt, qPrintable(QString::number(k)));
        if (on)
            sounding.insert(k);
        else
            QVERIFY2(sounding.remove(k), qPrintable(QString::number(k)));
        if (on && k == next) {
            nextSent = true;
            const qint64 late = qint64(sent.sentNs) - qint64(farNs - sync->ticksToNs(far - tickOf(k)));
            // A sanitizer's build on a loaded machine wakes an ordinary
            // thread tens of milliseconds late now and then; still well
            // short of the paused thread's idle wake.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
            constexpr qint64 OnTime = 150 * Ms;
#else
            constexpr qint64 OnTime = 50 * Ms;
#endif
            QVERIFY2(late >= -qint64(Ms) && late < OnTime, qPrintable(QString::number(late)));
        }
    }
    QVERIFY(nextSent);
    QCOMPARE(shared, (QStringList{"90 64 5a", "80 64 00"}));
}

void TestInstrument::silencedNoteGetsNoSecondNoteOff_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("pause and play") << QStringLiteral("pause");
    QTest::newRow("another port") << QStringLiteral("port");
    QTest::newRow("other channels") << QStringLiteral("channels");
}

// A note silenced at once, by a pause or as its port or channels change,
// gets no second note-off at its end: that one would go where the note
// never sounded, or cut the next note of its key, which here begins before
// it.
void TestInstrument::silencedNoteGetsNoSecondNoteOff()
{
    QFETCH(QString, change);
    Rig rig({SynthA, {0}}, {SynthA, SynthB});
    QmdVormaController &c = rig.controller();
    MidiInstrument *instrument = rig.instrument();
    AbstractSync *sync = rig.sync();
    startPlaying(c, instrument);
    const Ticks start = sync->currentTicks();
    const Ticks end = start + sync->nsToTicks(300 * Ms);
    QVERIFY(instrument->queueMessagePair(noteOnMessage(start, 48, 100), noteOffMessage(end, 48, 0)));
    QVERIFY(rig.midi->waitForSentMessages(SynthA, 1));

    QString port = SynthA;
    QString on = QStringLiteral("90 30 50");
    QString off = QStringLiteral("80 30 00");
    if (change == QLatin1String("pause")) {
        c.requestPause();
        c.requestPlay();
    } else if (change == QLatin1String("port")) {
        rig.setKey(Keys::MidiPort, SynthB);
        port = SynthB;
    } else {
        rig.setKey(Keys::MidiChannels, channelBits({1}));
        on = QStringLiteral("91 30 50");
        off = QStringLiteral("81 30 00");
    }
    QCOMPARE(sentHex(rig.midi, SynthA), (QStringList{"90 30 64", "80 30 00"}));
    rig.midi->clearSentMessages(SynthA);

    // A little ahead: a pass of the instrument still paused, as the clock
    // starts before it plays, drops what is due meanwhile.
    const Ticks next = sync->currentTicks() + sync->nsToTicks(50 * Ms);
    const Ticks nextEnd = next + sync->nsToTicks(400 * Ms);
    QVERIFY(next < end);
    QVERIFY(instrument->queueMessagePair(noteOnMessage(next, 48, 80), noteOffMessage(nextEnd, 48, 0)));
    quint64 endNs = 0;
    QVERIFY(sync->dueTimeNs(nextEnd, &endNs));
    QVERIFY(rig.midi->waitForSentMessages(port, 2));
    QCOMPARE(sentHex(rig.midi, port), (QStringList{on, off}));
    QVERIFY(rig.midi->sentMessages(port)[1].sentNs >= endNs);
}

void TestInstrument::pauseAndGoToStartCentrePitchBend_data()
{
    QTest::addColumn<Messages>("sent");
    QTest::addColumn<QList<int>>("channelsAfter"); // none: as they were
    QTest::addColumn<QString>("then");             // "pause", "go to start" or "another port"
    QTest::addColumn<QStringList>("centred");

    MidiOutputMessage raw;
    raw.kind = MidiOutputMessage::Raw;
    raw.bytes = {0xE3, 0x00, 0x20};
    const QStringList both{"e0 00 40", "e2 00 40"};
    const QString pause = QStringLiteral("pause");
    const QString goToStart = QStringLiteral("go to start");
    // e0 58 79: a curve stopped half-way.
    QTest::newRow("pause after a bend") << Messages{pitchBendMessage(0, 15576)} << QList<int>{} << pause << both;
    QTest::newRow("go to start after a bend") << Messages{pitchBendMessage(0, 15576)} << QList<int>{} << goToStart
                                              << both;
    // The old port's receiver would stay out of tune.
    QTest::newRow("another port after a bend")
        << Messages{pitchBendMessage(0, 15576)} << QList<int>{} << QStringLiteral("another port") << both;
    QTest::newRow("bent back to the centre")
        << Messages{pitchBendMessage(0, 15576), pitchBendMessage(0, 8192)} << QList<int>{} << pause << QStringList{};
    QTest::newRow("channels changed since: where it was sent")
        << Messages{pitchBendMessage(0, 0)} << QList<int>{5} << pause << both;
    QTest::newRow("a raw bend, on its own channel") << Messages{raw} << QList<int>{} << goToStart
                                                    << QStringList{"e3 00 40"};
}

void TestInstrument::pauseAndGoToStartCentrePitchBend()
{
    QFETCH(Messages, sent);
    QFETCH(QList<int>, channelsAfter);
    QFETCH(QString, then);
    QFETCH(QStringList, centred);

    Rig rig({SynthA, {0, 2}}, {SynthA, SynthB});
    QmdVormaController &c = rig.controller();
    MidiInstrument *instrument = rig.instrument();
    startPlaying(c, instrument);
    int groups = 0;
    for (MidiOutputMessage message : sent) {
        message.time = rig.sync()->currentTicks();
        QVERIFY(instrument->queueMessage(message));
        groups += message.kind == MidiOutputMessage::Raw ? 1 : 2;
    }
    QVERIFY(rig.midi->waitForSentMessages(SynthA, groups));
    if (!channelsAfter.isEmpty())
        rig.setKey(Keys::MidiChannels, channelBits(channelsAfter));
    if (then == QLatin1String("go to start"))
        c.requestGotoStart();
    else if (then == QLatin1String("pause"))
        c.requestPause();
    else
        rig.setKey(Keys::MidiPort, SynthB);
    QCOMPARE(sentHex(rig.midi, SynthA, groups), centred);
}

QTEST_GUILESS_MAIN(TestInstrument)
#include "tst_instrument.moc"
