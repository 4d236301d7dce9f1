#include "midi/MidiOutput.h"
#include "midi/MidiPortNames.h"
#include "midi/Platform.h"

#include "MidiTestSupport.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <thread>

using Messages = std::vector<MidiOutputMessage>;
using Groups = QVector<QByteArray>; // one entry per send, as hex
using Keys = QVector<int>;

Q_DECLARE_METATYPE(Messages)

namespace {

const QString PortName = QStringLiteral("Synth:Synth Port 1");

QBitArray channelBits(std::initializer_list<int> channels)
{
    QBitArray bits(16);
    for (int c : channels)
        bits.setBit(c);
    return bits;
}

Groups sentGroups(const FakeMidiBackend &fake, const QString &port)
{
    Groups groups;
    for (const auto &m : fake.sentMessages(port))
        groups << QByteArray(reinterpret_cast<const char *>(m.bytes.data()), int(m.bytes.size())).toHex(' ');
    return groups;
}

Keys heldKeys(const MidiOutput &output)
{
    Keys keys;
    for (quint8 k : output.heldNotes())
        keys << k;
    return keys;
}

MidiOutputMessage paired(MidiOutputMessage message, quint64 noteId)
{
    message.noteId = noteId;
    return message;
}

// An output whose send may be under way: a send holds the port it sends
// through until it returns.
class SendingOutput : public MidiOutput
{
public:
    std::shared_ptr<const void> portOfASend() const { return heldPort(); }
    // As an instrument whose port is chosen again does: through a copy of
    // the port it holds, not a use of its own.
    void reconnectHeldPort() { reconnect(heldPort()); }
};

// A thread joined when it goes out of scope, also when a check failed
// first.
class Joined
{
public:
    template <class Work>
    explicit Joined(Work work)
        : m_thread(std::move(work))
    {
    }
    ~Joined() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// What fails once the port does; the close that follows fails in every case.
enum Failing { FailingControl, FailingNoteOff, FailingAllNotesOff, FailingClose };

MidiOutputMessage raw(std::vector<quint8> bytes)
{
    MidiOutputMessage m;
    m.kind = MidiOutputMessage::Raw;
    m.bytes = std::move(bytes);
    return m;
}

} // namespace

class TestMidiOutput : public QObject
{
    Q_OBJECT
private slots:
    void builders_data();
    void builders();
    void encodesEachKindPerEnabledChannel_data();
    void encodesEachKindPerEnabledChannel();
    void closingSilencesHeldNotesFirst();
    void withoutPortNothingChanges();
    void openAndCloseReportTheirOutcome();
    void usersOfOneNameShareOneDevice();
    void reopeningWaitsForTheLastClientToClose_data();
    void reopeningWaitsForTheLastClientToClose();
    void closedClientsGoOnceTheirGraceHasPassed();
    void failedOrVanishedPortFailsCleanly();
    void portLeftWithNotesSoundingHearsAllNotesOffWhenReopened_data();
    void portLeftWithNotesSoundingHearsAllNotesOffWhenReopened();
    void everyPortLeftWithNotesIsKept();
    void concurrentUsersNeverInterleaveGroups();
    void closingWhileAnotherThreadSends();
    void reconnectOutlivesItsUserLettingGo_data();
    void reconnectOutlivesItsUserLettingGo();
};

void TestMidiOutput::builders_data()
{
    QTest::addColumn<MidiOutputMessage>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("data0");
    QTest::addColumn<int>("data1");
    QTest::addColumn<int>("data2");

    QTest::newRow("note on") << noteOnMessage(5, 60, 100) << 0 << 0 << 60 << 100;
    QTest::newRow("note off") << noteOffMessage(5, 60, 0) << 1 << 0 << 60 << 0;
    QTest::newRow("program 0 banks 0") << programChangeMessage(5, 0, 0, 0) << 2 << 0 << 0 << 0;
    QTest::newRow("program 4 banks 1 2") << programChangeMessage(5, 4, 1, 2) << 2 << 4 << 1 << 2;
    QTest::newRow("bend centre") << pitchBendMessage(5, 8192) << 3 << 0 << 64 << 0;
    QTest::newRow("bend top") << pitchBendMessage(5, 16383) << 3 << 0 << 127 << 127;
    QTest::newRow("control change") << controlChangeMessage(5, 7, 90) << 4 << 0 << 7 << 90;
    QTest::newRow("low 8 bits kept, not clamped") << noteOnMessage(5, 300, -1) << 0 << 0 << 44 << 255;
}

void TestMidiOutput::builders()
{
    QFETCH(MidiOutputMessage, message);
    QFETCH(int, kind);
    QFETCH(int, data0);
    QFETCH(int, data1);
    QFETCH(int, data2);
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.time, MidiOutputMessage::Ticks(5));
    QCOMPARE(int(message.data0), data0);
    QCOMPARE(int(message.data1), data1);
    QCOMPARE(int(message.data2), data2);
    QVERIFY(message.bytes.empty());
}

