#include "midi/RtMidiBackend.h"

#include "midi/ClosedClientReaper.h"
#include "midi/DeadlineCall.h"
#include "midi/JackServerWatch.h"
#include "midi/OpenDeadlines.h"
#include "midi/Platform.h"

#include <QDebug>

#include <RtMidi.h>
#include <dlfcn.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

const char *const InputClientName = "RtMidi Input Client";
const char *const OutputClientName = "RtMidi Output Client";
constexpr unsigned InputQueueLimit = 100;
constexpr quint64 ProbeIntervalNs = 1000000000ull;
using DeadlineCall::stillUnanswered;
using DeadlineCall::unanswered;

// With an error callback installed the library reports instead of throwing,
// so each operation clears the flag and looks at it afterwards.
struct ErrorFlag
{
    std::atomic<bool> raised{false};

    static void callback(RtMidiError::Type type, const std::string &text, void *user)
    {
        if (type == RtMidiError::DEBUG_WARNING)
            return;
        qDebug("MIDI: %s", text.c_str());
        static_cast<ErrorFlag *>(user)->raised.store(true);
    }

    // For a client that outlives the flag it reported to.
    static void toDebugOutput(RtMidiError::Type type, const std::string &text, void *)
    {
        if (type != RtMidiError::DEBUG_WARNING)
            qDebug("MIDI: %s", text.c_str());
    }
};

// The names of the ports our clients open.
constexpr const char *OwnOutputPort = "RtMidi Output";
constexpr const char *OwnInputPort = "RtMidi Input";

RtMidi::Api libraryApi(MidiDriverApi api)
{
    return api == MidiDriverApi::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// The index of the port with that raw name in the client's own list, or -1.
// A port that goes while the list is read shifts the ports after it, so a
// name missed in a list that changed meanwhile is looked for again.
int findPort(RtMidi &client, const QString &rawName)
{
    constexpr int Passes = 8;
    for (int pass = 0; pass < Passes; ++pass) {
        const unsigned count = client.getPortCount();
        bool changed = false;
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = client.getPortName(i);
            if (name.empty()) {
                changed = true;
                break;
            }
            if (QString::fromStdString(name) == rawName)
                return int(i);
        }
        if (!changed && client.getPortCount() == count)
            return -1;
    }
    return -1;
}

void report(const RtMidiError &e)
{
    qDebug("MIDI: %s", e.getMessage().c_str());
}

using LostFlag = std::shared_ptr<const std::atomic<bool>>;

// Leaves a client of a lost JACK server alone, for good: libjack crashes
// when it is closed.
template <class Client>
void abandon(std::unique_ptr<Client> &client)
{
    Client *lost = client.release();
#ifdef VORMA_LEAK_CHECKS
    if (lost)
        __lsan_ignore_object(lost);
#endif
    (void)lost;
}

using ClientLock = std::lock_guard<PriorityInheritanceMutex>;

// Destroys a client under the process-wide client mutex.
template <class Client>
void destroyClient(std::unique_ptr<Client> &client)
{
    ClientLock lock(RtMidiBackend::clientMutex());
    client.reset();
}

// The library frees a JACK output's ring buffer before it closes the
// client, while the client's JACK thread may still be reading it (a
// use-after-free that crashed tests now and then). So a JACK output whose
// port has closed is destroyed only once that thread has long seen the port
// gone: after 50 ms, many JACK cycles.
//
// The port itself is closed there too: that takes a server round trip or
// two per port, and closing a document with many ports must not hold up
// the window. What was sent before reaches the port first: the library
// waits for a cycle of the client's thread, which sends what is queued,
// before it closes the port.
//
// The reaper is never destroyed: its thread may sit in a close that a
// stopped server never answers while the program exits, and its destructor
// would wait for that. What it still holds is closed at exit all the same,
// for as long as the program waits for closes in any case.
ClosedClientReaper &closedJackOutputs();

// Whether the last wait for closes gave up on the server: the exit then
// does not wait for it again.
std::atomic<bool> closesGivenUp{false};

// Late calls first: they hand what they made to the reaper.
bool finishClosingBy(quint64 deadlineNs)
{
    const bool done = DeadlineCall::waitForLate(deadlineNs) && closedJackOutputs().finish(deadlineNs);
    closesGivenUp.store(!done);
    return done;
}

struct ClosesAtExit
{
    ClosedClientReaper *reaper;

