#include "QmdVorma/playback/AbstractInstrument.h"

#include "QmdVorma/playback/AbstractSync.h"
#include "midi/Platform.h"

#include <algorithm>

AbstractInstrument::AbstractInstrument(QmdItemId id, QObject *parent)
    : AbstractOutputThread(parent)
    , m_id(id)
{
    m_batch.reserve(BatchLimit);
}

AbstractInstrument::~AbstractInstrument()
{
    stopThread();
}

void AbstractInstrument::setController(QmdVormaController *newController)
{
    if (QmdVormaController *old = controller())
        disconnect(old, &QmdVormaController::instrumentDataEffected, this,
                   &AbstractInstrument::onInstrumentDataEffected);
    QmdObserver::setController(newController);
    if (newController)
        connect(newController, &QmdVormaController::instrumentDataEffected, this,
                &AbstractInstrument::onInstrumentDataEffected);
    reset();
}

bool AbstractInstrument::queueMessage(const MidiOutputMessage &message)
{
    if (!m_queue.push(message))
        return false;
    wakeIfFirst(message.time);
    return true;
}

namespace {

bool isNoteOff(const MidiOutputMessage &message)
{
    return message.kind == MidiOutputMessage::NoteOff
           || (message.kind == MidiOutputMessage::NoteOn && message.data2 == 0);
}

bool isNote(const MidiOutputMessage &on, const MidiOutputMessage &off)
{
    return on.kind == MidiOutputMessage::NoteOn && on.data2 != 0 && isNoteOff(off) && on.data1 == off.data1;
}

} // namespace

bool AbstractInstrument::queueMessagePair(const MidiOutputMessage &first, const MidiOutputMessage &second)
{
    bool queued = false;
    if (isNote(first, second)) {
        MidiOutputMessage on = first;
        MidiOutputMessage off = second;
        on.noteId = off.noteId = m_lastNoteId.fetch_add(1, std::memory_order_relaxed) + 1;
        queued = m_queue.pushPair(on, off);
    } else {
        queued = m_queue.pushPair(first, second);
    }
    if (!queued)
        return false;
    wakeIfFirst(std::min(first.time, second.time));
    return true;
}

void AbstractInstrument::wakeIfFirst(QmdVorma::Ticks time)
{
    // A message behind the first one is due no sooner than what the thread
    // already sleeps for; only a new first message needs it awake.
    QmdVorma::Ticks first = 0;
    if (m_queue.nextTime(&first) && first >= time)
        wake();
}

bool AbstractInstrument::sendNow(const MidiOutputMessage &message)
{
    return sendMessages(std::vector<MidiOutputMessage>{message});
}

void AbstractInstrument::setWakeLeadNs(quint64 ns)
{
    m_leadNs.store(qBound(MinLeadNs, ns, MaxLeadNs), std::memory_order_relaxed);
}

void AbstractInstrument::play()
{
    // Taken before the thread can see it playing: what falls due from now
    // on is played, what fell due before may have fallen due unheard.
    AbstractSync *clock = sync();
    m_playedAt.store(clock ? clock->currentTicks() : 0);
    AbstractOutputThread::play();
}

void AbstractInstrument::reset()
{
    m_queue.clear();
}

void AbstractInstrument::onInstrumentDataEffected(QmdItemId, const QStringList &, QmdRequestId)
{
}