void TestMidiOutput::encodesEachKindPerEnabledChannel_data()
{
    QTest::addColumn<Messages>("messages");
    QTest::addColumn<QBitArray>("channels");
    QTest::addColumn<Groups>("sent");
    QTest::addColumn<Keys>("held");
    QTest::addColumn<Groups>("silenced"); // what allNotesOff() then sends

    const QBitArray ch1 = channelBits({0});
    const Groups none;
    QTest::newRow("note on, channels 1 and 10")
        << Messages{noteOnMessage(0, 60, 100)} << channelBits({0, 9})
        << Groups{"90 3c 64", "99 3c 64"} << Keys{60} << Groups{"80 3c 00", "89 3c 00"};
    QTest::newRow("note on velocity 0 releases")
        << Messages{noteOnMessage(0, 60, 100), noteOnMessage(0, 60, 0)} << ch1
        << Groups{"90 3c 64", "90 3c 00"} << Keys{} << none;
    QTest::newRow("one note off releases on every channel")
        << Messages{noteOnMessage(0, 60, 100), noteOffMessage(0, 60, 0)} << channelBits({0, 9})
        << Groups{"90 3c 64", "99 3c 64", "80 3c 00", "89 3c 00"} << Keys{} << none;
    // Two notes of one key: each note-off ends its own note, once; one of
    // a note never sent is not sent.
    QTest::newRow("paired note-offs end their own notes")
        << Messages{paired(noteOnMessage(0, 60, 100), 1), paired(noteOffMessage(0, 60, 0), 2),
                    paired(noteOnMessage(0, 60, 90), 3), paired(noteOffMessage(0, 60, 0), 1),
                    paired(noteOffMessage(0, 60, 0), 1), paired(noteOffMessage(0, 60, 0), 3)}
        << ch1 << Groups{"90 3c 64", "90 3c 5a", "80 3c 00", "80 3c 00"} << Keys{} << none;
    // A receiver that stacks voices on a repeated key ends one per
    // note-off: each note sounding gets its own.
    QTest::newRow("two notes of one key sounding")
        << Messages{paired(noteOnMessage(0, 60, 100), 1), paired(noteOnMessage(0, 60, 90), 2),
                    noteOnMessage(0, 62, 80)}
        << channelBits({0, 1}) << Groups{"90 3c 64", "91 3c 64", "90 3c 5a", "91 3c 5a", "90 3e 50", "91 3e 50"}
        << Keys{60, 60, 62}
        << Groups{"80 3c 00", "81 3c 00", "80 3c 00", "81 3c 00", "80 3e 00", "81 3e 00"};
    QTest::newRow("the first of two notes of one key ended")
        << Messages{paired(noteOnMessage(0, 60, 100), 1), paired(noteOnMessage(0, 60, 90), 2),
                    paired(noteOffMessage(0, 60, 0), 1)}
        << ch1 << Groups{"90 3c 64", "90 3c 5a", "80 3c 00"} << Keys{60} << Groups{"80 3c 00"};
    QTest::newRow("unpaired: one note-off ends one note")
        << Messages{noteOnMessage(0, 60, 100), noteOnMessage(0, 60, 90), noteOffMessage(0, 60, 0),
                    noteOffMessage(0, 61, 0)}
        << ch1 << Groups{"90 3c 64", "90 3c 5a", "80 3c 00", "80 3d 00"} << Keys{60} << Groups{"80 3c 00"};
    QTest::newRow("program change with banks, then a note")
        << Messages{programChangeMessage(0, 4, 1, 2), noteOnMessage(0, 62, 100)} << ch1
        << Groups{"b0 00 01", "b0 20 02", "c0 04", "90 3e 64"} << Keys{62} << Groups{"80 3e 00"};
    QTest::newRow("pitch bend centre, low bits first")
        << Messages{pitchBendMessage(0, 8192)} << ch1 << Groups{"e0 00 40"} << Keys{} << none;
    QTest::newRow("pitch bend top") << Messages{pitchBendMessage(0, 16383)} << ch1
                                    << Groups{"e0 7f 7f"} << Keys{} << none;
    QTest::newRow("control change on channel 16")
        << Messages{controlChangeMessage(0, 7, 100)} << channelBits({15}) << Groups{"bf 07 64"} << Keys{} << none;
    QTest::newRow("raw once without channels")
        << Messages{raw({0xF0, 0x7E, 0xF7})} << QBitArray(16) << Groups{"f0 7e f7"} << Keys{} << none;
    QTest::newRow("raw once with several channels")
        << Messages{raw({0xFA})} << channelBits({0, 1, 2}) << Groups{"fa"} << Keys{} << none;
    QTest::newRow("empty raw sends nothing") << Messages{raw({})} << ch1 << Groups{} << Keys{} << none;
    QTest::newRow("no channel: nothing sent, notes still held")
        << Messages{noteOnMessage(0, 60, 100)} << QBitArray(16) << Groups{} << Keys{60} << none;
    // A data byte above 127 would be read as a status byte.
    QTest::newRow("data bytes clamped")
        << Messages{noteOnMessage(0, 200, 255), programChangeMessage(0, 130, 128, 255)} << ch1
        << Groups{"90 7f 7f", "b0 00 7f", "b0 20 7f", "c0 7f"} << Keys{127} << Groups{"80 7f 00"};
    QTest::newRow("a short channel array enables what it has")
        << Messages{noteOffMessage(0, 1, 2)} << QBitArray(2, true) << Groups{"80 01 02", "81 01 02"} << Keys{}
        << none;
}