    ~ClosesAtExit()
    {
        const quint64 deadline = currentTimeNs() + (closesGivenUp.load() ? 0 : MidiAnswerNs);
        // The debug output may be gone by now.
        if (!DeadlineCall::waitForLate(deadline) || !reaper->stop(deadline))
            std::fprintf(stderr, "MIDI: leaving clients unclosed - %s\n", unanswered().constData());
    }
};

ClosedClientReaper &closedJackOutputs()
{
    static ClosedClientReaper *const reaper = new ClosedClientReaper(50000000ull);
    static const ClosesAtExit atExit{reaper};
    return *reaper;
}

// Hands a JACK output to the reaper, which closes its port and destroys it
// after the grace. False for any other client: the caller closes it.
bool closeLater(std::unique_ptr<RtMidiIn> &, const LostFlag &)
{
    return false;
}

bool closeLater(std::unique_ptr<RtMidiOut> &client, const LostFlag &serverLost)
{
    if (!serverLost) // ALSA closes at once
        return false;
    client->setErrorCallback(ErrorFlag::toDebugOutput, nullptr);
    RtMidiOut *closing = client.release();
    closedJackOutputs().add(
        [closing, serverLost] {
            if (serverLost->load())
                return;
            try {
                ClientLock lock(RtMidiBackend::clientMutex());
                closing->closePort();
            } catch (const RtMidiError &e) {
                report(e);
            }
        },
        [closing, serverLost] {
            std::unique_ptr<RtMidiOut> c(closing);
            if (serverLost->load())
                abandon(c);
            destroyClient(c);
        });
    return true;
}

// A client of the MIDI library; one of a lost JACK server is abandoned.
template <class Client>
struct LibraryClient
{
    ErrorFlag error;
    LostFlag serverLost; // null under ALSA
    QString rawName;     // of the port opened
    std::unique_ptr<Client> port;

    ~LibraryClient() { close(); }

    bool serverGone() const { return serverLost && serverLost->load(); }

    // Closes the port and retires the client. Destroying an input's client
    // stops the driver's thread, after which its sink is never called again;
    // it is done here, however long the server takes (a JACK input's device
    // calls this on a thread of its own). A JACK output closes later, on the
    // reaper's thread; what it reports then reaches the debug output only.
    bool close()
    {
        if (!port)
            return true;
        if (serverGone()) {
            abandon(port);
            return true;
        }
        if (closeLater(port, serverLost))
            return true;
        error.raised.store(false);
        bool ok = true;
        try {
            ClientLock lock(RtMidiBackend::clientMutex());
            port->closePort();
        } catch (const RtMidiError &e) {
            report(e);
            ok = false;
        }
        destroyClient(port);
        return ok && !error.raised.load();
    }
};

// A link of an output's port that the JACK watch makes again when the
// port it goes to comes back.
struct KeptLink
{
    std::shared_ptr<const JackServerWatch> watch; // null: none kept
    quint64 id = 0;

    KeptLink() = default;
    KeptLink(const KeptLink &) = delete;
    KeptLink &operator=(const KeptLink &) = delete;
    ~KeptLink() { drop(); }

    void drop();
    bool relink() const;
};

class RtMidiOutputDevice : public MidiOutputDevice
{
public:
    LibraryClient<RtMidiOut> client;
    // Under JACK whether the link stands; under ALSA, where none is kept,
    // whether the port is still listed (its numbers change when a device
    // comes back).
    std::function<bool()> reaches;

    bool send(const unsigned char *bytes, std::size_t size, quint64) override
    {
        // Without its server a JACK port would swallow the bytes silently.
        if (!client.port || client.serverGone())
            return false;
        client.error.raised.store(false);
        try {
            client.port->sendMessage(bytes, size);
        } catch (const RtMidiError &e) {
            report(e);
            return false;
        }
        return !client.error.raised.load();
    }

    KeptLink kept; // under JACK

    bool close() override
    {
        kept.drop();
        return client.close();
    }

    bool relink() override { return kept.relink(); }

    bool reachesPort() override
    {
        if (!client.port || client.serverGone())
            return false;
        try {
            return reaches();
        } catch (const RtMidiError &e) {
            report(e);
            return false;
        }
    }
};

