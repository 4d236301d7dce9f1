#ifndef QMDVORMA_PLAYBACK_MIDIOUTPUTSYNCCLOCK_H
#define QMDVORMA_PLAYBACK_MIDIOUTPUTSYNCCLOCK_H

#include "QmdVorma/playback/AbstractOutputThread.h"
#include "midi/MidiOutput.h"
#include "midi/PriorityInheritanceMutex.h"
#include "QmdVorma/QmdVorma.h"

#include <atomic>
#include <cstddef>

// One MIDI output port to which a playback clock (MidiSync) sends MIDI
// clock, and the thread that sends its timing clocks: 24 per beat, each one
// when the clock's beat position reaches the next multiple of
// BeatTicksPerClock. Start, continue, stop and song position come from the
// clock itself as it starts, stops and rewinds.
//
// Every send to the port and every change of the count happens under the
// output's own send lock: a pass holds it from reading the clock's position
// until the clocks are sent and counted, and the clock takes it (under its
// own lock) for the bytes it sends as it starts, stops and rewinds, so no
// timing clock is sent twice and none follows a stop. A stop halts the
// output under that lock before it takes the time it stops at, and a pass
// of a halted output sends nothing, so no clock goes out past the stop
// position, however long the stopping thread is held up. A pass never takes
// the clock's lock, so outputs never queue up for one another. Between clocks the thread sleeps until shortly before the next one is
// due (woken early by any change of the clock's timing) and watches the
// time for the rest: a timed wake-up may come a tenth of a millisecond
// late, and receivers judge the tempo by the spacing of the clocks.
//
// A send that fails pauses the thread, and nothing is sent any more; the
// thread then closes the port (its name is then empty), so no lock of the
// clock is held meanwhile. The output stays with its clock, sending nothing,
// until the clock retires it. The document is not touched.
class MidiOutputSyncClock : public AbstractOutputThread, public MidiOutput
{
public:
    static constexpr QmdVorma::BeatTicks BeatTicksPerClock = 27720;
    // A late output catches up in bursts of at most this many clocks, one
    // burst per poll interval.
    static constexpr int MaxClocksPerPass = 10;
    // How long before a clock is due the thread wakes to watch the time.
    static constexpr quint64 FinalApproachNs = 200000;

    explicit MidiOutputSyncClock(QObject *parent = nullptr);
    // Stops and joins the thread before the port is let go.
    ~MidiOutputSyncClock() override;

    // Microseconds between two passes of a burst at a tempo (0 counts as 1):
    // a sixth of a clock's spacing, 80 at 120 beats per minute, never more
    // than 500.
    static int pollIntervalUs(uint tempo);

    // Timing clocks counted since construction or the last song position
    // zero. The clock that marks a start is not counted.
    quint64 clocksSent() const { return m_clocksSent.load(); }

    // Sends and counts the timing clocks due at a beat position: those up to
    // position div BeatTicksPerClock not yet sent, at most MaxClocksPerPass.
    // A position behind the count (pulled back by phase correction) sends
    // nothing until it passes the count again. True when more are due.
    bool sendClocksDue(QmdVorma::BeatTicks position);
    // One status byte, or song position zero (which sets the count to 0),
    // each as one group; nothing is allocated. False when the send failed
    // or one failed before; the thread is then paused and closes the port.
    bool sendByte(quint8 status);
    bool sendSongPositionZero();

    // For the clock while it holds its lock, before it takes the time of a
    // stop: paused at once; a pass waiting for the send lock then finds it
    // paused and sends nothing, so every clock sent was due by that time.
    void halt();

    // For the clock while it holds its lock for writing: paused at once,
    // without waiting for a pass (one waiting for the lock will find the
    // clock stopped), then the clocks due up to the stop position and MIDI
    // stop.
    void stopAt(QmdVorma::BeatTicks position);

    // Paused once the pass in progress has ended, then the clocks due at
    // the clock's position and MIDI stop. Not while holding the clock's lock.
    void pauseAndWait() override;

protected:
    void processOutput() override;
    quint64 nextPassNs(quint64 now) override;
    // Closes the port after a failed send.
    void processWhilePaused() override;

private:
    bool sendRaw(const quint8 *bytes, std::size_t size);

    // Recursive: a stop sends the clocks due and stop under one hold.
    PriorityInheritanceMutex m_sendMutex{PriorityInheritanceMutex::Recursive};
    std::atomic<bool> m_failed{false};
    std::atomic<quint64> m_clocksSent{0};
    // When the next clock is due and when the thread wakes for it
    // (currentTimeNs); the thread's own.
    quint64 m_dueNs = 0;
    quint64 m_nextPassNs = 0;
};

#endif
