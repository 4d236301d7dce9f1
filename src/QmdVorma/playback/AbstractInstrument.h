#ifndef QMDVORMA_PLAYBACK_ABSTRACTINSTRUMENT_H
#define QMDVORMA_PLAYBACK_ABSTRACTINSTRUMENT_H

#include "Qmd/QmdObserver.h"
#include "QmdVorma/playback/AbstractOutputThread.h"
#include "midi/MidiOutputMessage.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/playback/TimedQueue.h"

#include <QStringList>

#include <atomic>
#include <vector>

// An output thread of one instrument of a document (the entry `id` under
// `Instruments`; id 0 and no controller for an instrument of its own, such
// as the application's thru instrument). Producers queue messages stamped
// with a tick; each pass sends the messages due at the clock's current tick,
// at most BatchLimit at a time, through sendMessages(). A document's
// instrument (id other than 0) sends nothing while its clock stands.
//
// While playing, the thread sleeps until the first queued message is due,
// a message is queued ahead of it, or the clock's timing changes; at most
// IdleWakeMs when nothing can be computed (an empty queue or a standing
// clock), so a wake-up that was never announced costs at most that much.
//
// A busy machine wakes even a real-time thread late now and then (the
// kernel finishes what it is doing first), so the thread wakes a lead
// before the first message is due and watches the clock for the rest; a
// message due within the lead of the end of a pass is watched for at once,
// never slept to. The lead follows how late the thread's recent timed
// wake-ups came (between MinLeadNs and MaxLeadNs), so a quiet machine spends
// next to nothing on watching; a wake-up that ended otherwise (a pause, a
// new message, play) says nothing about the machine and is not counted.
//
// A note whose time has passed is never sent late in a burst: while the
// instrument is paused and its clock runs (a failed send pauses it; without
// a port every send fails), queued messages are dropped as they fall due,
// and when it plays again so is what fell due meanwhile. A pause with the
// clock standing (the user's pause: the clock stops first) keeps the queue
// as it is.
//
// A note is queued as a pair of its note-on and note-off, which then share
// an id of their own (MidiOutputMessage::noteId): the port sends a note-off
// only while its own note sounds, so a note dropped, or silenced by a pause
// or a change of port or channels, takes exactly its own note-off with it,
// whatever other notes of its key do.
class AbstractInstrument : public AbstractOutputThread, public QmdObserver<QmdVormaController>
{
    Q_OBJECT

public:
    static constexpr int BatchLimit = 32;
    static constexpr quint64 IdleWakeMs = 200;
    static constexpr quint64 MinLeadNs = 100000;
    static constexpr quint64 MaxLeadNs = 1000000;

    explicit AbstractInstrument(QmdItemId id, QObject *parent = nullptr);
    ~AbstractInstrument() override;

    QmdItemId instrumentId() const { return m_id; }

    // The `Type` of instrument entries this class plays.
    virtual QString typeKey() const = 0;
    virtual QString displayName() const = 0;

    // Follows the controller's instrumentDataEffected() (null: none), then
    // resets the instrument.
    void setController(QmdVormaController *controller) override;

    // Insert a copy in time order; false, and nothing queued, when the queue
    // is full (a pair needs two free places). A pair of a note-on (velocity
    // above 0) and a note-off of its key is one note: both get a new note
    // id. Any thread.
    bool queueMessage(const MidiOutputMessage &message);
    bool queueMessagePair(const MidiOutputMessage &first, const MidiOutputMessage &second);
    const TimedQueue<MidiOutputMessage> &outputQueue() const { return m_queue; }

    // Sends one message at once, bypassing the queue (program changes).
    bool sendNow(const MidiOutputMessage &message);

    // How long before a message is due the thread wakes now.
    quint64 wakeLeadNs() const { return m_leadNs.load(std::memory_order_relaxed); }
    // Test hook: the lead as a machine that woke the thread late would
    // have left it (kept within MinLeadNs and MaxLeadNs).
    void setWakeLeadNs(quint64 ns);

public slots:
    void play() override;
    // Empties the output queue.
    virtual void reset();
    // A change of keys of instrument `id`; nothing here.
    virtual void onInstrumentDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid);

protected:
    void processOutput() override;
    quint64 nextPassNs(quint64 now) override;
    void processWhilePaused() override;
    quint64 nextPausedPassNs(quint64 now) override;

    // Sends a batch; false when it could not be sent (it is then lost).
    virtual bool sendMessages(const std::vector<MidiOutputMessage> &batch) = 0;
    // Sends a batch a pass took from the queue, the queue's clears() as it
    // was taken in takenAt, and the currentTimeNs() it fell due at in dueNs
    // (MidiOutputDevice::send()); as sendMessages() here. A reset may empty the
    // queue and silence the notes sounding while a pass is on its way to
    // send what it took before: an instrument that silences there drops
    // such a batch (queueClearedSince()) under the lock it silences under.
    virtual bool sendDue(const std::vector<MidiOutputMessage> &batch, quint64 takenAt, quint64 dueNs);
    bool queueClearedSince(quint64 takenAt) const { return m_queue.clears() != takenAt; }

private:
    // Wakes the thread when `time` is now the first due time of the queue.
    void wakeIfFirst(QmdVorma::Ticks time);

    const QmdItemId m_id;
    TimedQueue<MidiOutputMessage> m_queue;
    // Watches the clock until the first queued message is due, when that
    // is no more than the lead away; false when nothing is due this pass.
    // Thread only.
    bool awaitFirstDue(AbstractSync *clock);

    // Drops what is due at `through` from the queue. Thread only.
    void dropDue(QmdVorma::Ticks through);

    // Used by the thread only; its room is reserved once.
    std::vector<MidiOutputMessage> m_batch;
    // Thread only: when the current sleep was planned to end (0: no timed
    // wake planned).
    quint64 m_plannedWakeNs = 0;
    std::atomic<quint64> m_leadNs{MinLeadNs};

    // The clock's position when play() was last called.
    std::atomic<QmdVorma::Ticks> m_playedAt{0};
    // The last note id given out.
    std::atomic<quint64> m_lastNoteId{0};
    // Thread only: whether the clock ran while the instrument was paused,
    // since it last played.
    bool m_clockRanWhilePaused = false;
};

#endif