// What an input client's driver thread calls. A client may close late, on
// a thread of its own, after its device has gone; this outlives the client,
// and its sink is cut off before anything else, so a device's sink is never
// called once its close has returned or its open was given up.
struct InputDelivery
{
    // Held while the driver's thread delivers: a cut-off waits for a
    // delivery under way. The sink's side never blocks.
    PriorityInheritanceMutex mutex;
    MidiInputSink *sink = nullptr; // under mutex; null once cut off
    std::atomic<int> ignoreFlags{0};
    double carriedDelta = 0; // the driver's thread only

    void cutOff()
    {
        std::lock_guard<PriorityInheritanceMutex> lock(mutex);
        sink = nullptr;
    }

    // The library counts a message's delta from the one before it, also
    // from one that it then drops (under JACK): the timing and sensing
    // bytes, frequent while a clock plays, are dropped here instead, by the
    // rule every other layer uses, and their deltas carried into the next
    // message, so the deltas add up to the driver's own time.
    static void onMessage(double deltaTime, std::vector<unsigned char> *message, void *self)
    {
        auto *delivery = static_cast<InputDelivery *>(self);
        if (!message || message->empty())
            return;
        if (midiIgnores(delivery->ignoreFlags.load(), message->front())) {
            delivery->carriedDelta += deltaTime;
            return;
        }
        std::lock_guard<PriorityInheritanceMutex> lock(delivery->mutex);
        if (!delivery->sink)
            return;
        delivery->sink->driverMessage(deltaTime + delivery->carriedDelta, message->data(), message->size());
        delivery->carriedDelta = 0;
    }
};

class RtMidiInputDevice : public MidiInputDevice
{
public:
    // Before the client, so it is destroyed after the client. Shared by the
    // clients an open makes and gives up on: destroying one (which stops
    // its driver thread) does not cut the delivery off.
    std::shared_ptr<InputDelivery> delivery = std::make_shared<InputDelivery>();
    LibraryClient<RtMidiIn> client;

    void setIgnoreFlags(int flags) override
    {
        delivery->ignoreFlags.store(flags);
        if (!client.port || client.serverGone())
            return;
        try {
            client.port->ignoreTypes(flags & MidiIgnoreSysex, false, false);
        } catch (const RtMidiError &e) {
            report(e);
        }
    }

    // A JACK input closes on a thread of its own, waited for until
    // MidiAnswerNs have passed: a server that does not answer would hold
    // up the closing thread (and the client lock) for good. When it closes
    // later, what it reports reaches the debug output only.
    bool close() override
    {
        delivery->cutOff();
        if (!client.port || !client.serverLost || client.serverGone())
            return client.close();
        auto closing = std::make_shared<LibraryClient<RtMidiIn>>();
        closing->serverLost = client.serverLost;
        closing->rawName = client.rawName;
        closing->port = std::move(client.port);
        closing->port->setErrorCallback(ErrorFlag::callback, &closing->error);
        // While a call is late, this one would queue behind it.
        const bool overdue = DeadlineCall::lateCount() > 0;
        bool closed = false;
        if (DeadlineCall::call(
                currentTimeNs() + (overdue ? 0 : MidiAnswerNs),
                // The client's driver thread calls into the delivery until
                // the client is gone.
                [closing, delivery = delivery] { return closing->close(); }, [](bool) {}, &closed))
            return closed;
        qDebug() << "MIDI: closing" << client.rawName << "-"
                 << (overdue ? stillUnanswered() : unanswered()).constData() << "- the client closes once it answers";
        return false;
    }
};

// Under ALSA: makes the device's client, lets prepare() set it up, and
// opens the port with that raw name; null when any step fails.
//
// The library opens a port by its index, and other programs add and remove
// ports at any time, so the index found may point at another port (or at
// none) by the time the port opens. The open counts only when the port is
// still at that index afterwards; otherwise it is closed and tried again.
template <class Device, class Create, class Prepare>
std::unique_ptr<Device> openDevice(Create create, const LostFlag &serverLost, const QString &rawName,
                                   const char *portName, Prepare prepare)
{
    constexpr int Attempts = 8;
    auto device = std::make_unique<Device>();
    LibraryClient<typename decltype(device->client.port)::element_type> &client = device->client;
    client.serverLost = serverLost;
    client.rawName = rawName;
    try {
        {
            ClientLock lock(RtMidiBackend::clientMutex());
            client.port.reset(create());
        }
        client.port->setErrorCallback(ErrorFlag::callback, &client.error);
        prepare(*device);
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const int index = findPort(*client.port, rawName);
            if (index < 0)
                return nullptr;
            client.error.raised.store(false);
            {
                ClientLock lock(RtMidiBackend::clientMutex());
                client.port->openPort(unsigned(index), portName);
            }
            if (!client.error.raised.load() && findPort(*client.port, rawName) == index)
                return device;
            ClientLock lock(RtMidiBackend::clientMutex());
            client.port->closePort();
        }
    } catch (const RtMidiError &e) {
        report(e);
    }
    return nullptr;
}

