#include "midi/JackMidiClient.h"

#include "midi/DeadlineQueue.h"
#include "midi/Platform.h"

#include <QDebug>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VORMA_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORMA_LEAK_CHECKS 1
#endif
#endif
#ifdef VORMA_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// More ports than a document opens: eight instruments on eight ports, the
// clocks and the sync inputs come to a few dozen.
constexpr int SlotCount = 512;
// Room for a few thousand messages a period on one output: 128 notes an
// arrival on sixteen channels fit many times over.
constexpr std::size_t RingBytes = std::size_t(1) << 16;
constexpr std::size_t HeaderBytes = sizeof(quint64) + sizeof(quint16);
constexpr auto RetryPause = std::chrono::milliseconds(20);
// A note-on that reaches the process callback this long after its due time
// is dropped, with its note-off: a server that stalled (stopped, or a
// driver that hung) would otherwise play every note that fell due meanwhile
// on one frame. Four periods, but never less than the engine's own threads
// may be late on a busy machine.
constexpr int StalePeriods = 4;
constexpr double StaleFloorUs = 50000.0;
// How often a closed output's port is looked at while its last messages
// wait for the server's cycles.
constexpr long RetirePauseNs = 10000000;
// How often the follower tries for a server while ports of ours have none.
constexpr long FollowPauseNs = 250000000;

void quietJackMessage(const char *) {}

void quietenJack()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(quietJackMessage);
        jack_set_info_function(quietJackMessage);
    });
}

void futexWake(std::atomic<std::uint32_t> &word)
{
    word.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// False when the wait timed out.
bool futexWait(std::atomic<std::uint32_t> &word, std::uint32_t seen, long timeoutNs)
{
    const timespec pause{timeoutNs / 1000000000, timeoutNs % 1000000000};
    const long woken = syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAIT_PRIVATE, seen,
                               timeoutNs > 0 ? &pause : nullptr, nullptr, 0);
    return !(woken != 0 && errno == ETIMEDOUT);
}

// Woken when a server goes away, so that the follower looks for the next
// one (see JackPort below).
std::atomic<std::uint32_t> followWord{0};

enum SlotState : int {
    Free,     // ordinary threads only
    Output,   // the process callback writes its ring to the port
    Draining, // as Output, but nothing is sent any more
    Input,    // the process callback reads the port into the sink
    Drained,  // closed, waiting to be named a spare; as Spare for the callbacks
    Spare,    // a port not in use; the process callback empties an output's
    Retiring, // the callbacks leave it alone; ordinary threads only
};

// One port of ours. What the callbacks read is written before the state
// that lets them read it is stored, and changed only in Free or Retiring.
struct Slot
{
    std::atomic<int> state{Free};
    jack_port_t *port = nullptr;
    bool output = false;
    // An output's messages: a header (due time, size) and the bytes, one
    // after another. One sender at a time writes and moves head; the
    // process callback reads and moves tail. Counts of bytes, not places.
    std::unique_ptr<unsigned char[]> ring; // made when first used for an output
    // Note-ons dropped as stale, by channel and key, whose note-offs are
    // dropped too: the process callback's own, made with the ring.
    std::unique_ptr<quint16[]> dropped;
    std::atomic<std::size_t> head{0};
    std::atomic<std::size_t> tail{0};
    // An input's.
    MidiInputSink *sink = nullptr;
    std::atomic<int> ignoreFlags{0};
    // The process callback's own.
    jack_time_t lastUsecs = 0;
    bool delivered = false;

    void copyIn(std::size_t at, const void *from, std::size_t size)
    {
        const std::size_t first = std::min(size, RingBytes - at % RingBytes);
        std::memcpy(ring.get() + at % RingBytes, from, first);
        std::memcpy(ring.get(), static_cast<const unsigned char *>(from) + first, size - first);
    }

    void copyOut(std::size_t at, void *to, std::size_t size) const
    {
        const std::size_t first = std::min(size, RingBytes - at % RingBytes);
        std::memcpy(to, ring.get() + at % RingBytes, first);
        std::memcpy(static_cast<unsigned char *>(to) + first, ring.get(), size - first);
    }
};

// An output's link that the client makes again when the port it goes to
// comes back.
struct KeptLink
{
    quint64 id = 0;
    QByteArray own;
    QByteArray other;
    bool output = true; // own sends to other
};

QByteArray ownPortName(const QString &rawName, MidiDirection direction, int serial)
{
    QString other = rawName;
    const int colon = other.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        other[colon] = QLatin1Char('/');
    QString name = (direction == MidiDirection::Output ? QStringLiteral("to ") : QStringLiteral("from ")) + other;
    if (serial > 1)
        name += QLatin1Char(' ') + QString::number(serial);
    return name.toUtf8();
}

} // namespace

struct JackMidiClient::Shared
{
    jack_client_t *client = nullptr;
    QString name;
    std::atomic<bool> lost{false};
    DeadlineQueue requests;

    std::array<Slot, SlotCount> slotTable;
    // How many slots from the first have ever been used: the callbacks
    // look no further.
    std::atomic<int> slotsUsed{0};
    std::mutex slotsMutex; // ordinary threads only: who takes a Free slot

    // Advanced on entry to and exit from each run of a callback that reads
    // the slots: odd while one runs. A slot taken out of use is left alone
    // by every run that begins after, so once a run under way has ended it
    // may be reused.
    std::atomic<std::uint64_t> processRuns{0};
    std::atomic<std::uint64_t> latencyRuns{0};

