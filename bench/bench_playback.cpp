// Costs and lateness of the engine: timed queues, sending through a shared
// port into the fake MIDI system, carrying input off the driver's thread,
// instruments' output threads, and whole networks played by voice groups.
// Lateness figures are reported as counters (ms), CPU use as a percentage of
// one core.
#include "QmdVorma/playback/InstrumentTestSupport.h"

#include "QmdVorma/DocumentDefaults.h"
#include "midi/FakeMidiBackend.h"
#include "midi/JackMidiClient.h"
#include "midi/MidiInput.h"
#include "QmdVorma/playback/MidiInstrument.h"
#include "midi/MidiOutput.h"
#include "QmdVorma/playback/MidiSync.h"
#include "midi/Platform.h"
#include "midi/SystemMidiBackend.h"
#include "QmdVorma/PitchNames.h"
#include "QmdVorma/playback/TimedQueue.h"
#include "QmdVorma/playback/VoiceGroup.h"

#include <benchmark/benchmark.h>

#include <QBitArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <RtMidi.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunBenchmarks.h"

namespace {

std::mutex benchJackClients;

const QString OutName = QStringLiteral("Bench Out");
const QString InName = QStringLiteral("Bench In");

struct FakeSystem
{
    FakeSystem() : fake(FakeMidiBackend::install())
    {
        fake->addPort(MidiDirection::Output, OutName);
        fake->addPort(MidiDirection::Input, InName);
    }
    ~FakeSystem() { MidiBackend::setCurrent(nullptr); }
    std::shared_ptr<FakeMidiBackend> fake;
};

void sleepUntilNs(quint64 ns)
{
    timespec ts;
    ts.tv_sec = time_t(ns / 1000000000ull);
    ts.tv_nsec = long(ns % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

void reportLateness(benchmark::State &state, std::vector<double> latenessMs, const std::string &prefix = {})
{
    if (latenessMs.empty())
        return;
    std::sort(latenessMs.begin(), latenessMs.end());
    auto at = [&](double q) { return latenessMs[std::size_t(q * double(latenessMs.size() - 1))]; };
    state.counters[prefix + "p50_ms"] = at(0.50);
    state.counters[prefix + "p99_ms"] = at(0.99);
    state.counters[prefix + "max_ms"] = latenessMs.back();
}

// VORMA_BENCH_LOAD=N: N child processes of normal priority that spin and
// churn memory (map, touch and unmap 200 MB, over and over) while they
// live, as other programs on a musician's machine do. The children use
// nothing but system calls: the parent has threads, and a forked child may
// only rely on what is async-signal-safe.
class BackgroundLoad
{
public:
    BackgroundLoad()
    {
        const int n = qEnvironmentVariableIntValue("VORMA_BENCH_LOAD");
        for (int i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                churn();
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~BackgroundLoad()
    {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    int size() const { return int(m_children.size()); }

private:
    [[noreturn]] static void churn()
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const sched_param normal{};
        sched_setscheduler(0, SCHED_OTHER, &normal);
        constexpr std::size_t Bytes = 200u << 20;
        const long page = sysconf(_SC_PAGESIZE);
        for (;;) {
            void *p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                continue;
            auto *bytes = static_cast<volatile char *>(p);
            for (std::size_t i = 0; i < Bytes; i += std::size_t(page))
                bytes[i] = char(i);
            munmap(p, Bytes);
        }
    }

    std::vector<pid_t> m_children;
};

// The floor under every lateness figure here: threads with the engine's
// scheduling that do nothing but wake every millisecond, beside the same
// VORMA_BENCH_LOAD. The engine's threads wait for the processor as these
// do, and a note due while they wait is as late, so judge
// BM_NetworkNoteOnLateness against this machine's figure (on a virtual
// machine the host's own scheduling shows here). Arg: the number of such
// threads; 9 is as many as BM_NetworkNoteOnLateness's network runs (eight
// voice groups and an instrument), and a virtual processor the host holds
// up delays every thread that sleeps on it, so more threads meet more of
// those holds.
void BM_BareThreadWakeLateness(benchmark::State &state)
{
    constexpr quint64 PeriodNs = 1000000;
    constexpr quint64 RunNs = 30000000000ull;
    const int threads = int(state.range(0));
    std::vector<std::vector<double>> perThread(static_cast<std::size_t>(threads));
    std::atomic<bool> realTime{true};
    int load = 0;
    for (auto _ : state) {
        const BackgroundLoad background;
        load = background.size();
        std::vector<std::thread> sleepers;
        for (int t = 0; t < threads; ++t) {
            sleepers.emplace_back([&, t] {
                if (!applyCurrentThreadPriority(QThread::TimeCriticalPriority))
                    realTime.store(false);
                std::vector<double> &lateness = perThread[std::size_t(t)];
                lateness.reserve(RunNs / PeriodNs);
                // Spread over the period, as the engine's threads are.
                const quint64 start = currentTimeNs() + PeriodNs * quint64(t) / quint64(threads);
                for (quint64 due = start + PeriodNs; due < start + RunNs; due += PeriodNs) {
                    sleepUntilNs(due);
                    lateness.push_back(double(currentTimeNs() - due) / 1e6);
                }
            });
        }
        for (std::thread &sleeper : sleepers)
            sleeper.join();
    }
    std::vector<double> lateness;
    for (const std::vector<double> &one : perThread)
        lateness.insert(lateness.end(), one.begin(), one.end());
    state.counters["threads"] = threads;
    state.counters["real_time"] = realTime.load() ? 1 : 0;
    state.counters["load_processes"] = load;
    reportLateness(state, std::move(lateness));
}
BENCHMARK(BM_BareThreadWakeLateness)->Arg(1)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimedQueuePushAndTake(benchmark::State &state)
{
    TimedQueue<MidiOutputMessage> queue;
    std::vector<MidiOutputMessage> batch;
    batch.reserve(32);
    QmdVorma::Ticks t = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            queue.push(noteOnMessage(t + QmdVorma::Ticks(i), 60, 100));
        while (!queue.isEmpty()) {
            batch.clear();
            queue.takeDue(batch, 32, t + 1000);
        }
        t += 1000;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TimedQueuePushAndTake);

void BM_SendNoteOnFourChannels(benchmark::State &state)
{
    FakeSystem midi;
    MidiOutput output;
    output.open(OutName);
    QBitArray channels(16);
    for (int c = 0; c < 4; ++c)
        channels.setBit(c);
    output.setChannels(channels);
    const std::vector<MidiOutputMessage> batch{noteOnMessage(0, 60, 100)};
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(output.sendMessages(batch));
        if (++n % 4096 == 0) {
            state.PauseTiming();
            midi.fake->clearSentMessages(OutName);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendNoteOnFourChannels);

// A sender thread in the shape of an instrument's output thread: messages
// stamped with their due time wait in a timed queue; the thread takes what
// is due (at most 32) and sends it. Lateness is the fake port's receive
// stamp minus the due time. Arg 0: the thread polls every 500 us; arg 1: it
// sleeps until the first queued message is due (woken early when a new one
// is queued).
void BM_FutureMessageLateness(benchmark::State &state)
{
    const bool sleepUntilDue = state.range(0) == 1;
    FakeSystem midi;
    MidiOutput output;
    output.open(OutName);
    QBitArray channels(16);
    channels.setBit(0);
    output.setChannels(channels);

    std::vector<double> lateness;
    for (auto _ : state) {
        midi.fake->clearSentMessages(OutName);
        TimedQueue<MidiOutputMessage> queue;
        std::mutex wakeMutex;
        std::condition_variable wake;
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            applyCurrentThreadPriority(QThread::TimeCriticalPriority);
            std::vector<MidiOutputMessage> batch;
            batch.reserve(32);
            while (!stop.load()) {
                batch.clear();
                queue.takeDue(batch, 32, currentTimeNs());
                if (!batch.empty())
                    output.sendMessages(batch);
                if (!sleepUntilDue) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    continue;
                }
                QmdVorma::Ticks next = 0;
                std::unique_lock<std::mutex> lock(wakeMutex);
                if (queue.nextTime(&next))
                    wake.wait_for(lock, std::chrono::nanoseconds(qint64(next) - qint64(currentTimeNs())));
                else
                    wake.wait_for(lock, std::chrono::milliseconds(10));
            }
        });

        // 400 notes over about 2 s, each queued 20 to 40 ms ahead, as a voice
        // group queues them.
        constexpr int Notes = 400;
        std::vector<quint64> due(Notes);
        const quint64 start = currentTimeNs();
        for (int i = 0; i < Notes; ++i) {
            sleepUntilNs(start + quint64(i) * 5000000ull);
            due[i] = currentTimeNs() + 20000000ull + quint64(i % 5) * 5000000ull;
            // The key and velocity bytes carry the note's number.
            queue.push(noteOnMessage(due[i], i >> 7, i & 0x7F));
            std::lock_guard<std::mutex> lock(wakeMutex);
            wake.notify_one();
        }
        midi.fake->waitForSentMessages(OutName, Notes, 2000);
        stop = true;
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            wake.notify_one();
        }
        sender.join();
        for (const auto &sent : midi.fake->sentMessages(OutName)) {
            const int i = (sent.bytes[1] << 7) | sent.bytes[2];
            lateness.push_back(double(qint64(sent.sentNs) - qint64(due[i])) / 1e6);
        }
    }
    reportLateness(state, std::move(lateness));
}
BENCHMARK(BM_FutureMessageLateness)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the driver's callback to a directly connected receiver on the
// port layer's thread.
void BM_InputRelayLatency(benchmark::State &state)
{
    FakeSystem midi;
    MidiInput input;
    input.setIgnoreFlags(0);
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    std::vector<double> delays;
    QObject::connect(&input, &MidiInput::readyRead, [&](MidiInput *in) {
        const quint64 now = currentTimeNs();
        std::lock_guard<std::mutex> lock(mutex);
        for (const MidiInputMessage &m : in->takeMessages()) {
            delays.push_back(double(now - m.receivedNs) / 1e6);
            ++count;
        }
        arrived.notify_all();
    });
    input.open(InName);
    int target = 0;
    for (auto _ : state) {
        ++target;
        midi.fake->inject(InName, {0xF8});
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return count >= target; });
    }
    input.close();
    reportLateness(state, std::move(delays));
}
BENCHMARK(BM_InputRelayLatency);