void TestMidiOutput::encodesEachKindPerEnabledChannel()
{
    QFETCH(Messages, messages);
    QFETCH(QBitArray, channels);
    QFETCH(Groups, sent);
    QFETCH(Keys, held);
    QFETCH(Groups, silenced);

    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    MidiOutput output;
    QVERIFY(output.open(PortName));
    output.setChannels(channels);
    QVERIFY(output.sendMessages(messages));
    QCOMPARE(sentGroups(*midi.fake, PortName), sent);
    QCOMPARE(heldKeys(output), held);

    midi->clearSentMessages(PortName);
    QVERIFY(output.allNotesOff());
    QCOMPARE(sentGroups(*midi.fake, PortName), silenced);
    QVERIFY(output.heldNotes().empty());
}

void TestMidiOutput::closingSilencesHeldNotesFirst()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    {
        MidiOutput output;
        QVERIFY(output.open(PortName));
        output.setChannels(channelBits({0, 1}));
        QVERIFY(output.sendMessages({noteOnMessage(0, 64, 90), noteOnMessage(0, 60, 90)}));
        midi->clearSentMessages(PortName);

        QVERIFY(output.close());
        QCOMPARE(sentGroups(*midi.fake, PortName),
                 (Groups{"80 3c 00", "81 3c 00", "80 40 00", "81 40 00"}));
        QVERIFY(output.heldNotes().empty());
        QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortName), 0);

        QVERIFY(output.open(PortName));
        QVERIFY(output.sendMessages({paired(noteOnMessage(0, 72, 90), 5)}));
        midi->clearSentMessages(PortName);
        QVERIFY(output.allNotesOff());
        QCOMPARE(sentGroups(*midi.fake, PortName), (Groups{"80 48 00", "81 48 00"}));
        QVERIFY(output.allNotesOff()); // nothing held: nothing sent
        // The note ended: its own note-off comes too late.
        QVERIFY(output.sendMessages({paired(noteOffMessage(0, 72, 0), 5)}));
        QCOMPARE(midi->sentMessages(PortName).size(), 2);

        QVERIFY(output.sendMessages({noteOnMessage(0, 50, 90)}));
        midi->clearSentMessages(PortName);
    }
    // Destroying an open output does the same.
    QCOMPARE(sentGroups(*midi.fake, PortName), (Groups{"80 32 00", "81 32 00"}));
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortName), 0);
}