void AbstractInstrument::processOutput()
{
    AbstractSync *clock = sync();
    if (!clock)
        return;
    if (m_clockRanWhilePaused) {
        // What was due before play() fell due unheard; what play() found
        // due at its very tick is played.
        m_clockRanWhilePaused = false;
        const QmdVorma::Ticks playedAt = m_playedAt.load();
        if (playedAt != 0)
            dropDue(playedAt - 1);
    }
    // A document's instrument plays its clock's time line: what the voice
    // groups queued for the start waits until the clock runs (its start
    // wakes the thread). The thru instrument sends whatever its clock does.
    if (m_id != 0 && !clock->isPlaying())
        return;
    if (!awaitFirstDue(clock))
        return;
    m_batch.clear();
    quint64 takenAt = 0;
    const quint64 now = currentTimeNs();
    const QmdVorma::Ticks reached = clock->currentTicks();
    m_queue.takeDue(m_batch, BatchLimit, reached, &takenAt);
    // A batch that fails is lost; its notes never sound, and the port
    // sends none of their note-offs.
    if (m_batch.empty())
        return;
    // The batch fell due with its last message: a pass that came late
    // hands the port the time the grid meant, not the time of the pass.
    const quint64 past = clock->ticksToNs(reached - std::min(reached, m_batch.back().time));
    sendDue(m_batch, takenAt, now - std::min(now, past));
}

bool AbstractInstrument::sendDue(const std::vector<MidiOutputMessage> &batch, quint64, quint64)
{
    return sendMessages(batch);
}

void AbstractInstrument::processWhilePaused()
{
    AbstractSync *clock = sync();
    if (!clock)
        return;
    // Once the clock has run during the pause, everything up to its
    // position fell due unheard, also when it has stopped since.
    if (clock->isPlaying())
        m_clockRanWhilePaused = true;
    if (m_clockRanWhilePaused)
        dropDue(clock->currentTicks());
}

quint64 AbstractInstrument::nextPausedPassNs(quint64 now)
{
    AbstractSync *clock = sync();
    QmdVorma::Ticks first = 0;
    quint64 due = 0;
    // Timing changes (the clock starting) and a new first message wake the
    // thread anyway.
    if (!clock || !clock->isPlaying() || !m_queue.nextTime(&first) || !clock->dueTimeNs(first, &due))
        return UntilWoken;
    return std::min(due, now + IdleWakeMs * 1000000u);
}

void AbstractInstrument::dropDue(QmdVorma::Ticks through)
{
    for (;;) {
        m_batch.clear();
        if (m_queue.takeDue(m_batch, BatchLimit, through) == 0)
            break;
    }
}

bool AbstractInstrument::awaitFirstDue(AbstractSync *clock)
{
    const quint64 now = currentTimeNs();
    if (passFollowsTimedWake() && m_plannedWakeNs != 0 && now >= m_plannedWakeNs) {
        // A timed wake: how late it came sets the lead, which then fades
        // by 1/64 a wake while the machine stays calm.
        const quint64 late = now - m_plannedWakeNs;
        const quint64 lead = m_leadNs.load(std::memory_order_relaxed);
        m_leadNs.store(qBound(MinLeadNs, std::max(lead - lead / 64, 2 * late), MaxLeadNs), std::memory_order_relaxed);
    }
    m_plannedWakeNs = 0;
    QmdVorma::Ticks first = 0;
    quint64 due = 0;
    if (!m_queue.nextTime(&first))
        return false;
    // A clock that stands gives no time: what it has reached is due.
    if (!clock->dueTimeNs(first, &due) || due <= now)
        return true;
    // Not yet, also when the clock has reached it: a start's lead-in.
    if (due - now > m_leadNs.load(std::memory_order_relaxed))
        return false;
    while (currentTimeNs() < due)
        relaxWhileWatching();
    return true;
}

quint64 AbstractInstrument::nextPassNs(quint64 now)
{
    const quint64 idle = now + IdleWakeMs * 1000000u;
    AbstractSync *clock = sync();
    QmdVorma::Ticks first = 0;
    quint64 due = 0;
    m_plannedWakeNs = 0;
    if (!clock || !m_queue.nextTime(&first) || !clock->dueTimeNs(first, &due))
        return idle;
    // Within the lead the next pass watches the clock for it at once: a
    // sleep to its very time would end as late as the machine wakes the
    // thread, which is what the lead is for.
    const quint64 lead = m_leadNs.load(std::memory_order_relaxed);
    if (due <= now + lead)
        return now;
    m_plannedWakeNs = std::min(due - lead, idle);
    return m_plannedWakeNs;
}