void KeptLink::drop()
{
    if (watch)
        watch->dropLink(id);
    watch.reset();
}

bool KeptLink::relink() const
{
    return watch && watch->relink(id);
}

// Our inputs' links are not kept.
void keepLinkOf(RtMidiInputDevice &, const std::shared_ptr<const JackServerWatch> &, const QString &,
                const QString &, OpenDeadlines &)
{
}

void keepLinkOf(RtMidiOutputDevice &device, const std::shared_ptr<const JackServerWatch> &watch,
                const QString &own, const QString &other, OpenDeadlines &deadlines)
{
    deadlines.expectAnswer();
    device.kept.id = watch->keepLink(own, other);
    device.kept.watch = watch;
}

// A client name of ours that no other client has: the server would rename
// a second client of the same name, and the port that is linked is then
// known by its name alone. Our ports are recognised by the prefix.
QString uniqueClientName(const QString &clientName)
{
    static std::atomic<unsigned> serial{0};
    return clientName + QLatin1Char('-') + QString::number(serial.fetch_add(1) + 1);
}

// Makes the device's client with a name of its own, lets prepare() set it
// up, makes our port and links it to the port with that raw name by their
// names; null when the port is not there, or when the server has not let
// it be done in the time the deadlines give. A busy server turns a request
// away now and then (its answer times out), and other programs' clients
// come and go meanwhile: what the server refused is tried again with a new
// client, and the half-made one is closed.
template <class Device, class Create, class Prepare>
std::unique_ptr<Device> openJackDeviceHere(const Create &create,
                                           const std::shared_ptr<const JackServerWatch> &watch,
                                           const QString &rawName, const QString &clientName,
                                           const char *portName, bool outgoing, const Prepare &prepare,
                                           OpenDeadlines &deadlines)
{
    constexpr auto RetryPause = std::chrono::milliseconds(20);
    QString why;
    for (;;) {
        auto device = std::make_unique<Device>();
        auto &client = device->client;
        client.serverLost = watch->lostFlag();
        client.rawName = rawName;
        const QString name = uniqueClientName(clientName);
        const QString own = name + QLatin1Char(':') + QString::fromUtf8(portName);
        try {
            deadlines.expectAnswer();
            {
                ClientLock lock(RtMidiBackend::clientMutex());
                client.port.reset(create(name));
            }
            client.port->setErrorCallback(ErrorFlag::callback, &client.error);
            prepare(*device, name);
            client.error.raised.store(false);
            deadlines.expectAnswer();
            {
                ClientLock lock(RtMidiBackend::clientMutex());
                client.port->openVirtualPort(portName);
            }
            if (client.error.raised.load()) {
                why = QStringLiteral("the server did not make our port");
            } else {
                switch (outgoing ? watch->link(own, rawName, rawName, deadlines)
                                 : watch->link(rawName, own, rawName, deadlines)) {
                case JackServerWatch::Link::Made:
                    keepLinkOf(*device, watch, own, rawName, deadlines);
                    return device;
                case JackServerWatch::Link::PortGone:
                    return nullptr;
                case JackServerWatch::Link::Refused:
                    why = QStringLiteral("the server did not link our port to it");
                    break;
                }
            }
        } catch (const RtMidiError &e) {
            report(e);
            why = QString::fromStdString(e.getMessage());
        }
        device.reset(); // closes what was made
        if (watch->lost() || !deadlines.mayRetryAfter(quint64(std::chrono::nanoseconds(RetryPause).count())))
            break;
        qDebug() << "MIDI: opening" << rawName << "-" << why << "- trying again";
        std::this_thread::sleep_for(RetryPause);
    }
    qDebug() << "MIDI: could not open" << rawName << "-" << why << "within" << MidiAnswerNs / 1000000000u
             << "s";
    return nullptr;
}