// An instrument's output thread at work: future-stamped notes queued 20 to
// 40 ms ahead, as a voice group queues them, sent when the clock reaches
// their tick. Lateness is the fake port's receive stamp minus the moment
// the clock reached the tick (the tempo does not change meanwhile, so that
// moment is known when the note is queued). VORMA_BENCH_LOAD applies here
// too (BackgroundLoad).
void BM_InstrumentLateness(benchmark::State &state)
{
    FakeSystem midi;
    MidiSync sync;
    MidiInstrument instrument(0);
    instrument.open(OutName);
    QBitArray channels(16);
    channels.setBit(0);
    instrument.setChannels(channels);
    instrument.setSync(&sync);
    instrument.start(QThread::TimeCriticalPriority);
    sync.setPlaying(true);
    instrument.play();

    std::vector<double> lateness;
    for (auto _ : state) {
        midi.fake->clearSentMessages(OutName);
        const BackgroundLoad background;
        constexpr int Notes = 400;
        std::vector<quint64> due(Notes);
        const quint64 start = currentTimeNs();
        for (int i = 0; i < Notes; ++i) {
            sleepUntilNs(start + quint64(i) * 5000000ull);
            const QmdVorma::Ticks tick =
                sync.currentTicks() + sync.nsToTicks(20000000ull + quint64(i % 5) * 5000000ull);
            sync.dueTimeNs(tick, &due[i]);
            instrument.queueMessage(noteOnMessage(tick, i >> 7, i & 0x7F));
        }
        midi.fake->waitForSentMessages(OutName, Notes, 2000);
        for (const auto &sent : midi.fake->sentMessages(OutName)) {
            const int i = (sent.bytes[1] << 7) | sent.bytes[2];
            lateness.push_back(double(qint64(sent.sentNs) - qint64(due[i])) / 1e6);
        }
    }
    instrument.terminateSafely();
    instrument.wait();
    reportLateness(state, std::move(lateness));
}
BENCHMARK(BM_InstrumentLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ProcessUsage
{
    double cpuSeconds = 0;
    long contextSwitches = 0;

    static ProcessUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
    }
};