void TestMidiOutput::withoutPortNothingChanges()
{
    MidiOutput output;
    output.setChannels(channelBits({0}));
    QVERIFY(output.sendMessages({}));
    QVERIFY(!output.sendMessages({noteOnMessage(0, 60, 100)}));
    QVERIFY(output.heldNotes().empty());
    QVERIFY(output.allNotesOff());
    QCOMPARE(output.channels(), channelBits({0}));
}

void TestMidiOutput::openAndCloseReportTheirOutcome()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName + " 128:0");
    midi->addPort(MidiDirection::Input, "Keys:Keys");

    MidiOutput output;
    QVERIFY(!output.close()); // nothing held
    QVERIFY(!output.open("No such port"));
    QVERIFY(!output.open(QString()));
    QVERIFY(!output.open("Keys:Keys")); // an input port
    QVERIFY(output.portName().isNull());
    QVERIFY(!output.isOpen());

    // A name stored in another run, with other ALSA numbers, still opens,
    // and the name the output reports carries none.
    QVERIFY(output.open(PortName + " 20:0"));
    QCOMPARE(output.portName(), PortName);
    QVERIFY(!output.open(PortName));
    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName + " 128:0"), 1);

    QVERIFY(output.close());
    QVERIFY(output.portName().isNull());
    QVERIFY(!output.close());
}

void TestMidiOutput::usersOfOneNameShareOneDevice()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    const auto devices = [&] { return midi->openDeviceCount(MidiDirection::Output, PortName); };

    MidiOutput a, b;
    a.setChannels(channelBits({0}));
    b.setChannels(channelBits({1}));
    QVERIFY(a.open(PortName));
    QVERIFY(b.open(PortName));
    QCOMPARE(devices(), 1);
    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName), 1);

    QVERIFY(a.close());
    QCOMPARE(devices(), 1);
    QVERIFY(b.sendMessages({controlChangeMessage(0, 1, 2)}));
    QCOMPARE(sentGroups(*midi.fake, PortName), Groups{"b1 01 02"});
    QVERIFY(!a.sendMessages({controlChangeMessage(0, 1, 2)}));

    QVERIFY(b.close());
    QCOMPARE(devices(), 0);
    // The name is looked up afresh: a new device.
    QVERIFY(a.open(PortName));
    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName), 2);
}

void TestMidiOutput::reopeningWaitsForTheLastClientToClose_data()
{
    QTest::addColumn<bool>("sendUnderWay");
    QTest::newRow("the only user") << false;
    // Users that let go while a send still holds the port: the last of them
    // by count closes it all the same.
    QTest::newRow("the last of two, a send under way") << true;
}