// Opens as openJackDeviceHere() does, on a thread of its own: each call to
// a server that does not answer (a client's open, a port's, a link) would
// wait for good, holding the client lock. The caller waits until the
// answer last asked for is overdue and the open has had time to undo what
// it made; a device made after that is closed again on that thread (an
// output's port through the reaper). create and prepare are copied there.
template <class Device, class Create, class Prepare>
std::unique_ptr<Device> openJackDevice(Create create, std::shared_ptr<const JackServerWatch> watch,
                                       const QString &rawName, const QString &clientName,
                                       const char *portName, bool outgoing, Prepare prepare)
{
    if (DeadlineCall::lateCount() > 0) {
        qDebug() << "MIDI: not opening" << rawName << "-" << stillUnanswered().constData();
        return nullptr;
    }
    auto deadlines = std::make_shared<OpenDeadlines>();
    std::unique_ptr<Device> device;
    if (DeadlineCall::call(
            deadlines->giveUpAt(),
            [create = std::move(create), watch = std::move(watch), rawName, clientName, portName, outgoing,
             prepare = std::move(prepare), deadlines] {
                return openJackDeviceHere<Device>(create, watch, rawName, clientName, portName, outgoing,
                                                  prepare, *deadlines);
            },
            [](std::unique_ptr<Device> late) { late.reset(); }, &device))
        return device;
    qDebug() << "MIDI: could not open" << rawName << "-" << unanswered().constData();
    return nullptr;
}

} // namespace

// libjack's thread that hears from the server walks its client's list of
// ports, without a lock, whenever the server asks the client for its
// latencies; the server asks every client in its graph each time the graph
// changes, which other programs' clients coming and going do many times a
// second. Unregistering a port takes it off that list and frees its entry
// at once, on the thread that asks: a walk under way then reads freed
// memory and crashes the process inside libjack (a bad address, or
// libjack's assertion on a port number out of range). No lock of ours can
// keep libjack's own thread out, and the MIDI library unregisters its ports
// while their clients are in the graph. So every unregistration of this
// process comes here (the program's definition takes the place of
// libjack's), and takes the client out of the graph first: the server
// deactivates a client only once it has answered what it was asked, and
// asks nothing of a client out of the graph. A client of ours unregisters
// its port only on its way to being closed, which takes it out of the
// graph in any case; what was sent before has gone out by then (the
// library waits for a cycle first). A port whose client could not be taken
// out stays until the client closes. Registering a port only appends an
// entry, made whole before it is linked in, which a walk sees or not: the
// library may do that on a client in the graph.
extern "C" int jack_port_unregister(jack_client_t *client, jack_port_t *port)
{
    using Unregister = int (*)(jack_client_t *, jack_port_t *);
    static const auto unregister = reinterpret_cast<Unregister>(dlsym(RTLD_NEXT, "jack_port_unregister"));
    if (!unregister || jack_deactivate(client) != 0)
        return -1;
    return unregister(client, port);
}

RtMidiBackend::RtMidiBackend(MidiApiSetting setting)
    : m_setting(setting)
{
    // Made before any client, so that the exit waits for what is closing.
    closedJackOutputs();
}

RtMidiBackend::~RtMidiBackend()
{
    dropEnumerationClients();
}

std::shared_ptr<RtMidiBackend> RtMidiBackend::createDefault()
{
    const QString name = qEnvironmentVariable("VORMA_MIDI_API").trimmed();
    const MidiApiSetting setting = parseApiSetting(name);
    if (setting == MidiApiSetting::Auto && !name.isEmpty())
        qDebug() << "VORMA_MIDI_API: unknown API" << name << "- choosing one";
    return std::make_shared<RtMidiBackend>(setting);
}

MidiApiSetting RtMidiBackend::parseApiSetting(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("alsa"))
        return MidiApiSetting::Alsa;
    if (n == QLatin1String("jack"))
        return MidiApiSetting::Jack;
    if (n == QLatin1String("none"))
        return MidiApiSetting::Off;
    return MidiApiSetting::Auto;
}

QString RtMidiBackend::apiName(MidiDriverApi api)
{
    switch (api) {
    case MidiDriverApi::Alsa:
        return QStringLiteral("alsa");
    case MidiDriverApi::Jack:
        return QStringLiteral("jack");
    case MidiDriverApi::None:
        break;
    }
    return QStringLiteral("none");
}