// The process's CPU use while a document with 16 instruments has nothing
// to send: arg 1 playing, arg 0 stopped (clock standing, threads paused).
void BM_IdleInstrumentsCpu(benchmark::State &state)
{
    const bool playing = state.range(0) == 1;
    FakeSystem midi;
    MidiSync sync;
    std::vector<std::unique_ptr<MidiInstrument>> instruments;
    for (int i = 0; i < 16; ++i) {
        auto instrument = std::make_unique<MidiInstrument>(QmdItemId(i + 1));
        instrument->open(OutName);
        instrument->setSync(&sync);
        instrument->start(QThread::TimeCriticalPriority);
        instruments.push_back(std::move(instrument));
    }
    sync.setPlaying(playing);
    for (auto &instrument : instruments) {
        if (playing)
            instrument->play();
        else
            instrument->pauseAndWait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    double percent = 0;
    double switches = 0;
    for (auto _ : state) {
        const ProcessUsage before = ProcessUsage::now();
        const quint64 wallBefore = currentTimeNs();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = double(currentTimeNs() - wallBefore) / 1e9;
        const ProcessUsage after = ProcessUsage::now();
        percent = (after.cpuSeconds - before.cpuSeconds) / wall * 100.0;
        switches = double(after.contextSwitches - before.contextSwitches) / wall;
    }
    for (auto &instrument : instruments) {
        instrument->terminateSafely();
        instrument->wait();
    }
    state.counters["cpu_percent_of_one_core"] = percent;
    state.counters["context_switches_per_s"] = switches;
}
BENCHMARK(BM_IdleInstrumentsCpu)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every message an output device of the stamped ports (those whose names
// begin with the prefix given) hands to its driver, stamped on its way: the
// moment the user's synthesizer is sent the note, whichever MIDI system
// carries it. Other ports' devices are the inner system's own, so their
// sends wait for nothing of the stamping. An open of a stamped port can be
// made to take as long as a JACK client's does.
class StampingBackend : public MidiBackend
{
public:
    struct Sent
    {
        std::vector<quint8> bytes;
        quint64 sentNs = 0;
    };

    StampingBackend(std::shared_ptr<MidiBackend> inner, const QString &stampedPrefix)
        : m_inner(std::move(inner))
        , m_stampedPrefix(stampedPrefix)
    {
        // Room for every message of a run up front: growing the list would
        // map fresh memory inside the send being measured.
        m_sent.reserve(1 << 16);
    }

    QString apiName() const override { return m_inner->apiName(); }
    QStringList portNames(MidiDirection direction) override { return m_inner->portNames(direction); }
    std::unique_ptr<MidiOutputDevice> openOutput(const QString &rawName, const QString &clientName) override
    {
        if (!rawName.startsWith(m_stampedPrefix))
            return m_inner->openOutput(rawName, clientName);
        if (m_openNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(m_openNs));
        std::unique_ptr<MidiOutputDevice> device = m_inner->openOutput(rawName, clientName);
        if (!device)
            return device;
        return std::make_unique<Device>(std::move(device), this);
    }
    // How long an open of a stamped port takes from now on.
    void setOpenNs(quint64 ns) { m_openNs = ns; }
    std::unique_ptr<MidiInputDevice> openInput(const QString &rawName, const QString &clientName, int ignoreFlags,
                                               MidiInputSink *sink) override
    {
        return m_inner->openInput(rawName, clientName, ignoreFlags, sink);
    }

    std::vector<Sent> sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }

private:
    class Device : public MidiOutputDevice
    {
    public:
        Device(std::unique_ptr<MidiOutputDevice> inner, StampingBackend *owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
        {
        }
        bool send(const unsigned char *bytes, std::size_t size, quint64 dueNs) override
        {
            const quint64 now = currentTimeNs();
            {
                std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                m_owner->m_sent.push_back({std::vector<quint8>(bytes, bytes + size), now});
            }
            return m_inner->send(bytes, size, dueNs);
        }
        bool close() override { return m_inner->close(); }

    private:
        std::unique_ptr<MidiOutputDevice> m_inner;
        StampingBackend *m_owner;
    };

    const std::shared_ptr<MidiBackend> m_inner;
    const QString m_stampedPrefix;
    std::atomic<quint64> m_openNs{0};
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

// With VORMA_BENCH_JACK=1 the network plays into a port of this process on
// the JACK server JACK_DEFAULT_SERVER names (for example a dummy server in
// synchronous mode: jackd -S -n bench --no-realtime -d dummy -r 48000 -p 64),
// which also notes when each message reaches it.
bool benchOnJack()
{
    return qEnvironmentVariable("VORMA_BENCH_JACK") == QLatin1String("1");
}

std::unique_lock<std::mutex> jackClientsLock()
{
    return std::unique_lock<std::mutex>(benchJackClients);
}

// A JACK client of the benchmark's own, on libjack directly, with a few
// MIDI inputs. Each message is stamped with the time the server gives the
// frame it arrives on (from the cycle's first frame, its time and the
// next cycle's), taken to this process's clock: when it is on the wire,
// however late any thread of this process runs.
class JackRecorder
{
public:
    static constexpr int Ports = 8;

    // Null when no JACK server answers.
    static std::unique_ptr<JackRecorder> open()
    {
        std::unique_ptr<JackRecorder> recorder(new JackRecorder);
        return recorder->m_client ? std::move(recorder) : nullptr;
    }
    ~JackRecorder()
    {
        if (!m_client)
            return;
        const auto lock = jackClientsLock();
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }

    // The raw name of input i, as the MIDI system lists it.
    QString name(int i = 0) const { return m_clientName + QStringLiteral(":in%1").arg(i + 1); }
    QString clientName() const { return m_clientName; }
    jack_nframes_t periodFrames() const { return jack_get_buffer_size(m_client); }
    jack_nframes_t sampleRate() const { return jack_get_sample_rate(m_client); }
    // Messages that did not fit the record, or were longer than a note.
    int dropped() const { return m_dropped.load(); }
    // Cycles the server has missed since the recorder opened: a server that
    // runs behind (a busy or virtual machine) dates frames by its estimate
    // of the period, which lags for a while after each.
    int xruns() const { return m_xruns.load(); }
    // How far behind the server's date of its cycles their processing ran,
    // on average and at most (ms).
    double behindMeanMs() const
    {
        const quint64 cycles = m_cycles.load();
        return cycles == 0 ? 0.0 : double(m_behindSumNs.load()) / double(cycles) / 1e6;
    }
    double behindMaxMs() const { return double(m_behindMaxNs.load()) / 1e6; }

    // What arrived since the last clear(), in order of arrival.
    std::vector<StampingBackend::Sent> received() const
    {
        std::vector<StampingBackend::Sent> sent;
        const std::size_t to = m_count.load(std::memory_order_acquire);
        for (std::size_t i = m_from.load(); i < to; ++i)
            sent.push_back({std::vector<quint8>(m_heard[i].bytes, m_heard[i].bytes + m_heard[i].size),
                            m_heard[i].ns});
        return sent;
    }
    void clear() { m_from = m_count.load(std::memory_order_acquire); }

private:
    struct Heard
    {
        quint64 ns;
        quint8 size;
        quint8 bytes[3];
    };

    JackRecorder()
        : m_heard(1u << 18)
    {
        const auto lock = jackClientsLock();
        jack_status_t status{};
        m_client = jack_client_open("VormaBench", JackNoStartServer, &status);
        if (!m_client)
            return;
        m_clientName = QString::fromUtf8(jack_get_client_name(m_client));
        for (int i = 0; i < Ports; ++i) {
            const std::string port = "in" + std::to_string(i + 1);
            m_ports[i] = jack_port_register(m_client, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        }
        m_offsetNs = jackToOwnClockNs();
        jack_set_process_callback(m_client, &JackRecorder::process, this);
        jack_set_xrun_callback(
            m_client,
            [](void *self) {
                ++static_cast<JackRecorder *>(self)->m_xruns;
                return 0;
            },
            this);
        if (std::find(std::begin(m_ports), std::end(m_ports), nullptr) != std::end(m_ports)
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }

    // What to add to a JACK time (us, as ns) to get currentTimeNs(): taken
    // from the closest of a few readings of both clocks.
    static qint64 jackToOwnClockNs()
    {
        quint64 bestSpan = std::numeric_limits<quint64>::max();
        qint64 offset = 0;
        for (int i = 0; i < 50; ++i) {
            const quint64 before = currentTimeNs();
            const jack_time_t jack = jack_get_time();
            const quint64 after = currentTimeNs();
            if (after - before < bestSpan) {
                bestSpan = after - before;
                offset = qint64(before + (after - before) / 2) - qint64(jack * 1000);
            }
        }
        return offset;
    }

    // The server's real-time thread: no lock, no allocation.
    static int process(jack_nframes_t frames, void *arg)
    {
        auto *self = static_cast<JackRecorder *>(arg);
        jack_nframes_t cycleFrame = 0;
        jack_time_t cycleUs = 0;
        jack_time_t nextUs = 0;
        float periodUs = 0;
        if (jack_get_cycle_times(self->m_client, &cycleFrame, &cycleUs, &nextUs, &periodUs) != 0)
            return 0;
        const double usPerFrame = double(nextUs - cycleUs) / double(frames);
        const qint64 behindNs = qint64(currentTimeNs()) - (qint64(cycleUs * 1000) + self->m_offsetNs);
        if (behindNs > 0) {
            self->m_behindSumNs.store(self->m_behindSumNs.load(std::memory_order_relaxed) + quint64(behindNs),
                                      std::memory_order_relaxed);
            if (quint64(behindNs) > self->m_behindMaxNs.load(std::memory_order_relaxed))
                self->m_behindMaxNs.store(quint64(behindNs), std::memory_order_relaxed);
        }
        self->m_cycles.store(self->m_cycles.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::size_t count = self->m_count.load(std::memory_order_relaxed);
        for (jack_port_t *port : self->m_ports) {
            void *buffer = jack_port_get_buffer(port, frames);
            const jack_nframes_t events = jack_midi_get_event_count(buffer);
            for (jack_nframes_t e = 0; e < events; ++e) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, e) != 0)
                    continue;
                if (count == self->m_heard.size() || event.size > sizeof(Heard::bytes)) {
                    ++self->m_dropped;
                    continue;
                }
                Heard &heard = self->m_heard[count++];
                heard.ns = quint64(qint64((double(cycleUs) + double(event.time) * usPerFrame) * 1000.0)
                                   + self->m_offsetNs);
                heard.size = quint8(event.size);
                std::copy(event.buffer, event.buffer + event.size, heard.bytes);
            }
        }
        self->m_count.store(count, std::memory_order_release);
        return 0;
    }

    jack_client_t *m_client = nullptr;
    QString m_clientName;
    jack_port_t *m_ports[Ports] = {};
    qint64 m_offsetNs = 0;
    // Written by the process callback only, up to m_count; read below it.
    std::vector<Heard> m_heard;
    std::atomic<std::size_t> m_count{0};
    std::atomic<std::size_t> m_from{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_xruns{0};
    // Written by the process callback only.
    std::atomic<quint64> m_cycles{0};
    std::atomic<quint64> m_behindSumNs{0};
    std::atomic<quint64> m_behindMaxNs{0};
};

// The process ID of the JACK server JACK_DEFAULT_SERVER names, found by its
// command line; 0 when none is found.
pid_t jackServerPid()
{
    QString wanted = qEnvironmentVariable("JACK_DEFAULT_SERVER");
    if (wanted.isEmpty())
        wanted = QStringLiteral("default");
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("jackd"))
            continue;
        QString name = QStringLiteral("default");
        for (int i = 1; i < args.size(); ++i) {
            const QByteArray &arg = args[i];
            if ((arg == "-n" || arg == "--name") && i + 1 < args.size())
                name = QString::fromLocal8Bit(args[i + 1]);
            else if (arg.startsWith("--name="))
                name = QString::fromLocal8Bit(arg.mid(7));
            else if (arg.startsWith("-n") && arg.size() > 2)
                name = QString::fromLocal8Bit(arg.mid(2));
            else if (arg == "-d")
                break; // the driver's own options follow
        }
        if (name == wanted)
            return pid;
    }
    return 0;
}

// CPU time (user and system) another process has used, in seconds; 0 when
// it cannot be read.
double processCpuSeconds(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid == 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the command's name, which may hold spaces: state is the
    // third field, utime the 14th and stime the 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Whether this process's threads get the real-time scheduling the engine
// asks for (VORMA_REALTIME=0, or no right to it, leaves them without).
bool engineThreadsRealTime()
{
    bool realTime = false;
    std::thread probe([&] { realTime = applyCurrentThreadPriority(QThread::TimeCriticalPriority); });
    probe.join();
    return realTime;
}

// A network document drawn straight into the model, then attached to its
// controller as a window does, with one instrument on a fake port (or a
// JACK port, see benchOnJack()), every send stamped; and, on the fake system
// only, MIDI clock sent to the given number of ports of its own.
class BenchNetwork
{
public:
    static constexpr QmdVorma::Ticks Principal = QmdVorma::TicksPerPrincipal;

    // On JACK without a server answering, the network plays on the fake
    // system and recorder stays null.
    explicit BenchNetwork(uint tempo, int clockOutputs = 0, bool onJack = benchOnJack())
    {
        QString port = QStringLiteral("Network Out");
        if (onJack)
            recorder = JackRecorder::open();
        if (recorder) {
            port = recorder->name();
            serverPid = jackServerPid();
            stamps = std::make_shared<StampingBackend>(std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack),
                                                       recorder->clientName() + QLatin1Char(':'));
        } else {
            fake = std::make_shared<FakeMidiBackend>();
            fake->addPort(MidiDirection::Output, port);
            m_ports << port;
            stamps = std::make_shared<StampingBackend>(fake, port);
        }
        MidiBackend::setCurrent(stamps);
        instrument = addInstrumentEntry(doc, {port, {0}});
        doc.write([tempo](QmdDirectModelInterface &d) { d.setData(QmdVorma::Keys::Tempo, tempo); });
        for (int i = 0; fake && i < clockOutputs; ++i) {
            const QString clockPort = QStringLiteral("Bench Clock Out %1").arg(i);
            fake->addPort(MidiDirection::Output, clockPort);
            doc.write([&](QmdDirectModelInterface &d) {
                d.setTypeIfInvalid(QmdVorma::Keys::SyncMidiOutputs, Qmd::StrDict);
                const QmdIndex ports = d.index(QmdVorma::Keys::SyncMidiOutputs);
                d.setTypeIfInvalid(clockPort, Qmd::StrDict, ports);
                d.setData(QmdVorma::Keys::MidiSync, true, d.index(clockPort, ports));
            });
        }
    }
    ~BenchNetwork() { MidiBackend::setCurrent(nullptr); }

    QmdItemId node(QmdVorma::Ticks x, QmdVorma::Ticks y, const QString &notes)
    {
        using namespace QmdVorma;
        return doc.addElement({{Keys::Type, NodeElement},
                               {Keys::TickPos, QVariant::fromValue(TickPoint(qint64(x), qint64(y)))},
                               {Keys::Notes, notes},
                               {Keys::SignallingMethod, 0}});
    }
    QmdItemId edge(QmdItemId from, QmdItemId to, bool wormhole = false)
    {
        using namespace QmdVorma;
        const QmdItemId id = doc.addElement({{Keys::Type, EdgeElement},
                                             {Keys::FromNode, from},
                                             {Keys::ToNode, to},
                                             {Keys::Path, int(CityBlock)},
                                             {Keys::IsWormhole, wormhole}});
        const QString path = QStringLiteral("Elements/%1").arg(from);
        QString usage = doc.value(path, Keys::ArcUsageList).toString();
        usage += (usage.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("%1=1").arg(id);
        doc.write([&](QmdDirectModelInterface &d) { d.setData(Keys::ArcUsageList, usage, doc.index(path)); });
        return id;
    }
    // One more instrument, on a port of its own that is stamped too (on
    // JACK, up to JackRecorder::Ports in all).
    QmdItemId addInstrument()
    {
        ++m_instruments;
        QString port = QStringLiteral("Network Out %1").arg(m_instruments - 1);
        if (recorder) {
            port = recorder->name(m_instruments - 1);
        } else {
            fake->addPort(MidiDirection::Output, port);
            m_ports << port;
        }
        return addInstrumentEntry(doc, {port, {0}});
    }
    // A port the instruments can change to.
    void addPort(const QString &port)
    {
        fake->addPort(MidiDirection::Output, port);
        m_ports << port;
    }

    QmdItemId group(QmdItemId to, QmdItemId playedBy = 0)
    {
        using namespace QmdVorma;
        QHash<QString, QVariant> values{{Keys::Type, VoiceGroupElement},
                                        {Keys::ToNode, to},
                                        {Keys::InitialInstrument, playedBy != 0 ? playedBy : instrument}};
        for (const KeyValue &entry : voiceGroupDefaults())
            values.insert(entry.key, entry.value);
        return doc.addElement(values);
    }

    QmdVormaController &c() { return doc.controller; }
    QVector<PlaybackEvent> takeEvents()
    {
        std::vector<PlaybackEvent> batch;
        c().feedbackPipe().takeDue(batch, 1000000, std::numeric_limits<QmdVorma::Ticks>::max());
        return QVector<PlaybackEvent>(batch.begin(), batch.end());
    }
    void clearSent()
    {
        stamps->clear();
        for (const QString &port : m_ports)
            fake->clearSentMessages(port);
        if (recorder)
            recorder->clear();
    }

    std::shared_ptr<FakeMidiBackend> fake;
    std::shared_ptr<StampingBackend> stamps;
    std::unique_ptr<JackRecorder> recorder;
    pid_t serverPid = 0; // of the JACK server played on; 0 on the fake system
    VormaDocument doc;
    QmdItemId instrument = 0;

private:
    QStringList m_ports; // the stamped fake ones
    int m_instruments = 1;
};

bool isNoteOn(const std::vector<quint8> &bytes)
{
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0;
}

// Eight voice groups, each circling a ring of eight nodes a quarter of a
// principal apart (64 nodes, 64 arrivals per second at 120 beats per
// minute); group g plays through playedBy[g] (0: the network's first
// instrument), pitches 36 + 8g to 43 + 8g.
void drawRings(BenchNetwork &net, const QVector<QmdItemId> &playedBy)
{
    using namespace QmdVorma;
    const Ticks quarter = BenchNetwork::Principal / 4;
    const QVector<QPair<int, int>> ring{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
    for (int g = 0; g < 8; ++g) {
        QmdItemIdList nodes;
        for (int k = 0; k < ring.size(); ++k) {
            const QString notes = QStringLiteral("%1:96:0.2").arg(pitchName(quint8(36 + 8 * g + k)));
            nodes << net.node(Ticks(ring[k].first) * quarter, Ticks(ring[k].second + 3 * g) * quarter, notes);
        }
        for (int k = 0; k < nodes.size(); ++k)
            net.edge(nodes[k], nodes[(k + 1) % nodes.size()]);
        net.group(nodes.first(), playedBy.value(g));
    }
}

struct RingNote
{
    int pitch;
    qint64 dueNs;
    double latenessMs;
};

struct RingNotes
{
    std::vector<RingNote> lateness;
    std::vector<double> startLateness;
    std::vector<double> heard;
    double cpuPlaying = 0;
    double cpuStopped = 0;
    // The JACK server's, when the network plays on JACK.
    double serverCpuPlaying = 0;
    double serverCpuStopped = 0;
    int load = 0;
};

// Plays the attached network from the start several times over, as a user
// presses play: the groups' steps fall wherever their threads' phases put
// them against the grid. Lateness: the moment each note-on was handed to
// the driver minus the moment the clock reached its arrival tick, for every
// note-on of every group, those of tick 0 included (also kept apart). Each
// node plays a pitch of its own, so note-ons and arrivals pair up per pitch
// in order. Then the CPU use of the process while that plays and while it
// stands. On JACK, heard is the same at the wire, by the frame each
// note-on reached the recorder on (JackRecorder). With
// VORMA_BENCH_LOAD=N the notes play beside N busy processes
// (BackgroundLoad). Every 50 ms of a run, whilePlaying(ns since play).
RingNotes playRings(BenchNetwork &net, const std::function<void(quint64)> &whilePlaying = {})
{
    using namespace QmdVorma;
    constexpr int Runs = 6;
    constexpr quint64 RunNs = 5000000000ull;
    QmdVormaController &c = net.c();
    AbstractSync *sync = c.sync();
    RingNotes notes;
    double cpuSeconds = 0;
    double serverCpuSeconds = 0;
    double playedSeconds = 0;
    std::unique_ptr<BackgroundLoad> background = std::make_unique<BackgroundLoad>();
    notes.load = background->size();
    for (int run = 0; run < Runs; ++run) {
        c.requestPause();
        c.requestGotoStart();
        QCoreApplication::sendPostedEvents();
        net.takeEvents();
        net.clearSent();
        // Between runs the clock stands a while, so each start falls
        // elsewhere against the groups' threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(37 + 11 * run));

        const ProcessUsage before = ProcessUsage::now();
        const double serverBefore = processCpuSeconds(net.serverPid);
        const quint64 wallBefore = currentTimeNs();
        c.requestPlay();
        // One exact pair of tick and time; the tempo stays, so every
        // other tick's moment follows from it.
        const Ticks anchor = sync->currentTicks() + sync->nsToTicks(50000000);
        quint64 anchorNs = 0;
        sync->dueTimeNs(anchor, &anchorNs);
        auto dueNs = [&](Ticks tick) {
            return tick >= anchor ? qint64(anchorNs + sync->ticksToNs(tick - anchor))
                                  : qint64(anchorNs - sync->ticksToNs(anchor - tick));
        };

        QMap<int, QVector<Ticks>> arrivals;
        auto collect = [&] {
            QCoreApplication::sendPostedEvents();
            for (const PlaybackEvent &e : net.takeEvents()) {
                if (e.kind == PlaybackEvent::VoiceReachedNode)
                    arrivals[e.pitch] << e.time;
            }
        };
        while (currentTimeNs() - wallBefore < RunNs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            collect();
            if (whilePlaying)
                whilePlaying(currentTimeNs() - wallBefore);
        }
        c.requestPause();
        cpuSeconds += ProcessUsage::now().cpuSeconds - before.cpuSeconds;
        serverCpuSeconds += processCpuSeconds(net.serverPid) - serverBefore;
        playedSeconds += double(currentTimeNs() - wallBefore) / 1e9;
        collect();

        auto pairUp = [&](const std::vector<StampingBackend::Sent> &messages, bool sent) {
            QMap<int, int> seen;
            for (const auto &m : messages) {
                if (!isNoteOn(m.bytes))
                    continue;
                const int pitch = m.bytes[1];
                const int i = seen[pitch]++;
                if (i >= arrivals[pitch].size())
                    continue;
                const Ticks tick = arrivals[pitch][i];
                const double ms = double(qint64(m.sentNs) - dueNs(tick)) / 1e6;
                if (!sent) {
                    notes.heard.push_back(ms);
                    continue;
                }
                notes.lateness.push_back({pitch, dueNs(tick), ms});
                if (tick == 0)
                    notes.startLateness.push_back(ms);
            }
        };
        pairUp(net.stamps->sent(), true);
        if (net.recorder) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pairUp(net.recorder->received(), false);
        }
    }
    background.reset();
    notes.cpuPlaying = cpuSeconds / playedSeconds * 100.0;
    notes.serverCpuPlaying = serverCpuSeconds / playedSeconds * 100.0;

    const ProcessUsage idle = ProcessUsage::now();
    const double serverIdle = processCpuSeconds(net.serverPid);
    const quint64 idleWall = currentTimeNs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double idleSeconds = double(currentTimeNs() - idleWall) / 1e9;
    notes.cpuStopped = (ProcessUsage::now().cpuSeconds - idle.cpuSeconds) / idleSeconds * 100.0;
    notes.serverCpuStopped = (processCpuSeconds(net.serverPid) - serverIdle) / idleSeconds * 100.0;
    return notes;
}

std::vector<double> latenessOf(const RingNotes &notes, const std::function<bool(const RingNote &)> &which)
{
    std::vector<double> ms;
    for (const RingNote &note : notes.lateness) {
        if (which(note))
            ms.push_back(note.latenessMs);
    }
    return ms;
}

// The rings of drawRings(), all eight groups through one instrument, played
// with playRings(). Arg: the number of MIDI clock outputs sending beside
// the notes, each to a fake port of its own (on JACK there are none).
void BM_NetworkNoteOnLateness(benchmark::State &state)
{
    BenchNetwork net(120, int(state.range(0)));
    if (benchOnJack() && !net.recorder) {
        state.SkipWithError("no JACK server answers");
        return;
    }
    drawRings(net, {});
    net.doc.attach();
    RingNotes notes;
    for (auto _ : state)
        notes = playRings(net);
    state.counters["real_time"] = engineThreadsRealTime() ? 1 : 0;
    state.counters["load_processes"] = notes.load;
    double clocksSent = 0;
    for (int i = 0; net.fake && i < state.range(0); ++i)
        clocksSent += net.fake->sentMessages(QStringLiteral("Bench Clock Out %1").arg(i)).size();
    state.counters["clock_outputs"] = double(state.range(0));
    state.counters["clock_bytes_sent"] = clocksSent;
    state.counters["note_ons"] = double(notes.lateness.size());
    state.counters["start_notes"] = double(notes.startLateness.size());
    state.counters["start_max_ms"] =
        notes.startLateness.empty() ? 0.0 : *std::max_element(notes.startLateness.begin(), notes.startLateness.end());
    state.counters["cpu_percent_playing"] = notes.cpuPlaying;
    state.counters["cpu_percent_stopped"] = notes.cpuStopped;
    reportLateness(state, std::move(notes.heard), "heard_");
    reportLateness(state, latenessOf(notes, [](const RingNote &) { return true; }));
}
BENCHMARK(BM_NetworkNoteOnLateness)->Arg(0)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rings of drawRings() played with playRings() on the JACK server
// JACK_DEFAULT_SERVER names, whatever VORMA_BENCH_JACK says: the lateness
// of each note-on at the wire (wire_*: the time of the frame it reached
// the recorder on, minus the moment the clock reached its tick) beside the
// engine's own (send_*: the moment it was handed to the driver) in the
// same run; period_frames says at which period size. Arg: the number of
// instruments the eight groups share, each on a port of its own. The CPU
// use of this process (its recorder client included) and of the server
// while that plays and while it stands.
void BM_JackWireLateness(benchmark::State &state)
{
    const int instruments = int(state.range(0));
    BenchNetwork net(120, 0, true);
    if (!net.recorder) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER names it)");
        return;
    }
    QVector<QmdItemId> ids{net.instrument};
    for (int i = 1; i < instruments; ++i)
        ids << net.addInstrument();
    QVector<QmdItemId> playedBy;
    for (int g = 0; g < 8; ++g)
        playedBy << ids[g % instruments];
    drawRings(net, playedBy);
    net.doc.attach();
    RingNotes notes;
    for (auto _ : state)
        notes = playRings(net);
    state.counters["period_frames"] = net.recorder->periodFrames();
    state.counters["sample_rate"] = net.recorder->sampleRate();
    state.counters["instruments"] = instruments;
    state.counters["real_time"] = engineThreadsRealTime() ? 1 : 0;
    state.counters["load_processes"] = notes.load;
    state.counters["note_ons"] = double(notes.lateness.size());
    state.counters["wire_notes"] = double(notes.heard.size());
    state.counters["recorder_dropped"] = net.recorder->dropped();
    state.counters["server_xruns"] = net.recorder->xruns();
    state.counters["server_behind_mean_ms"] = net.recorder->behindMeanMs();
    state.counters["server_behind_max_ms"] = net.recorder->behindMaxMs();
    state.counters["cpu_percent_playing"] = notes.cpuPlaying;
    state.counters["cpu_percent_stopped"] = notes.cpuStopped;
    if (net.serverPid != 0) {
        state.counters["server_cpu_percent_playing"] = notes.serverCpuPlaying;
        state.counters["server_cpu_percent_stopped"] = notes.serverCpuStopped;
    }
    if (!notes.heard.empty())
        state.counters["wire_min_ms"] = *std::min_element(notes.heard.begin(), notes.heard.end());
    reportLateness(state, std::move(notes.heard), "wire_");
    reportLateness(state, latenessOf(notes, [](const RingNote &) { return true; }), "send_");
}
BENCHMARK(BM_JackWireLateness)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rings of drawRings(), each group through an instrument of its own on
// a fake port of its own, played with playRings(); with arg 1 the first
// instrument's port changes every 400 ms while they play, between its own
// and a spare one, as a user picks one in the Port box. Each open of a port
// takes as long as a JACK client's does (OpenMs). others_* is the lateness
// of the other seven instruments' notes, changed_* that of the first one's;
// *_in_change_* count only the notes due while a change was under way
// (with arg 0, while one would have been); change_blocked_max_ms is the
// longest a change held up the thread that made it (the window's). Fake
// MIDI system only.
void BM_PortChangeNoteOnLateness(benchmark::State &state)
{
    constexpr int OpenMs = 30;
    constexpr quint64 ChangeEveryNs = 400000000ull;
    if (benchOnJack()) {
        state.SkipWithError("plays into fake ports only");
        return;
    }
    const bool changing = state.range(0) == 1;
    BenchNetwork net(120);
    QVector<QmdItemId> playedBy{net.instrument};
    for (int i = 1; i < 8; ++i)
        playedBy << net.addInstrument();
    const QStringList firstPorts{QStringLiteral("Network Out"), QStringLiteral("Network Out Spare")};
    net.addPort(firstPorts[1]);
    drawRings(net, playedBy);
    net.doc.attach();
    net.stamps->setOpenNs(quint64(OpenMs) * 1000000u);

    QmdVormaController &c = net.c();
    int changes = 0;
    int changesThisRun = 0;
    quint64 lastPlayedNs = 0;
    quint64 changeBlockedNs = 0;
    std::vector<std::pair<qint64, qint64>> changeWindows; // from, to (ns)
    const auto changePort = [&](quint64 playedNs) {
        if (playedNs < lastPlayedNs)
            changesThisRun = 0; // a new run
        lastPlayedNs = playedNs;
        if (playedNs < quint64(changesThisRun + 1) * ChangeEveryNs)
            return;
        ++changesThisRun;
        const quint64 before = currentTimeNs();
        if (changing) {
            c.requestSetData(QmdVorma::Keys::MidiPort, firstPorts[(changes + 1) % 2],
                             c.instrumentIndex(net.instrument));
            QCoreApplication::sendPostedEvents();
            ++changes;
        }
        // Without changes, as long as an open takes: the same notes count.
        const quint64 after = changing ? currentTimeNs() : before + quint64(OpenMs) * 1000000u;
        changeBlockedNs = changing ? std::max(changeBlockedNs, after - before) : 0;
        changeWindows.emplace_back(qint64(before), qint64(after));
    };
    RingNotes notes;
    for (auto _ : state)
        notes = playRings(net, changePort);
    const auto firstInstrument = [](const RingNote &note) { return note.pitch >= 36 && note.pitch < 44; };
    const auto inChange = [&](const RingNote &note) {
        return std::any_of(changeWindows.begin(), changeWindows.end(), [&](const std::pair<qint64, qint64> &w) {
            return note.dueNs >= w.first && note.dueNs <= w.second;
        });
    };
    state.counters["real_time"] = engineThreadsRealTime() ? 1 : 0;
    state.counters["load_processes"] = notes.load;
    state.counters["port_changes"] = changes;
    state.counters["open_ms"] = OpenMs;
    state.counters["change_blocked_max_ms"] = double(changeBlockedNs) / 1e6;
    state.counters["note_ons"] = double(notes.lateness.size());
    reportLateness(state, latenessOf(notes, [&](const RingNote &n) { return !firstInstrument(n); }), "others_");
    reportLateness(state, latenessOf(notes, firstInstrument), "changed_");
    const std::vector<double> othersInChange =
        latenessOf(notes, [&](const RingNote &n) { return !firstInstrument(n) && inChange(n); });
    const std::vector<double> changedInChange =
        latenessOf(notes, [&](const RingNote &n) { return firstInstrument(n) && inChange(n); });
    state.counters["others_in_change_notes"] = double(othersInChange.size());
    state.counters["changed_in_change_notes"] = double(changedInChange.size());
    reportLateness(state, othersInChange, "others_in_change_");
    reportLateness(state, changedInChange, "changed_in_change_");
}
BENCHMARK(BM_PortChangeNoteOnLateness)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A followed Start (0xFA from a clock source) with 8 instruments, each on a
// JACK port of its own with program change on: the relay's thread rewinds
// and resets every instrument while their sends go on. Beside each
// instrument a thread of the engine's priority sends a controller through
// it every 0.2 ms, as its output thread would, and times each send: the
// longest send in the 50 ms after each of 20 Starts (start_blocked_*),
// against the longest in as long a window without one (quiet_blocked_*).
// Needs VORMA_BENCH_JACK=1 and the JACK server JACK_DEFAULT_SERVER names.
void BM_FollowedStartSendBlocking(benchmark::State &state)
{
    using namespace QmdVorma;
    constexpr int Instruments = 8;
    constexpr int Starts = 20;
    constexpr auto Window = std::chrono::milliseconds(50);
    if (!benchOnJack()) {
        state.SkipWithError("plays into JACK ports: set VORMA_BENCH_JACK=1");
        return;
    }
    const auto jack = std::make_shared<SystemMidiBackend>(MidiApiSetting::Jack);
    if (jack->api() != MidiDriverApi::Jack) {
        state.SkipWithError("no JACK server answers");
        return;
    }
    MidiBackend::setCurrent(jack);
    std::vector<std::unique_ptr<RtMidiIn>> sinks;
    std::unique_ptr<RtMidiOut> source;
    // Each reset and each play sends the program: these show the Starts
    // were followed.
    static std::atomic<int> programs;
    programs = 0;
    {
        // The bench's own clients come and go one at a time, beside the port
        // layer's one client.
        std::lock_guard<std::mutex> clients(benchJackClients);
        for (int i = 0; i < Instruments; ++i) {
            sinks.push_back(std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "VormaBenchSink" + std::to_string(i)));
            sinks.back()->setCallback(
                [](double, std::vector<unsigned char> *message, void *) {
                    if (!message->empty() && (message->front() & 0xF0) == 0xC0)
                        ++programs;
                },
                nullptr);
            sinks.back()->openVirtualPort("sink");
        }
        source = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "VormaBenchClock");
        source->openVirtualPort("source");
    }
    std::vector<MidiInstrument *> instruments;
    std::atomic<quint64> windowMaxNs{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    std::vector<double> startBlocked;
    std::vector<double> quietBlocked;
    {
        VormaDocument doc;
        std::vector<QmdItemId> ids;
        for (int i = 0; i < Instruments; ++i) {
            InstrumentEntry entry{QStringLiteral("VormaBenchSink%1:sink").arg(i), {0}};
            entry.programChange = true;
            ids.push_back(addInstrumentEntry(doc, entry));
        }
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QString clockIn = QStringLiteral("VormaBenchClock:source");
        const QmdIndex inputs = c.syncMidiInputsIndex();
        c.requestSetTypeIfInvalid(clockIn, Qmd::StrDict, inputs);
        c.requestSetData(Keys::MidiSync, true, c.index(clockIn, inputs));
        settle();
        for (QmdItemId id : ids)
            instruments.push_back(qobject_cast<MidiInstrument *>(c.instruments().value(id)));
        const bool allOpen = std::all_of(instruments.begin(), instruments.end(),
                                         [](MidiInstrument *i) { return i && i->isOpen(); });
        for (MidiInstrument *instrument : instruments) {
            senders.emplace_back([&, instrument] {
                applyCurrentThreadPriority(QThread::TimeCriticalPriority);
                const MidiOutputMessage volume = controlChangeMessage(0, 7, 100);
                while (!stop.load()) {
                    const quint64 before = currentTimeNs();
                    instrument->sendNow(volume);
                    const quint64 took = currentTimeNs() - before;
                    quint64 seen = windowMaxNs.load();
                    while (took > seen && !windowMaxNs.compare_exchange_weak(seen, took)) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        auto sendByte = [&](unsigned char byte) {
            const unsigned char bytes[] = {byte};
            source->sendMessage(bytes, 1);
        };
        for (auto _ : state) {
            for (int k = 0; allOpen && k < Starts; ++k) {
                windowMaxNs = 0;
                std::this_thread::sleep_for(Window);
                quietBlocked.push_back(double(windowMaxNs.load()) / 1e6);
                windowMaxNs = 0;
                sendByte(0xFA);
                std::this_thread::sleep_for(Window);
                startBlocked.push_back(double(windowMaxNs.load()) / 1e6);
                sendByte(0xFC);
                std::this_thread::sleep_for(Window);
                QCoreApplication::processEvents();
            }
        }
        stop = true;
        for (std::thread &t : senders)
            t.join();
        if (!allOpen)
            state.SkipWithError("an instrument did not open its JACK port");
        c.requestPause();
    }
    {
        // The bench's own clients come and go one at a time, beside the port
        // layer's one client.
        std::lock_guard<std::mutex> clients(benchJackClients);
        sinks.clear();
        source.reset();
    }
    MidiBackend::setCurrent(nullptr);
    const auto report = [&](std::vector<double> values, const std::string &prefix) {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        state.counters[prefix + "median_ms"] = values[values.size() / 2];
        state.counters[prefix + "max_ms"] = values.back();
    };
    report(startBlocked, "start_blocked_");
    report(quietBlocked, "quiet_blocked_");
    state.counters["starts"] = double(startBlocked.size());
    state.counters["program_changes"] = programs.load();
    state.counters["real_time"] = engineThreadsRealTime() ? 1 : 0;
}
BENCHMARK(BM_FollowedStartSendBlocking)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arrivals per second of one voice on one thread, with the notes evaluated:
// a node whose wormhole edge leads back to itself, so the voice arrives
// over and over. Arg 0: a single note; 1: an eight-note chord with lists; 2:
// nested sequential, parallel and random groups.
void BM_ArrivalsThroughAdvanceVoice(benchmark::State &state)
{
    static const char *const texts[] = {
        "C3",
        "[C3,E3:96,80:1,0.5 D3,F3:90:0.5 E3,G3:80,70:1 F3,A3:70:0.25 G3,B3:60:*2 A3,C4:50:/2 B3,D4:40:+0.5 "
        "C4,E4:30:50%]",
        "(C3 [D3 {E3 F3} (G3 A3)] {B3 [C4 D4]})",
    };
    BenchNetwork net(120);
    const QmdItemId node = net.node(0, 0, QString::fromLatin1(texts[state.range(0)]));
    net.edge(node, node, true);
    const QmdItemId groupId = net.group(node);
    net.doc.attach();
    QmdVormaController &c = net.c();
    c.sync()->setPlaying(true);
    c.instruments().value(net.instrument)->play();
    VoiceGroup *group = c.voiceGroups().value(groupId);
    group->resetTo(0, 1.0);

    int n = 0;
    for (auto _ : state) {
        group->stepOnce();
        if (++n % 128 == 0) {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            net.takeEvents();
            net.clearSent();
            state.ResumeTiming();
        }
    }
    // A step lets the voice round its loop of no time a few times over.
    const std::lock_guard<PriorityInheritanceMutex> arrival(c.nodeArrivalMutex());
    state.SetItemsProcessed(c.data(QmdVorma::Keys::HitCount, c.lookupElementStateIndex(node)).toLongLong());
    c.requestPause();
}
BENCHMARK(BM_ArrivalsThroughAdvanceVoice)->Arg(0)->Arg(1)->Arg(2)->MinTime(2.0);

// The undo that brings back a thousand removed voice groups, each with a
// thread of its own, until the window may go on: the threads' first turns on
// a processor, which a busy machine makes wait, are not waited for then.
void BM_UndoBringsBackThousandVoiceGroups(benchmark::State &state)
{
    BenchNetwork net(120);
    const QmdItemId node = net.node(0, 0, QStringLiteral("C"));
    QmdItemIdList groups;
    for (int i = 0; i < QmdVormaController::MaxVoiceGroupThreads; ++i)
        groups << net.group(node);
    net.doc.attach();
    QmdVormaController &c = net.c();
    for (auto _ : state) {
        state.PauseTiming();
        c.requestRemove(groups, c.elementsIndex());
        settle();
        state.ResumeTiming();
        c.requestUndo();
        settle();
    }
    state.counters["threads"] = double(c.voiceGroups().size());
}
BENCHMARK(BM_UndoBringsBackThousandVoiceGroups)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The controller finds its scale modes beside the program, and relays the
// model's signals through posted events: both need an application object.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