    // Ports that appeared or were renamed, by their count: written by
    // libjack's notification thread alone, read by the relinking thread,
    // which looks at every kept link when it has fallen further behind.
    static constexpr std::uint32_t Remembered = 64;
    std::array<std::atomic<jack_port_id_t>, Remembered> added{};
    std::atomic<std::uint32_t> portsAdded{0}; // a futex word
    std::atomic<bool> stopRelinking{false};
    std::mutex keptMutex; // ordinary threads only
    std::vector<KeptLink> kept;
    quint64 lastKept = 0;

    // ---- libjack's threads ------------------------------------------------

    static int process(jack_nframes_t frames, void *self)
    {
        auto *s = static_cast<Shared *>(self);
        s->processRuns.fetch_add(1);
        jack_nframes_t cycleFrames = 0;
        jack_time_t cycleUsecs = 0, nextUsecs = 0;
        float periodUsecs = 0;
        const bool timed =
            jack_get_cycle_times(s->client, &cycleFrames, &cycleUsecs, &nextUsecs, &periodUsecs) == 0
            && periodUsecs > 0;
        // JACK's clock and ours are both monotonic; read together, their
        // difference maps our due times onto the cycle's.
        const jack_time_t jackNow = jack_get_time();
        const qint64 jackMinusOursUs = qint64(jackNow) - qint64(currentTimeNs() / 1000u);
        // A server that has fallen behind (a dummy driver on a busy
        // machine, after xruns) dates its cycles long before they run: the
        // cycle is then taken to begin now, so messages keep their spacing.
        if (timed && (cycleUsecs > jackNow || double(jackNow - cycleUsecs) >= periodUsecs))
            cycleUsecs = jackNow;
        const int used = s->slotsUsed.load(std::memory_order_acquire);
        for (int i = 0; i < used; ++i) {
            Slot &slot = s->slotTable[std::size_t(i)];
            const int state = slot.state.load();
            if (state == Output || state == Draining) {
                const bool wasEmpty = writeOutput(slot, frames, timed, cycleUsecs, periodUsecs, jackMinusOursUs);
                // What went out in the cycle before has been read by now,
                // and this cycle's buffer is empty: the port may go.
                int draining = Draining;
                if (wasEmpty && state == Draining)
                    slot.state.compare_exchange_strong(draining, Drained);
            } else if ((state == Spare || state == Drained) && slot.output) {
                // Linked by hand, it carries nothing; a buffer not cleared
                // would be read again in every cycle.
                if (void *buffer = jack_port_get_buffer(slot.port, frames))
                    jack_midi_clear_buffer(buffer);
            } else if (state == Input) {
                // A cycle the server gave no times for is dated when it
                // runs: dated 0, every delta in it would be 0.
                readInput(slot, frames, timed ? cycleUsecs : jackNow, timed ? periodUsecs : 0.0f);
            }
        }
        s->processRuns.fetch_add(1);
        return 0;
    }

    // Each message at the frame of its due time one period later: the
    // cycle now running holds what fell due during the last one. One that
    // fell due since this cycle began waits for the next; frames never go
    // back within a cycle. A note-on older than the stale bound is dropped,
    // and one note-off of its key with it, so a note-off of a note that
    // sounded always goes. True when the ring was empty as the cycle began.
    static bool writeOutput(Slot &slot, jack_nframes_t frames, bool timed, jack_time_t cycleUsecs,
                            float periodUsecs, qint64 jackMinusOursUs)
    {
        void *buffer = jack_port_get_buffer(slot.port, frames);
        if (!buffer)
            return false;
        jack_midi_clear_buffer(buffer);
        const std::size_t head = slot.head.load(std::memory_order_acquire);
        std::size_t tail = slot.tail.load(std::memory_order_relaxed);
        const bool wasEmpty = tail == head;
        const double staleUsecs = std::max(double(StalePeriods) * periodUsecs, StaleFloorUs);
        jack_nframes_t last = 0;
        while (tail != head) {
            quint64 dueNs = 0;
            quint16 size = 0;
            slot.copyOut(tail, &dueNs, sizeof dueNs);
            slot.copyOut(tail + sizeof dueNs, &size, sizeof size);
            const std::size_t next = tail + HeaderBytes + size;
            unsigned char message[3] = {0, 0, 0};
            slot.copyOut(tail + HeaderBytes, message, std::min<std::size_t>(size, sizeof message));
            const bool note = size == 3 && (message[0] & 0xE0) == 0x80;
            const bool noteOn = note && (message[0] & 0xF0) == 0x90 && message[2] != 0;
            quint16 *dropped = note ? &slot.dropped[(message[0] & 0x0F) * 128 + (message[1] & 0x7F)] : nullptr;
            jack_nframes_t frame = last;
            if (dueNs != MidiNoDueTime && timed) {
                const qint64 dueUsecs = qint64(dueNs / 1000u) + jackMinusOursUs;
                const double at = double(dueUsecs - qint64(cycleUsecs)) * frames / periodUsecs + frames;
                if (at >= frames && at < 2.0 * frames)
                    break;
                if (noteOn && double(qint64(cycleUsecs) - dueUsecs) > staleUsecs) {
                    if (*dropped != 0xFFFF)
                        ++*dropped;
                    tail = next;
                    continue;
                }
                frame = at >= frames ? frames - 1 : jack_nframes_t(std::max(at, double(last)));
            }
            if (note && !noteOn && *dropped != 0) {
                --*dropped;
                tail = next;
                continue;
            }
            unsigned char *bytes = jack_midi_event_reserve(buffer, frame, size);
            if (!bytes)
                break; // the period's buffer is full: the rest goes next
            slot.copyOut(tail + HeaderBytes, bytes, size);
            last = frame;
            tail = next;
        }
        slot.tail.store(tail, std::memory_order_release);
        return wasEmpty;
    }