// The last user takes a name out of the registry before its device has
// closed: an open of that name in between must not run beside the old
// client's close (under JACK it would take the old client's link for its
// own), while other names open meanwhile.
void TestMidiOutput::reopeningWaitsForTheLastClientToClose()
{
    QFETCH(bool, sendUnderWay);
    ScopedFakeMidi midi;
    const QString other = QStringLiteral("Other:Other Port 1");
    midi->addPort(MidiDirection::Output, PortName);
    midi->addPort(MidiDirection::Output, other);
    SendingOutput closing, sharing;
    MidiOutput reopening, elsewhere;
    QVERIFY(closing.open(PortName));
    std::shared_ptr<const void> send;
    if (sendUnderWay) {
        QVERIFY(sharing.open(PortName));
        send = sharing.portOfASend();
    }

    midi->shutCloses(true);
    Joined closer([&] {
        sharing.close();
        closing.close();
    });
    const auto gates = qScopeGuard([&] { midi->shutCloses(false); });
    QTRY_COMPARE(midi->waitingCloseCount(), 1);
    std::atomic<bool> reopened{false};
    Joined opener([&] { reopened = reopening.open(PortName); });
    QVERIFY(elsewhere.open(other));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName), 1);
    QVERIFY(!reopened);

    midi->shutCloses(false);
    closer.join();
    opener.join();
    QVERIFY(reopened);
    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName), 2);
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortName), 1);
}

// A closed port's client lives on for its grace period and then goes, even
// when no other port closes after it.
void TestMidiOutput::closedClientsGoOnceTheirGraceHasPassed()
{
    constexpr quint64 GraceNs = 30000000;
    ScopedFakeMidi midi(GraceNs);
    midi->addPort(MidiDirection::Output, PortName);
    midi->addPort(MidiDirection::Input, "Keys:Keys");

    MidiOutput output;
    MidiInput input;
    QVERIFY(output.open(PortName));
    QVERIFY(input.open("Keys:Keys"));
    QCOMPARE(midi->liveClientCount(), 2);
    const quint64 closed = currentTimeNs();
    QVERIFY(output.close());
    QVERIFY(input.close());
    if (currentTimeNs() - closed < GraceNs / 2)
        QCOMPARE(midi->liveClientCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(midi->liveClientCount(), 0, 2000);
    QVERIFY(currentTimeNs() - closed >= GraceNs);
}

void TestMidiOutput::failedOrVanishedPortFailsCleanly()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    MidiOutput output;
    output.setChannels(channelBits({0}));
    QVERIFY(output.open(PortName));

    midi->setSendFailure(PortName, true);
    QVERIFY(!output.sendMessages({noteOnMessage(0, 60, 1), noteOnMessage(0, 61, 1)}));
    QVERIFY(midi->sentMessages(PortName).isEmpty());
    // The held-note change of the message that failed stays; the rest were
    // not handled.
    QCOMPARE(heldKeys(output), Keys{60});
    midi->setSendFailure(PortName, false);
    QVERIFY(output.sendMessages({noteOffMessage(0, 60, 0)}));

    midi->removePort(MidiDirection::Output, PortName);
    QVERIFY(!output.sendMessages({noteOnMessage(0, 60, 1)}));
    QVERIFY(output.close());
    QVERIFY(output.portName().isNull());
    QVERIFY(!output.open(PortName));
    QVERIFY(!midiOutputPortNameSet().contains(PortName));
}