MidiDriverApi RtMidiBackend::chooseApi(MidiApiSetting setting, const std::function<bool()> &alsaOpens,
                                       const std::function<bool()> &jackRuns)
{
    switch (setting) {
    case MidiApiSetting::Off:
        return MidiDriverApi::None;
    case MidiApiSetting::Alsa:
        return alsaOpens() ? MidiDriverApi::Alsa : MidiDriverApi::None;
    case MidiApiSetting::Jack:
        return jackRuns() ? MidiDriverApi::Jack : MidiDriverApi::None;
    case MidiApiSetting::Auto:
        break;
    }
    if (alsaOpens())
        return MidiDriverApi::Alsa;
    if (jackRuns())
        return MidiDriverApi::Jack;
    return MidiDriverApi::None;
}

bool RtMidiBackend::alsaSequencerOpens()
{
    // Without the device the library would print ALSA's complaint first.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return false;
    try {
        ClientLock lock(clientMutex());
        RtMidiOut probe(RtMidi::LINUX_ALSA, OutputClientName);
        return true;
    } catch (const RtMidiError &e) {
        report(e);
        return false;
    }
}

bool RtMidiBackend::jackServerRuns()
{
    JackServerWatch::quietenJack();
    // While a call is late, this one would queue behind it.
    if (DeadlineCall::lateCount() > 0)
        return false;
    bool runs = false;
    if (DeadlineCall::call(
            currentTimeNs() + MidiAnswerNs,
            [] {
                ClientLock lock(clientMutex());
                jack_status_t status;
                jack_client_t *client = jack_client_open("vorma-probe", JackNoStartServer, &status);
                if (!client)
                    return false;
                jack_client_close(client);
                return true;
            },
            [](bool) {}, &runs))
        return runs;
    qDebug() << "MIDI: no JACK server now -" << unanswered().constData();
    return false;
}

bool RtMidiBackend::finishClosing()
{
    if (finishClosingBy(currentTimeNs() + MidiAnswerNs))
        return true;
    qDebug() << "MIDI: not waiting for the last clients to close -" << unanswered().constData();
    return false;
}

PriorityInheritanceMutex &RtMidiBackend::clientMutex()
{
    // Never destroyed: clients are still closed while the program exits.
    static PriorityInheritanceMutex *const mutex = new PriorityInheritanceMutex;
    return *mutex;
}

MidiDriverApi RtMidiBackend::api()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return ensureApi();
}

QString RtMidiBackend::apiName() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return apiName(m_api);
}

MidiDriverApi RtMidiBackend::ensureApi()
{
    if (m_api == MidiDriverApi::Jack && m_jackWatch && m_jackWatch->lost()) {
        qDebug("MIDI: the JACK server has gone");
        dropEnumerationClients();
        m_jackWatch.reset();
        m_api = MidiDriverApi::None;
    }
    if (m_api != MidiDriverApi::None || m_setting == MidiApiSetting::Off)
        return m_api;
    const quint64 now = currentTimeNs();
    if (m_probed && now - m_lastProbeNs < ProbeIntervalNs)
        return MidiDriverApi::None;
    m_probed = true;
    m_lastProbeNs = now;
    // The client that tells us when the server goes is also the probe.
    m_api = chooseApi(m_setting, alsaSequencerOpens, [this] {
        m_jackWatch = JackServerWatch::open();
        return bool(m_jackWatch);
    });
    if (m_api != MidiDriverApi::Jack)
        m_jackWatch.reset();
    return m_api;
}

void RtMidiBackend::dropEnumerationClients()
{
    if (m_jackWatch && m_jackWatch->lost()) {
        abandon(m_enumerateInputs);
        abandon(m_enumerateOutputs);
    }
    destroyClient(m_enumerateInputs);
    destroyClient(m_enumerateOutputs);
}

LostFlag RtMidiBackend::serverLostFlag() const
{
    return m_jackWatch ? m_jackWatch->lostFlag() : LostFlag();
}

