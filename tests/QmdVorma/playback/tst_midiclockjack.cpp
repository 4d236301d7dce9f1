// One document's MIDI clock followed by another over real MIDI ports: the
// private JACK server that scripts/test starts, with a pair of virtual
// ports that passes everything from one to the other as a cable would.
#include "midi/JackTestSupport.h"
#include "QmdVorma/playback/MidiClockTestSupport.h"

#include <QtTest>

#include <deque>

using namespace QmdVorma;

namespace {

// A destination whose messages come out of a source. The forwarding runs
// on a thread of its own, off the JACK callback.
class VirtualCable
{
public:
    VirtualCable()
        : m_in(openClient<RtMidiIn>(RtMidi::UNIX_JACK, deviceClient("CableIn").toStdString()))
        , m_out(openClient<RtMidiOut>(RtMidi::UNIX_JACK, deviceClient("CableOut").toStdString()))
        , sinkName(deviceClient("CableIn") + QStringLiteral(":sink"))
        , sourceName(deviceClient("CableOut") + QStringLiteral(":source"))
    {
        m_in->ignoreTypes(false, false, false);
        m_in->setCallback(&VirtualCable::onMessage, this);
        {
            const auto lock = jackClientLock();
            m_out->openVirtualPort("source");
            m_in->openVirtualPort("sink");
        }
        m_thread = std::thread([this] { forward(); });
    }
    ~VirtualCable()
    {
        {
            const auto lock = jackClientLock();
            m_in->closePort();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        {
            const auto lock = jackClientLock();
            m_out->closePort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closeClient(m_in);
        closeClient(m_out);
    }

private:
    static void onMessage(double, std::vector<unsigned char> *message, void *self)
    {
        auto *cable = static_cast<VirtualCable *>(self);
        {
            std::lock_guard<std::mutex> lock(cable->m_mutex);
            cable->m_queue.push_back(*message);
        }
        cable->m_changed.notify_all();
    }

    void forward()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            std::vector<unsigned char> message = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            m_out->sendMessage(&message);
            lock.lock();
        }
    }

    std::unique_ptr<RtMidiIn> m_in;
    std::unique_ptr<RtMidiOut> m_out;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<unsigned char>> m_queue;
    bool m_stop = false;
    std::thread m_thread;

public:
    const QString sinkName;
    const QString sourceName;
};

} // namespace

class TestMidiClockJack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clockSentByOneDocumentIsFollowedByAnother();
};

void TestMidiClockJack::initTestCase()
{
    VORMA_REQUIRE_JACK_SERVER();
    MidiBackend::setCurrent(std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack));
}

void TestMidiClockJack::cleanupTestCase()
{
    MidiBackend::setCurrent(nullptr);
    // As the program does at exit: a client left to the server's notice
    // holds up its cycles until it is noticed gone.
    MidiBackend::finishClosing();
}

void TestMidiClockJack::clockSentByOneDocumentIsFollowedByAnother()
{
    VirtualCable cable;
    VormaDocument leader;
    writeSyncEntry(leader, Keys::SyncMidiOutputs, cable.sinkName, true);
    leader.attach();
    VormaDocument follower;
    follower.write([](QmdDirectModelInterface &d) { d.setData(Keys::Tempo, 90u); });
    writeSyncEntry(follower, Keys::SyncMidiInputs, cable.sourceName, true);
    follower.attach();

    MidiSync *sending = documentClock(leader.controller);
    MidiSync *following = documentClock(follower.controller);
    QCOMPARE(sending->syncOutputs().size(), 1);
    QCOMPARE(sending->syncOutputs().front()->portName(), cable.sinkName);
    QCOMPARE(following->syncInputs().size(), 1);
    QCOMPARE(following->syncInputs().front()->portName(), cable.sourceName);
    TransportRecorder transport(follower.controller);

    // A start message lost to a missed server cycle (the cable's ports are
    // new, and a sanitized build is slow) is sent again, as a musician would
    // press play again.
    bool started = false;
    for (int i = 0; i < Attempts && !started; ++i) {
        transport.clear();
        sending->setPlaying(true);
        started = QTest::qWaitFor([&] { return following->isPlaying(); }, 1500);
        if (!started) {
            // Both sides back to the start, so the positions compared below
            // count from the same place.
            sending->setPlaying(false);
            sending->reset();
            QTest::qWait(200);
        }
    }
    QVERIFY(started);
    QVERIFY(transport.calls().contains(QStringLiteral("start")));
    // The tempo comes over from 90. The dummy server's cycles quantise the
    // arrival times, and on a loaded machine it misses cycles and delivers
    // clocks in bursts, so the estimate may wander by a few beats per
    // minute around 120 (the estimate itself is tested on exact times).
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(int(follower.controller.data(Keys::Tempo).toUInt()) - 120) <= 3, 10000);

    // A lost stop is sent again too; stopping twice keeps the position.
    bool stopped = false;
    for (int i = 0; i < Attempts && !stopped; ++i) {
        sending->setPlaying(false);
        stopped = QTest::qWaitFor([&] { return !following->isPlaying(); }, 1000);
    }
    QVERIFY(stopped);
    // Stopped on the clocks received: within a clock of the sender's
    // position, give or take the clocks a loaded dummy server dropped
    // (a few in a hundred at worst).
    const qint64 sent = qint64(sending->currentBeatTicks());
    const qint64 apart = qint64(following->currentBeatTicks()) - sent;
    QVERIFY2(qAbs(apart) <= qint64(2 * ClockBeatTicks) + sent / 20,
             qPrintable(QStringLiteral("%1 beat ticks apart after %2").arg(apart).arg(sent)));

    // A rewind of the sender sends song position zero: the follower goes to
    // start.
    bool wentToStart = false;
    for (int i = 0; i < Attempts && !wentToStart; ++i) {
        transport.clear();
        sending->reset();
        wentToStart =
            QTest::qWaitFor([&] { return transport.calls().contains(QStringLiteral("start")); }, 1000);
    }
    QVERIFY(wentToStart);
}

QTEST_GUILESS_MAIN(TestMidiClockJack)
#include "tst_midiclockjack.moc"