void TestMidiOutput::portLeftWithNotesSoundingHearsAllNotesOffWhenReopened_data()
{
    QTest::addColumn<Messages>("sounding");
    QTest::addColumn<bool>("vanishes");
    QTest::addColumn<int>("sendsFirst"); // sends that go out before they fail
    QTest::addColumn<int>("failing");
    QTest::addColumn<Groups>("onReopening");

    const Messages two{paired(noteOnMessage(0, 60, 100), 1), noteOnMessage(0, 64, 100)};
    const Messages one{paired(noteOnMessage(0, 60, 100), 1)};
    const Groups both{"b0 7b 00", "b2 7b 00"};
    QTest::newRow("sends failed, notes sounding") << two << false << 0 << int(FailingControl) << both;
    QTest::newRow("sends failed, nothing sounding") << Messages{} << false << 0 << int(FailingControl) << Groups{};
    QTest::newRow("gone and back, notes sounding") << two << true << 0 << int(FailingControl) << both;
    // A note-off that failed, on its first channel or a later one, leaves
    // its note sounding, whatever the counts say.
    QTest::newRow("paired note-off failed") << one << false << 0 << int(FailingNoteOff) << both;
    QTest::newRow("paired note-off failed after channel 1") << one << false << 1 << int(FailingNoteOff) << both;
    // Channel 1 heard its note-off: All Notes Off is for channel 3 only.
    QTest::newRow("all notes off failed after channel 1") << one << false << 1 << int(FailingAllNotesOff)
                                                          << Groups{"b2 7b 00"};
    QTest::newRow("close failed after channel 1") << one << false << 1 << int(FailingClose) << Groups{"b2 7b 00"};
}

// The note-offs could not reach the receiver, which may still sound the
// notes: the port's next open ends them first, once, and no other port
// hears of it.
void TestMidiOutput::portLeftWithNotesSoundingHearsAllNotesOffWhenReopened()
{
    QFETCH(Messages, sounding);
    QFETCH(bool, vanishes);
    QFETCH(int, sendsFirst);
    QFETCH(int, failing);
    QFETCH(Groups, onReopening);

    ScopedFakeMidi midi;
    const QString other = QStringLiteral("Other:Other Port 1");
    midi->addPort(MidiDirection::Output, PortName);
    midi->addPort(MidiDirection::Output, other);
    MidiOutput output;
    output.setChannels(channelBits({0, 2}));
    QVERIFY(output.open(PortName));
    QVERIFY(output.sendMessages(sounding));
    if (vanishes)
        midi->removePort(MidiDirection::Output, PortName);
    else
        midi->setSendFailure(PortName, true, sendsFirst);
    switch (failing) {
    case FailingControl:
        QVERIFY(!output.sendMessages({controlChangeMessage(0, 1, 2)}));
        break;
    case FailingNoteOff:
        QVERIFY(!output.sendMessages({paired(noteOffMessage(0, 60, 0), 1)}));
        break;
    case FailingAllNotesOff:
        QVERIFY(!output.allNotesOff());
        break;
    }
    // As an instrument does once a send failed.
    output.close();
    if (vanishes)
        midi->addPort(MidiDirection::Output, PortName);
    else
        midi->setSendFailure(PortName, false);
    midi->clearSentMessages(PortName);

    QVERIFY(output.open(other));
    QVERIFY(output.close());
    QVERIFY(midi->sentMessages(other).isEmpty());
    QVERIFY(output.open(PortName));
    QCOMPARE(sentGroups(*midi.fake, PortName), onReopening);
    QVERIFY(output.close());
    QVERIFY(output.open(PortName));
    QCOMPARE(sentGroups(*midi.fake, PortName), onReopening);
}

// Each port notes were left on hears All Notes Off when chosen again,
// whichever was left last.
void TestMidiOutput::everyPortLeftWithNotesIsKept()
{
    ScopedFakeMidi midi;
    const QStringList ports{PortName, QStringLiteral("Other:Other Port 1")};
    MidiOutput output;
    output.setChannels(channelBits({1}));
    for (const QString &port : ports) {
        midi->addPort(MidiDirection::Output, port);
        QVERIFY(output.open(port));
        QVERIFY(output.sendMessages({noteOnMessage(0, 60, 100)}));
        midi->setSendFailure(port, true);
        output.close();
        midi->setSendFailure(port, false);
    }
    for (const QString &port : ports) {
        midi->clearSentMessages(port);
        QVERIFY(output.open(port));
        QCOMPARE(sentGroups(*midi.fake, port), Groups{"b1 7b 00"});
        QVERIFY(output.close());
    }
}