    static void readInput(Slot &slot, jack_nframes_t frames, jack_time_t cycleUsecs, float periodUsecs)
    {
        void *buffer = jack_port_get_buffer(slot.port, frames);
        if (!buffer)
            return;
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        const int flags = slot.ignoreFlags.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                continue;
            if (midiIgnores(flags, event.buffer[0]))
                continue;
            // Deltas count from the message delivered before, so those of
            // ignored ones carry into the next: they add up to the driver's
            // own time.
            const jack_time_t usecs = cycleUsecs + jack_time_t(double(event.time) * periodUsecs / frames);
            const double delta =
                slot.delivered && usecs > slot.lastUsecs ? double(usecs - slot.lastUsecs) / 1e6 : 0.0;
            slot.lastUsecs = std::max(usecs, slot.lastUsecs);
            slot.delivered = true;
            slot.sink->driverMessage(delta, event.buffer, event.size);
        }
    }

    // Our outputs' messages leave one period after they fell due.
    static void onLatency(jack_latency_callback_mode_t mode, void *self)
    {
        auto *s = static_cast<Shared *>(self);
        if (mode != JackCaptureLatency)
            return;
        s->latencyRuns.fetch_add(1);
        jack_latency_range_t range;
        range.min = range.max = jack_get_buffer_size(s->client);
        const int used = s->slotsUsed.load(std::memory_order_acquire);
        for (int i = 0; i < used; ++i) {
            Slot &slot = s->slotTable[std::size_t(i)];
            const int state = slot.state.load();
            if (state == Output || state == Draining)
                jack_port_set_latency_range(slot.port, JackCaptureLatency, &range);
        }
        s->latencyRuns.fetch_add(1);
    }

    static void onShutdown(jack_status_t, const char *, void *self)
    {
        auto *s = static_cast<Shared *>(self);
        s->lost.store(true);
        futexWake(s->portsAdded);
        futexWake(s->retireWord);
        futexWake(followWord);
    }

    static void noteAdded(Shared *s, jack_port_id_t port)
    {
        const std::uint32_t count = s->portsAdded.load(std::memory_order_relaxed);
        s->added[count % Remembered].store(port, std::memory_order_relaxed);
        futexWake(s->portsAdded);
    }

    static void onPortRegistration(jack_port_id_t port, int registered, void *self)
    {
        if (registered)
            noteAdded(static_cast<Shared *>(self), port);
    }

    static void onPortRename(jack_port_id_t port, const char *, const char *, void *self)
    {
        noteAdded(static_cast<Shared *>(self), port);
    }

    // ---- Ordinary threads -------------------------------------------------

    // Returns once no run of the callback that began before the call is
    // under way; false when one still is after the deadline.
    static bool waitOut(const std::atomic<std::uint64_t> &runs, quint64 deadlineNs)
    {
        const std::uint64_t seen = runs.load();
        while (seen % 2 == 1 && runs.load() == seen) {
            if (currentTimeNs() >= deadlineNs)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // A request to the server on the client's thread, waited for until
    // MidiAnswerNs have passed; false when it was not answered in time or
    // the server is gone. What a late request made is undone by late().
    template <class Work, class Late>
    bool request(Work work, Late late, std::invoke_result_t<Work &> *result)
    {
        if (lost.load())
            return false;
        if (requests.call(currentTimeNs() + MidiAnswerNs, std::move(work), std::move(late), result))
            return true;
        qDebug() << "MIDI:" << DeadlineQueue::unanswered().constData();
        return false;
    }

    // A slot for a port of that direction: one with a spare port when there
    // is one, else one without a port. It is taken: nobody else takes it.
    int takeSlot(bool output)
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        for (int i = 0; i < slotsUsed.load(); ++i) {
            Slot &slot = slotTable[std::size_t(i)];
            if (slot.state.load() == Spare && slot.output == output) {
                slot.state.store(Retiring);
                return i;
            }
        }
        for (int i = 0; i < SlotCount; ++i) {
            Slot &slot = slotTable[std::size_t(i)];
            if (slot.state.load() == Free && !slot.port) {
                slot.output = output;
                slot.state.store(Retiring); // taken: nobody else takes it
                if (i >= slotsUsed.load())
                    slotsUsed.store(i + 1, std::memory_order_release);
                return i;
            }
        }
        return -1;
    }

    // A name no port of ours has now.
    QByteArray freeName(const QString &rawName, MidiDirection direction)
    {
        for (int serial = 1;; ++serial) {
            const QByteArray name = ownPortName(rawName, direction, serial);
            const QByteArray full = this->name.toUtf8() + ':' + name;
            if (!jack_port_by_name(client, full.constData()))
                return name;
        }
    }

    // Registers a port in the slot, or names its spare port, on the
    // client's thread; false when the server did not do it in time. A port
    // the server made too late stays as it is.
    bool registerPort(Slot &slot, const QByteArray &name, unsigned long flags)
    {
        if (slot.port) {
            int renamed = -1;
            jack_port_t *port = slot.port;
            // A link made by hand to the spare would carry the next user's
            // messages to a port it never chose.
            return request(
                       [this, port, name] {
                           jack_port_disconnect(client, port);
                           return jack_port_rename(client, port, name.constData());
                       },
                       [](int) {}, &renamed)
                   && renamed == 0;
        }
        jack_port_t *port = nullptr;
        const bool inTime = request(
            [this, name, flags] {
                return jack_port_register(client, name.constData(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
            },
            [this, output = bool(flags & JackPortIsOutput)](jack_port_t *late) {
                if (late && !lost.load())
                    keepSpare(late, output);
            },
            &port);
        if (!inTime || !port)
            return false;
        slot.port = port;
        return true;
    }

    // A port the server made after its open gave up on it, kept as a spare.
    // On the client's thread.
    void keepSpare(jack_port_t *port, bool output)
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        for (int i = 0; i < SlotCount; ++i) {
            Slot &slot = slotTable[std::size_t(i)];
            if (slot.state.load() == Free && !slot.port) {
                const QByteArray spare = "spare " + QByteArray::number(i + 1);
                jack_port_rename(client, port, spare.constData());
                slot.port = port;
                slot.output = output;
                if (i >= slotsUsed.load())
                    slotsUsed.store(i + 1, std::memory_order_release);
                slot.state.store(Spare);
                return;
            }
        }
    }

    enum class Link { Made, PortGone, Refused };

    // Links the ports, by their names, and waits until the link shows: it
    // does once the server has begun another cycle.
    Link link(const QByteArray &from, const QByteArray &to, const QByteArray &other)
    {
        const quint64 giveUpAt = currentTimeNs() + MidiAnswerNs;
        for (;;) {
            int result = -1;
            if (!request([this, from, to] { return jack_connect(client, from.constData(), to.constData()); },
                         [](int) {}, &result))
                return Link::Refused;
            if (result == 0 || result == EEXIST) {
                if (linkShows(other, from == other ? to : from, giveUpAt))
                    return Link::Made;
            } else if (!jack_port_by_name(client, other.constData())) {
                return Link::PortGone;
            }
            // A busy server turns a request away now and then.
            if (lost.load() || currentTimeNs() + quint64(std::chrono::nanoseconds(RetryPause).count()) >= giveUpAt)
                return Link::Refused;
            std::this_thread::sleep_for(RetryPause);
        }
    }

    bool linkedNow(const QByteArray &other, const QByteArray &own) const
    {
        if (lost.load())
            return false;
        jack_port_t *port = jack_port_by_name(client, own.constData());
        return port && jack_port_connected_to(port, other.constData());
    }

    bool linkShows(const QByteArray &other, const QByteArray &own, quint64 deadlineNs) const
    {
        for (;;) {
            if (linkedNow(other, own))
                return true;
            if (lost.load() || currentTimeNs() >= deadlineNs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Takes the slot out of use. No sink is called after this returns. An
    // output's messages all reach the port first, however long the server
    // takes to run its cycles again (a server that hangs holds them until
    // it goes on): the process callback lets the port go once its ring is
    // empty. Nothing here waits for the server, so closing never holds up
    // a later open; the retiring thread names the port a spare.
    //
    // The port stays, unlinked and named a spare, for the next open of its
    // direction: libjack's thread that hears from the server walks the
    // client's list of ports without a lock (to work out latencies, each
    // time any program's ports change), and removing a port from that list
    // while the client runs crashed it now and then.
    bool retire(int index)
    {
        Slot &slot = slotTable[std::size_t(index)];
        if (!slot.port) { // never registered
            std::lock_guard<std::mutex> lock(slotsMutex);
            slot.sink = nullptr;
            slot.state.store(Free);
            return true;
        }
        if (lost.load())
            return true; // the server took the port; the slot stays taken
        if (slot.state.load() == Output) {
            slot.state.store(Draining);
        } else {
            slot.state.store(Retiring);
            if (!waitOut(processRuns, currentTimeNs() + MidiAnswerNs)) {
                qDebug("MIDI: the JACK process callback does not return: leaving a port of ours");
                return false;
            }
            slot.state.store(Drained);
        }
        futexWake(retireWord);
        return true;
    }

    // The retiring thread: each port let go of is named a spare, one at a
    // time, so that an open waits behind one such request at most.
    void retireClosed()
    {
        applyCurrentThreadPriority(QThread::NormalPriority);
        for (;;) {
            const std::uint32_t seen = retireWord.load(std::memory_order_acquire);
            if (stopRelinking.load() || lost.load())
                return;
            bool waiting = false, unanswered = false;
            const int used = slotsUsed.load(std::memory_order_acquire);
            for (int i = 0; i < used && !unanswered; ++i) {
                const int state = slotTable[std::size_t(i)].state.load();
                if (state == Draining)
                    waiting = true;
                else if (state == Drained)
                    unanswered = !makeSpare(i);
            }
            waiting = waiting || unanswered;
            futexWait(retireWord, seen, waiting ? RetirePauseNs : 0);
        }
    }

    // False when the server did not answer in time: tried again later.
    bool makeSpare(int index)
    {
        Slot &slot = slotTable[std::size_t(index)];
        jack_port_t *port = slot.port;
        const QByteArray spare = "spare " + QByteArray::number(index + 1);
        int renamed = -1;
        if (!request(
                [this, port, spare] {
                    jack_port_disconnect(client, port);
                    return jack_port_rename(client, port, spare.constData());
                },
                [](int) {}, &renamed))
            return false;
        std::lock_guard<std::mutex> lock(slotsMutex);
        slot.sink = nullptr;
        slot.state.store(Spare);
        return true;
    }

    // ---- Kept links ------------------------------------------------------

    quint64 keepLink(const QByteArray &own, const QByteArray &other, bool output)
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        kept.push_back({++lastKept, own, other, output});
        return lastKept;
    }

    void dropLink(quint64 id)
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        kept.erase(std::remove_if(kept.begin(), kept.end(), [id](const KeptLink &k) { return k.id == id; }),
                   kept.end());
    }

    std::vector<KeptLink> keptTo(const std::vector<QByteArray> &names, const std::vector<quint64> &ids, bool all)
    {
        std::vector<KeptLink> found;
        std::lock_guard<std::mutex> lock(keptMutex);
        for (const KeptLink &k : kept) {
            if (all || std::find(names.begin(), names.end(), k.other) != names.end()
                || std::find(ids.begin(), ids.end(), k.id) != ids.end())
                found.push_back(k);
        }
        return found;
    }

    // The relinking thread: each time ports appeared, the kept links to a
    // port of a name that appeared are made again. What the server turns
    // away is tried again a few times a little later.
    void relinkReturned()
    {
        applyCurrentThreadPriority(QThread::NormalPriority);
        constexpr int Retries = 50;
        constexpr long RetryPauseNs = 10000000;
        std::uint32_t handled = portsAdded.load(std::memory_order_acquire);
        std::vector<quint64> retrying;
        int retries = 0;
        for (;;) {
            const std::uint32_t seen = portsAdded.load(std::memory_order_acquire);
            if (stopRelinking.load() || lost.load())
                return;
            if (seen == handled) {
                if (!futexWait(portsAdded, seen, retries > 0 ? RetryPauseNs : 0) && retries > 0) {
                    --retries;
                    retrying = relink(keptTo({}, retrying, false));
                    if (retrying.empty())
                        retries = 0;
                }
                continue;
            }
            std::vector<QByteArray> names;
            if (seen - handled <= Remembered) {
                for (std::uint32_t count = handled; count != seen; ++count) {
                    // From the server's shared graph: a port number taken
                    // again since names the port that holds it now, whose
                    // own appearance is heard of as well.
                    const jack_port_id_t id = added[count % Remembered].load(std::memory_order_relaxed);
                    if (const char *name = jack_port_name(jack_port_by_id(client, id)))
                        names.emplace_back(name);
                }
            }
            const bool missed = seen - handled > Remembered
                                || portsAdded.load(std::memory_order_acquire) - handled > Remembered;
            handled = seen;
            retrying = relink(keptTo(names, retrying, missed));
            retries = retrying.empty() ? 0 : Retries;
        }
    }

    // Links again those kept links whose port is there and not linked to;
    // returns the ids of those the server turned away.
    std::vector<quint64> relink(const std::vector<KeptLink> &links)
    {
        std::vector<quint64> failed;
        for (const KeptLink &k : links) {
            if (lost.load() || stopRelinking.load())
                return {};
            if (!jack_port_by_name(client, k.other.constData()) || linkedNow(k.other, k.own))
                continue;
            int result = -1;
            const QByteArray &from = k.output ? k.own : k.other;
            const QByteArray &to = k.output ? k.other : k.own;
            const bool answered = request(
                [this, from, to] { return jack_connect(client, from.constData(), to.constData()); }, [](int) {},
                &result);
            if (!answered || (result != 0 && result != EEXIST))
                failed.push_back(k.id);
        }
        return failed;
    }

    std::thread relinker;
    std::atomic<std::uint32_t> retireWord{0}; // a futex word
    std::thread retirer;
};

namespace {

using Shared = JackMidiClient::Shared;

std::mutex clientsMutex;
// Never destroyed: libjack's threads use the client until the process ends
// unless the program closes it at exit.
std::shared_ptr<Shared> &programClient = *new std::shared_ptr<Shared>; // under clientsMutex
// An open of a client that the server has not answered yet: every open
// meanwhile gives up at once, so a server that hangs costs one caller one
// deadline, not each of them one of their own.
std::atomic<bool> openLate{false};

// A client of a lost server, or of one that does not answer, is never
// closed, and what libjack's threads use of it stays for good.
void leave(std::shared_ptr<Shared> client)
{
    auto *left = new std::shared_ptr<Shared>(std::move(client));
#ifdef VORMA_LEAK_CHECKS
    __lsan_ignore_object(left);
#endif
    (void)left;
}

// The program's client when one is open and its server is there.
std::shared_ptr<Shared> liveClient()
{
    std::lock_guard<std::mutex> lock(clientsMutex);
    return programClient && !programClient->lost.load() ? programClient : nullptr;
}

std::shared_ptr<Shared> openClient()
{
    quietenJack();
    std::lock_guard<std::mutex> lock(clientsMutex);
    if (programClient && !programClient->lost.load())
        return programClient;
    if (openLate.load())
        return nullptr;
    if (programClient) {
        qDebug("MIDI: the JACK server has gone");
        leave(std::move(programClient));
    }
    auto shared = std::make_shared<Shared>();
    jack_client_t *client = nullptr;
    Shared *s = shared.get();
    const bool inTime = shared->requests.call(
        currentTimeNs() + MidiAnswerNs,
        [s] {
            std::lock_guard<std::mutex> lifecycle(JackMidiClient::clientLifecycleMutex());
            jack_status_t status;
            jack_client_t *c = jack_client_open("Vorma", JackNoStartServer, &status);
            if (!c)
                return c;
            s->client = c;
            s->name = QString::fromUtf8(jack_get_client_name(c));
            jack_on_info_shutdown(c, &Shared::onShutdown, s);
            if (jack_set_process_callback(c, &Shared::process, s) != 0
                || jack_set_latency_callback(c, &Shared::onLatency, s) != 0
                || jack_set_port_registration_callback(c, &Shared::onPortRegistration, s) != 0
                || jack_set_port_rename_callback(c, &Shared::onPortRename, s) != 0 || jack_activate(c) != 0) {
                jack_client_close(c);
                s->client = nullptr;
                return static_cast<jack_client_t *>(nullptr);
            }
            return c;
        },
        // A server that answered this late is one we do not use.
        [keep = shared](jack_client_t *late) {
            if (late) {
                std::lock_guard<std::mutex> lifecycle(JackMidiClient::clientLifecycleMutex());
                jack_client_close(late);
            }
            openLate.store(false);
        },
        &client);
    if (!inTime) {
        openLate.store(true);
        qDebug() << "MIDI: no JACK server now -" << DeadlineQueue::unanswered().constData();
    }
    if (!inTime || !client)
        return nullptr;
    shared->relinker = std::thread([s] { s->relinkReturned(); });
    shared->retirer = std::thread([s] { s->retireClosed(); });
    programClient = shared;
    return shared;
}

// A port of ours as its user holds it, the same through a restart of the
// server. While its server is gone an output takes what it is sent, and
// nothing is heard; the follower then gives it a port of the same name on
// the next server's client, linked as soon as the port it names is there.
// Its user never sees the server go: a lost server is not a failed port,
// and the name the user chose stays chosen. Which client and slot it has
// is under its mutex, which a send takes for a moment only.
struct JackPort
{
    JackPort(bool output_, QByteArray other_, MidiInputSink *sink_, int ignoreFlags_)
        : output(output_)
        , other(std::move(other_))
        , sink(sink_)
        , ignoreFlags(ignoreFlags_)
    {
    }

    const bool output;
    const QByteArray other; // the raw name of the port it links to
    MidiInputSink *const sink; // an input's
    std::atomic<int> ignoreFlags;

    // A port registered for it on a client, not yet in use.
    struct Attached
    {
        int slot = -1;
        QByteArray own; // full name
        quint64 kept = 0;
    };

    PriorityInheritanceMutex mutex;
    bool closed = false;            // under mutex
    std::shared_ptr<Shared> shared; // under mutex: its client
    Attached at;                    // under mutex: its port there

    Shared::Link link(Shared &s, const QByteArray &own) const
    {
        return output ? s.link(own, other, other) : s.link(other, own, other);
    }

    // Registers a port for it on the client, in a slot taken for it, named
    // after the port it links to; the slot is -1 when that fails.
    Attached attach(Shared &s) const
    {
        Attached a;
        const int index = s.takeSlot(output);
        if (index < 0) {
            qDebug("MIDI: no room for another JACK port");
            return a;
        }
        Slot &slot = s.slotTable[std::size_t(index)];
        if (output) {
            if (!slot.ring) {
                slot.ring.reset(new unsigned char[RingBytes]);
                slot.dropped.reset(new quint16[16 * 128]);
            }
            std::fill_n(slot.dropped.get(), 16 * 128, quint16(0));
            slot.head.store(0);
            slot.tail.store(0);
        } else {
            slot.sink = sink;
            slot.ignoreFlags.store(ignoreFlags.load());
            slot.delivered = false;
        }
        const QByteArray name =
            s.freeName(QString::fromUtf8(other), output ? MidiDirection::Output : MidiDirection::Input);
        if (!s.registerPort(slot, name, output ? JackPortIsOutput : JackPortIsInput)) {
            s.retire(index);
            return a;
        }
        a.slot = index;
        a.own = s.name.toUtf8() + ':' + name;
        return a;
    }

    // Puts the port attached into use, unless the port was closed or given
    // another client meanwhile: that one is then let go, and the result
    // is false. The callbacks use it from here on.
    bool install(const std::shared_ptr<Shared> &s, const Attached &a)
    {
        {
            std::lock_guard<PriorityInheritanceMutex> lock(mutex);
            if (!closed && !(shared && !shared->lost.load())) {
                shared = s;
                at = a;
                s->slotTable[std::size_t(a.slot)].state.store(output ? Output : Input);
                return true;
            }
        }
        s->dropLink(a.kept);
        s->retire(a.slot);
        return false;
    }

    bool lostServer()
    {
        std::lock_guard<PriorityInheritanceMutex> lock(mutex);
        return !closed && shared && shared->lost.load();
    }

    // A port on the client s in place of the one its lost server took,
    // linked again whenever the port it names appears.
    bool reattach(const std::shared_ptr<Shared> &s)
    {
        Attached a = attach(*s);
        if (a.slot < 0)
            return false;
        a.kept = s->keepLink(a.own, other, output);
        if (!install(s, a))
            return false;
        link(*s, a.own);
        return true;
    }

    bool close()
    {
        std::shared_ptr<Shared> s;
        Attached a;
        {
            std::lock_guard<PriorityInheritanceMutex> lock(mutex);
            if (closed)
                return true;
            closed = true;
            s = std::move(shared);
            a = at;
        }
        if (!s)
            return true;
        s->dropLink(a.kept);
        return s->retire(a.slot);
    }

    // Its client and its port's full name there; false once closed.
    bool current(std::shared_ptr<Shared> *s, QByteArray *own)
    {
        std::lock_guard<PriorityInheritanceMutex> lock(mutex);
        if (closed || !shared)
            return false;
        *s = shared;
        *own = at.own;
        return true;
    }

    bool reaches()
    {
        std::shared_ptr<Shared> s;
        QByteArray own;
        return current(&s, &own) && s->linkedNow(other, own);
    }

    // Links it once more; a port whose server went is first given one on
    // the client open now, when there is one.
    bool relink()
    {
        if (lostServer()) {
            const std::shared_ptr<Shared> live = liveClient();
            if (!live || !reattach(live))
                return false;
        }
        std::shared_ptr<Shared> s;
        QByteArray own;
        return current(&s, &own) && link(*s, own) == Shared::Link::Made;
    }
};

// The follower: ports of ours whose server went, each given a port on the
// next server's client as soon as one answers (tried every FollowPauseNs
// while any waits).
std::mutex followMutex;
std::vector<std::weak_ptr<JackPort>> &followed = *new std::vector<std::weak_ptr<JackPort>>; // under followMutex
bool followerStarted = false; // under followMutex
std::atomic<bool> stopFollowing{false};

std::vector<std::shared_ptr<JackPort>> portsWithoutServer()
{
    std::vector<std::shared_ptr<JackPort>> found;
    std::lock_guard<std::mutex> lock(followMutex);
    auto kept = followed.begin();
    for (const std::weak_ptr<JackPort> &weak : followed) {
        std::shared_ptr<JackPort> port = weak.lock();
        if (!port)
            continue;
        {
            std::lock_guard<PriorityInheritanceMutex> portLock(port->mutex);
            if (port->closed)
                continue;
        }
        *kept++ = weak;
        if (port->lostServer())
            found.push_back(std::move(port));
    }
    followed.erase(kept, followed.end());
    return found;
}

void followServer()
{
    applyCurrentThreadPriority(QThread::NormalPriority);
    for (;;) {
        const std::uint32_t seen = followWord.load(std::memory_order_acquire);
        if (stopFollowing.load())
            return;
        std::vector<std::shared_ptr<JackPort>> waiting = portsWithoutServer();
        if (!waiting.empty()) {
            if (const std::shared_ptr<Shared> s = openClient()) {
                for (const std::shared_ptr<JackPort> &port : waiting)
                    port->reattach(s);
                waiting = portsWithoutServer();
            }
        }
        futexWait(followWord, seen, waiting.empty() ? 0 : FollowPauseNs);
    }
}

void follow(const std::shared_ptr<JackPort> &port)
{
    std::lock_guard<std::mutex> lock(followMutex);
    followed.push_back(port);
    if (!followerStarted) {
        followerStarted = true;
        std::thread(followServer).detach();
    }
}

class JackOutputDevice : public MidiOutputDevice
{
public:
    explicit JackOutputDevice(std::shared_ptr<JackPort> port)
        : m_port(std::move(port))
    {
    }
    ~JackOutputDevice() override { close(); }

    bool send(const unsigned char *bytes, std::size_t size, quint64 dueNs) override
    {
        if (size == 0 || size > 0xFFFF)
            return false;
        JackPort &port = *m_port;
        std::lock_guard<PriorityInheritanceMutex> lock(port.mutex);
        if (port.closed || !port.shared)
            return false;
        // Its server is gone: nothing is heard until the follower gives the
        // port to the next server's client. Its user keeps the port.
        if (port.shared->lost.load())
            return true;
        Slot &slot = port.shared->slotTable[std::size_t(port.at.slot)];
        const std::size_t head = slot.head.load(std::memory_order_relaxed);
        const std::size_t tail = slot.tail.load(std::memory_order_acquire);
        if (RingBytes - (head - tail) < HeaderBytes + size)
            return false; // the server takes nothing: a full buffer fails
        const quint16 length = quint16(size);
        slot.copyIn(head, &dueNs, sizeof dueNs);
        slot.copyIn(head + sizeof dueNs, &length, sizeof length);
        slot.copyIn(head + HeaderBytes, bytes, size);
        slot.head.store(head + HeaderBytes + size, std::memory_order_release);
        return true;
    }

    bool close() override { return m_port->close(); }
    bool reachesPort() override { return m_port->reaches(); }
    bool relink() override { return m_port->relink(); }

private:
    const std::shared_ptr<JackPort> m_port;
};

class JackInputDevice : public MidiInputDevice
{
public:
    explicit JackInputDevice(std::shared_ptr<JackPort> port)
        : m_port(std::move(port))
    {
    }
    ~JackInputDevice() override { close(); }

    void setIgnoreFlags(int flags) override
    {
        JackPort &port = *m_port;
        std::lock_guard<PriorityInheritanceMutex> lock(port.mutex);
        port.ignoreFlags.store(flags);
        if (port.shared && !port.closed)
            port.shared->slotTable[std::size_t(port.at.slot)].ignoreFlags.store(flags);
    }

    bool close() override { return m_port->close(); }

private:
    const std::shared_ptr<JackPort> m_port;
};

} // namespace

std::shared_ptr<JackMidiClient> JackMidiClient::open()
{
    std::shared_ptr<Shared> shared = openClient();
    return shared ? std::shared_ptr<JackMidiClient>(new JackMidiClient(std::move(shared))) : nullptr;
}

bool JackMidiClient::closeAtExit()
{
    std::shared_ptr<Shared> s;
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        if (!programClient)
            return true;
        // A client whose server does not answer stays as it is: libjack's
        // threads use it for as long as the process runs.
        if (programClient->lost.load() || programClient->requests.stalled()) {
            std::fprintf(stderr, "MIDI: leaving the JACK client unclosed - its server is gone or does not answer\n");
            return false;
        }
        s = std::move(programClient);
        // No client opens after this one closes.
        stopFollowing.store(true);
        futexWake(followWord);
    }
    s->stopRelinking.store(true);
    futexWake(s->portsAdded);
    futexWake(s->retireWord);
    if (s->relinker.joinable())
        s->relinker.join();
    if (s->retirer.joinable())
        s->retirer.join();
    bool closed = false;
    Shared *raw = s.get();
    if (s->requests.call(
            currentTimeNs() + MidiAnswerNs,
            [raw] {
                // From now on nothing of ours asks the server anything.
                raw->lost.store(true);
                std::lock_guard<std::mutex> lifecycle(clientLifecycleMutex());
                return jack_client_close(raw->client) == 0;
            },
            [keep = s](bool) {}, &closed))
        return closed;
    leave(std::move(s));
    std::fprintf(stderr, "MIDI: leaving the JACK client unclosed - %s\n", DeadlineQueue::unanswered().constData());
    return false;
}

std::mutex &JackMidiClient::clientLifecycleMutex()
{
    static std::mutex mutex;
    return mutex;
}

JackMidiClient::JackMidiClient(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

JackMidiClient::~JackMidiClient() = default;

bool JackMidiClient::lost() const
{
    return m_shared->lost.load();
}

QString JackMidiClient::name() const
{
    return m_shared->name;
}

QStringList JackMidiClient::portNames(MidiDirection direction) const
{
    QStringList names;
    if (lost())
        return names;
    // Our inputs read from the ports that send (JACK outputs), and the
    // other way round. The list is read from the server's shared graph in
    // one go: asked port by port it would shift while other programs' ports
    // come and go.
    const char **ports = jack_get_ports(m_shared->client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        direction == MidiDirection::Input ? JackPortIsOutput : JackPortIsInput);
    if (!ports)
        return names;
    const QString own = m_shared->name + QLatin1Char(':');
    for (const char **port = ports; *port; ++port) {
        const QString name = QString::fromUtf8(*port);
        if (!name.startsWith(own))
            names << name;
    }
    jack_free(ports);
    return names;
}

namespace {

// A port of ours linked to the port of that raw name, in use; null when
// that is not there or the server does not do it in time. An output's
// link is kept, to be made again when its port comes back.
std::shared_ptr<JackPort> openPort(const std::shared_ptr<Shared> &shared, const QString &rawName, bool output,
                                   MidiInputSink *sink, int ignoreFlags)
{
    Shared &s = *shared;
    if (s.lost.load() || s.requests.stalled())
        return nullptr;
    const QByteArray other = rawName.toUtf8();
    if (!jack_port_by_name(s.client, other.constData()))
        return nullptr;
    auto port = std::make_shared<JackPort>(output, other, sink, ignoreFlags);
    const JackPort::Attached attached = port->attach(s);
    if (attached.slot < 0 || !port->install(shared, attached))
        return nullptr;
    switch (port->link(s, attached.own)) {
    case Shared::Link::Made:
        break;
    case Shared::Link::PortGone:
        port->close();
        return nullptr;
    case Shared::Link::Refused:
        qDebug() << "MIDI: could not link" << (output ? "to" : "from") << rawName;
        port->close();
        return nullptr;
    }
    if (output) {
        std::lock_guard<PriorityInheritanceMutex> lock(port->mutex);
        port->at.kept = s.keepLink(attached.own, other, true);
    }
    follow(port);
    return port;
}

} // namespace

std::unique_ptr<MidiOutputDevice> JackMidiClient::openOutput(const QString &rawName)
{
    std::shared_ptr<JackPort> port = openPort(m_shared, rawName, true, nullptr, 0);
    return port ? std::make_unique<JackOutputDevice>(std::move(port)) : nullptr;
}

std::unique_ptr<MidiInputDevice> JackMidiClient::openInput(const QString &rawName, int ignoreFlags,
                                                           MidiInputSink *sink)
{
    std::shared_ptr<JackPort> port = sink ? openPort(m_shared, rawName, false, sink, ignoreFlags) : nullptr;
    return port ? std::make_unique<JackInputDevice>(std::move(port)) : nullptr;
}