QStringList RtMidiBackend::portNames(MidiDirection direction)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    const MidiDriverApi api = ensureApi();
    if (api == MidiDriverApi::None)
        return {};
    if (m_jackWatch)
        return m_jackWatch->portNames(direction);
    static ErrorFlag enumerationErrors;
    QStringList names;
    try {
        RtMidi *client = nullptr;
        if (direction == MidiDirection::Input) {
            if (!m_enumerateInputs) {
                ClientLock lock(clientMutex());
                m_enumerateInputs.reset(new RtMidiIn(libraryApi(api), InputClientName, InputQueueLimit));
                m_enumerateInputs->setErrorCallback(ErrorFlag::callback, &enumerationErrors);
            }
            client = m_enumerateInputs.get();
        } else {
            if (!m_enumerateOutputs) {
                ClientLock lock(clientMutex());
                m_enumerateOutputs.reset(new RtMidiOut(libraryApi(api), OutputClientName));
                m_enumerateOutputs->setErrorCallback(ErrorFlag::callback, &enumerationErrors);
            }
            client = m_enumerateOutputs.get();
        }
        // The count is read again before every step: ports come and go.
        for (unsigned i = 0; i < client->getPortCount(); ++i) {
            const QString name = QString::fromStdString(client->getPortName(i));
            if (!name.isEmpty())
                names << name;
        }
    } catch (const RtMidiError &e) {
        report(e);
        // A list the driver could not finish is not offered: no ports.
        names.clear();
    }
    return names;
}

std::unique_ptr<MidiOutputDevice> RtMidiBackend::openOutput(const QString &rawName,
                                                            const QString &clientName)
{
    MidiDriverApi api;
    LostFlag serverLost;
    std::shared_ptr<const JackServerWatch> watch; // under ALSA none: the index check has to do
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
        api = ensureApi();
        serverLost = serverLostFlag();
        watch = m_jackWatch;
    }
    if (api == MidiDriverApi::None)
        return nullptr;
    if (watch) {
        // A client of ours that still closes may be linked to the port; the
        // new one's link is told from it by the new client's own name, so
        // the open need not wait for that close (which a busy server can
        // take seconds over).
        return openJackDevice<RtMidiOutputDevice>(
            [](const QString &name) { return new RtMidiOut(RtMidi::UNIX_JACK, name.toStdString()); }, watch,
            rawName, clientName, OwnOutputPort, true,
            [watch, rawName](RtMidiOutputDevice &device, const QString &name) {
                device.reaches = [=] { return watch->linkedNow(rawName, name, OwnOutputPort); };
            });
    }
    return openDevice<RtMidiOutputDevice>(
        [&] { return new RtMidiOut(libraryApi(api), clientName.toStdString()); }, serverLost,
        rawName, OwnOutputPort,
        [&](RtMidiOutputDevice &device) {
            RtMidiOut *port = device.client.port.get();
            device.reaches = [=] { return findPort(*port, rawName) >= 0; };
        });
}

std::unique_ptr<MidiInputDevice> RtMidiBackend::openInput(const QString &rawName,
                                                          const QString &clientName,
                                                          int ignoreFlags, MidiInputSink *sink)
{
    MidiDriverApi api;
    LostFlag serverLost;
    std::shared_ptr<const JackServerWatch> watch; // under ALSA none: the index check has to do
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
        api = ensureApi();
        serverLost = serverLostFlag();
        watch = m_jackWatch;
    }
    if (api == MidiDriverApi::None || !sink)
        return nullptr;
    // Every client made for this open, kept or not, delivers here: an open
    // given up on is cut off from the sink before this returns.
    auto delivery = std::make_shared<InputDelivery>();
    delivery->sink = sink;
    const auto prepare = [delivery, ignoreFlags](RtMidiInputDevice &device) {
        device.delivery = delivery;
        device.client.port->setCallback(InputDelivery::onMessage, delivery.get());
        device.setIgnoreFlags(ignoreFlags);
    };
    std::unique_ptr<RtMidiInputDevice> device;
    if (watch) {
        device = openJackDevice<RtMidiInputDevice>(
            [](const QString &name) {
                return new RtMidiIn(RtMidi::UNIX_JACK, name.toStdString(), InputQueueLimit);
            },
            watch, rawName, clientName, OwnInputPort, false,
            [prepare](RtMidiInputDevice &device, const QString &) { prepare(device); });
    } else {
        device = openDevice<RtMidiInputDevice>(
            [&] { return new RtMidiIn(libraryApi(api), clientName.toStdString(), InputQueueLimit); },
            serverLost, rawName, OwnInputPort, prepare);
    }
    if (!device)
        delivery->cutOff();
    return device;
}