// The port's mutex keeps each message's bytes together: every program
// change arrives as its three groups in a row.
void TestMidiOutput::concurrentUsersNeverInterleaveGroups()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    constexpr int Rounds = 300;
    MidiOutput a, b;
    a.setChannels(channelBits({0}));
    b.setChannels(channelBits({1}));
    QVERIFY(a.open(PortName));
    QVERIFY(b.open(PortName));

    std::atomic<bool> allSent{true};
    auto sender = [&](MidiOutput *output) {
        for (int i = 0; i < Rounds; ++i) {
            if (!output->sendMessages({programChangeMessage(0, i % 128, 3, 4)}))
                allSent = false;
        }
    };
    std::thread ta(sender, &a), tb(sender, &b);
    ta.join();
    tb.join();
    QVERIFY(allSent.load());

    const auto sent = midi->sentMessages(PortName);
    QCOMPARE(sent.size(), 2 * Rounds * 3);
    for (int i = 0; i < sent.size(); i += 3) {
        const int channel = sent[i].bytes[0] & 0x0F;
        QCOMPARE(int(sent[i].bytes[1]), 0x00);
        QCOMPARE(int(sent[i + 1].bytes[0]), 0xB0 + channel);
        QCOMPARE(int(sent[i + 1].bytes[1]), 0x20);
        QCOMPARE(int(sent[i + 2].bytes[0]), 0xC0 + channel);
    }
}

// An instrument thread keeps sending while the user interface closes and
// reopens ports: no deadlock, no use of a released port, and whatever was
// sent went out whole.
void TestMidiOutput::closingWhileAnotherThreadSends()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    MidiOutput sending, other;
    sending.setChannels(channelBits({0}));
    QVERIFY(sending.open(PortName));

    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load()) {
            sending.sendMessages({noteOnMessage(0, 60, 100), noteOffMessage(0, 60, 0)});
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        if (i % 2) {
            sending.close();
            sending.open(PortName);
        } else {
            other.open(PortName);
            other.close();
        }
    }
    stop = true;
    sender.join();

    for (const auto &m : midi->sentMessages(PortName))
        QCOMPARE(m.bytes.size(), std::size_t(3));
}

void TestMidiOutput::reconnectOutlivesItsUserLettingGo_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::newRow("its only user") << false;
    QTest::newRow("one of two users") << true;
}

// The port is chosen again after its synthesizer quit and came back, and
// while the new device opens, a failed send makes its user let go: the
// reconnect neither closes a device that is gone nor keeps one nobody uses.
void TestMidiOutput::reconnectOutlivesItsUserLettingGo()
{
    QFETCH(bool, anotherUser);
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortName);
    SendingOutput output;
    MidiOutput staying;
    staying.setChannels(channelBits({0}));
    QVERIFY(output.open(PortName));
    if (anotherUser)
        QVERIFY(staying.open(PortName));
    midi->removePort(MidiDirection::Output, PortName);
    midi->addPort(MidiDirection::Output, PortName);

    midi->shutOpens(true);
    const auto gate = qScopeGuard([&] { midi->shutOpens(false); });
    Joined reconnecting([&] { output.reconnectHeldPort(); });
    QTRY_COMPARE(midi->waitingOpenCount(), 1);
    QVERIFY(output.close());
    midi->shutOpens(false);
    reconnecting.join();

    QCOMPARE(midi->totalOpenCount(MidiDirection::Output, PortName), 1);
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortName), anotherUser ? 1 : 0);
    if (anotherUser) {
        QVERIFY(staying.sendMessages({controlChangeMessage(0, 7, 100)}));
        QCOMPARE(sentGroups(*midi.fake, PortName), Groups{"b0 07 64"});
    }
    QVERIFY(output.open(PortName));
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortName), 1);
}

QTEST_GUILESS_MAIN(TestMidiOutput)
#include "tst_midioutput.moc"
