#include "midi/FakeMidiBackend.h"

#include "midi/ClosedClientReaper.h"
#include "midi/Platform.h"
#include "midi/PriorityInheritanceCondition.h"
#include "midi/PriorityInheritanceMutex.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class FakeInputDevice;

struct FakePort
{
    MidiDirection direction;
    QString name;
    // Sends to one port take its own lock only, as sends to different
    // devices wait for nothing of each other: many senders (MIDI clock
    // outputs beside an instrument) time the engine, not the fake. The
    // state's mutex is taken first where both are.
    mutable PriorityInheritanceMutex sentMutex;
    PriorityInheritanceCondition sentChanged;
    // Written under both mutexes.
    bool present = true;
    // Sends still to go out before they fail; -1: none fails.
    int sendsBeforeFailure = -1;
    QVector<FakeMidiBackend::SentMessage> sent; // under sentMutex
    int openDevices = 0;
    int totalOpens = 0;
    std::vector<FakeInputDevice *> inputs;
};

} // namespace

struct FakeMidiBackend::State
{
    mutable PriorityInheritanceMutex mutex;
    mutable PriorityInheritanceCondition changed;
    std::vector<std::shared_ptr<FakePort>> ports; // every port ever added, newest last

    struct Pending
    {
        std::shared_ptr<FakePort> port;
        std::vector<quint8> bytes;
        double deltaTime;
    };
    PriorityInheritanceCondition wake;
    std::deque<Pending> pending;
    int liveClients = 0;
    int serverQueries = 0;
    int timeCriticalQueries = 0;

    // Caller holds the mutex.
    void countServerQuery()
    {
        ++serverQueries;
        timeCriticalQueries += currentThreadIsTimeCritical();
    }
    quint64 injected = 0;
    quint64 delivered = 0;
    bool stop = false;
    std::thread driver;

    // Caller holds the mutex.
    std::shared_ptr<FakePort> find(MidiDirection direction, const QString &name, bool presentOnly) const
    {
        for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
            if ((*it)->direction == direction && (*it)->name == name
                && (!presentOnly || (*it)->present))
                return *it;
        }
        return nullptr;
    }

    void runDriver();

    // The gates closes and opens wait at; their own lock, so that a waiting
    // close or open holds up nothing else of the fake.
    mutable PriorityInheritanceMutex gateMutex;
    PriorityInheritanceCondition gateChanged;
    struct Gate
    {
        bool shut = false;
        int waiting = 0;
    };
    Gate closes;
    Gate opens;

    void pass(Gate &g)
    {
        std::unique_lock<PriorityInheritanceMutex> gate(gateMutex);
        ++g.waiting;
        gateChanged.wait(gate, [&g] { return !g.shut; });
        --g.waiting;
    }
    void passCloseGate() { pass(closes); }

    void shut(Gate &g, bool shut)
    {
        {
            std::lock_guard<PriorityInheritanceMutex> gate(gateMutex);
            g.shut = shut;
        }
        gateChanged.notifyAll();
    }
    int waiting(const Gate &g) const
    {
        std::lock_guard<PriorityInheritanceMutex> gate(gateMutex);
        return g.waiting;
    }

    // Caller holds the mutex.
    void closeClient(ClosedClientReaper &reaper, const std::shared_ptr<State> &self)
    {
        reaper.add([self] {
            std::lock_guard<PriorityInheritanceMutex> lock(self->mutex);
            --self->liveClients;
            self->changed.notifyAll();
        });
    }
};

namespace {

using Reaper = std::shared_ptr<ClosedClientReaper>;

class FakeOutputDevice : public MidiOutputDevice
{
public:
    FakeOutputDevice(std::shared_ptr<FakeMidiBackend::State> state, std::shared_ptr<FakePort> port,
                     Reaper reaper)
        : m_state(std::move(state))
        , m_port(std::move(port))
        , m_reaper(std::move(reaper))
    {
    }
    ~FakeOutputDevice() override { close(); }

    bool send(const unsigned char *bytes, std::size_t size, quint64 dueNs) override
    {
        FakeMidiBackend::SentMessage message{std::vector<quint8>(bytes, bytes + size), currentTimeNs(), dueNs};
        std::lock_guard<PriorityInheritanceMutex> lock(m_port->sentMutex);
        if (m_closed || !m_port->present || m_port->sendsBeforeFailure == 0)
            return false;
        if (m_port->sendsBeforeFailure > 0)
            --m_port->sendsBeforeFailure;
        m_port->sent.append(std::move(message));
        m_port->sentChanged.notifyAll();
        return true;
    }

    bool close() override
    {
        if (!isClosed())
            m_state->passCloseGate();
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        if (!m_closed) {
            std::lock_guard<PriorityInheritanceMutex> sends(m_port->sentMutex);
            m_closed = true;
            --m_port->openDevices;
            m_state->closeClient(*m_reaper, m_state);
        }
        return true;
    }

    bool reachesPort() override
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        m_state->countServerQuery();
        return !m_closed && m_port->present;
    }

private:
    bool isClosed() const
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        return m_closed;
    }

    std::shared_ptr<FakeMidiBackend::State> m_state;
    std::shared_ptr<FakePort> m_port;
    Reaper m_reaper;
    bool m_closed = false; // written under both mutexes
};

class FakeInputDevice : public MidiInputDevice
{
public:
    FakeInputDevice(std::shared_ptr<FakeMidiBackend::State> state, std::shared_ptr<FakePort> port,
                    Reaper reaper, int ignoreFlags, MidiInputSink *sink)
        : m_state(std::move(state))
        , m_port(std::move(port))
        , m_reaper(std::move(reaper))
        , sink(sink)
        , ignoreFlags(ignoreFlags)
    {
        // Caller holds the mutex.
        m_port->inputs.push_back(this);
    }
    ~FakeInputDevice() override { close(); }

    void setIgnoreFlags(int flags) override
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        ignoreFlags = flags;
    }

    bool close() override
    {
        if (!isClosed())
            m_state->passCloseGate();
        // The driver delivers under the same mutex, so once this returns the
        // sink is never called again.
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        if (!m_closed) {
            m_closed = true;
            --m_port->openDevices;
            auto &inputs = m_port->inputs;
            inputs.erase(std::remove(inputs.begin(), inputs.end(), this), inputs.end());
            m_state->closeClient(*m_reaper, m_state);
        }
        return true;
    }

private:
    bool isClosed() const
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        return m_closed;
    }

    std::shared_ptr<FakeMidiBackend::State> m_state;
    std::shared_ptr<FakePort> m_port;
    Reaper m_reaper;
    bool m_closed = false;

public:
    MidiInputSink *const sink;
    int ignoreFlags; // under the state's mutex
};

} // namespace

void FakeMidiBackend::State::runDriver()
{
    std::unique_lock<PriorityInheritanceMutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stop || !pending.empty(); });
        if (stop)
            return;
        const Pending p = std::move(pending.front());
        pending.pop_front();
        if (p.port->present && !p.bytes.empty()) {
            for (FakeInputDevice *device : p.port->inputs) {
                if (!midiIgnores(device->ignoreFlags, p.bytes.front()))
                    device->sink->driverMessage(p.deltaTime, p.bytes.data(), p.bytes.size());
            }
        }
        ++delivered;
        changed.notifyAll();
    }
}

FakeMidiBackend::FakeMidiBackend(quint64 clientGraceNs)
    : m_state(std::make_shared<State>())
    , m_reaper(std::make_shared<ClosedClientReaper>(clientGraceNs))
{
    State *state = m_state.get();
    m_state->driver = std::thread([state] { state->runDriver(); });
}

FakeMidiBackend::~FakeMidiBackend()
{
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notifyAll();
    m_state->driver.join();
}

std::shared_ptr<FakeMidiBackend> FakeMidiBackend::install(quint64 clientGraceNs)
{
    auto backend = std::make_shared<FakeMidiBackend>(clientGraceNs);
    MidiBackend::setCurrent(backend);
    return backend;
}

void FakeMidiBackend::addPort(MidiDirection direction, const QString &rawName)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    auto port = std::make_shared<FakePort>();
    port->direction = direction;
    port->name = rawName;
    m_state->ports.push_back(std::move(port));
}

void FakeMidiBackend::removePort(MidiDirection direction, const QString &rawName)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    if (const auto port = m_state->find(direction, rawName, true)) {
        std::lock_guard<PriorityInheritanceMutex> sends(port->sentMutex);
        port->present = false;
    }
}

void FakeMidiBackend::setSendFailure(const QString &rawName, bool fail, int sendsFirst)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    if (const auto port = m_state->find(MidiDirection::Output, rawName, false)) {
        std::lock_guard<PriorityInheritanceMutex> sends(port->sentMutex);
        port->sendsBeforeFailure = fail ? std::max(sendsFirst, 0) : -1;
    }
}

QVector<FakeMidiBackend::SentMessage> FakeMidiBackend::sentMessages(const QString &rawName) const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(MidiDirection::Output, rawName, false);
    if (!port)
        return QVector<SentMessage>();
    std::lock_guard<PriorityInheritanceMutex> sends(port->sentMutex);
    // A copy of its own: a shared one would let the sending thread append to
    // the buffer a reader still looks at once its reference is dropped
    // (implicit sharing checks the count without ordering the two).
    QVector<SentMessage> copy(port->sent.cbegin(), port->sent.cend());
    return copy;
}

void FakeMidiBackend::clearSentMessages(const QString &rawName)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    if (const auto port = m_state->find(MidiDirection::Output, rawName, false)) {
        std::lock_guard<PriorityInheritanceMutex> sends(port->sentMutex);
        port->sent.clear();
    }
}

bool FakeMidiBackend::waitForSentMessages(const QString &rawName, int count, int timeoutMs) const
{
    std::shared_ptr<FakePort> port;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        port = m_state->find(MidiDirection::Output, rawName, false);
    }
    if (!port)
        return false;
    const quint64 deadline = currentTimeNs() + quint64(std::max(timeoutMs, 0)) * 1000000u;
    std::unique_lock<PriorityInheritanceMutex> sends(port->sentMutex);
    return port->sentChanged.waitUntil(sends, deadline, [&] { return port->sent.size() >= count; });
}

void FakeMidiBackend::inject(const QString &rawName, const std::vector<quint8> &bytes, double deltaTime)
{
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
        const auto port = m_state->find(MidiDirection::Input, rawName, false);
        if (!port)
            return;
        m_state->pending.push_back({port, bytes, deltaTime});
        ++m_state->injected;
    }
    m_state->wake.notifyAll();
}

void FakeMidiBackend::waitUntilDelivered()
{
    std::unique_lock<PriorityInheritanceMutex> lock(m_state->mutex);
    const quint64 target = m_state->injected;
    m_state->changed.wait(lock, [&] { return m_state->delivered >= target; });
}

std::thread::id FakeMidiBackend::driverThreadId() const
{
    return m_state->driver.get_id();
}

int FakeMidiBackend::openDeviceCount(MidiDirection direction, const QString &rawName) const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(direction, rawName, false);
    return port ? port->openDevices : 0;
}

int FakeMidiBackend::totalOpenCount(MidiDirection direction, const QString &rawName) const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(direction, rawName, false);
    return port ? port->totalOpens : 0;
}

int FakeMidiBackend::deviceIgnoreFlags(const QString &rawName) const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(MidiDirection::Input, rawName, false);
    return port && !port->inputs.empty() ? port->inputs.front()->ignoreFlags : -1;
}

int FakeMidiBackend::liveClientCount() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    return m_state->liveClients;
}

int FakeMidiBackend::serverQueryCount() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    return m_state->serverQueries;
}

int FakeMidiBackend::timeCriticalQueryCount() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    return m_state->timeCriticalQueries;
}

void FakeMidiBackend::shutCloses(bool shut)
{
    m_state->shut(m_state->closes, shut);
}

int FakeMidiBackend::waitingCloseCount() const
{
    return m_state->waiting(m_state->closes);
}

void FakeMidiBackend::shutOpens(bool shut)
{
    m_state->shut(m_state->opens, shut);
}

int FakeMidiBackend::waitingOpenCount() const
{
    return m_state->waiting(m_state->opens);
}

QString FakeMidiBackend::apiName() const
{
    return QStringLiteral("fake");
}

QStringList FakeMidiBackend::portNames(MidiDirection direction)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    m_state->countServerQuery();
    QStringList names;
    for (const auto &port : m_state->ports) {
        if (port->direction == direction && port->present)
            names << port->name;
    }
    return names;
}

std::unique_ptr<MidiOutputDevice> FakeMidiBackend::openOutput(const QString &rawName, const QString &)
{
    m_state->pass(m_state->opens);
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(MidiDirection::Output, rawName, true);
    if (!port)
        return nullptr;
    ++port->openDevices;
    ++port->totalOpens;
    ++m_state->liveClients;
    return std::make_unique<FakeOutputDevice>(m_state, port, m_reaper);
}

std::unique_ptr<MidiInputDevice> FakeMidiBackend::openInput(const QString &rawName, const QString &,
                                                            int ignoreFlags, MidiInputSink *sink)
{
    m_state->pass(m_state->opens);
    std::lock_guard<PriorityInheritanceMutex> lock(m_state->mutex);
    const auto port = m_state->find(MidiDirection::Input, rawName, true);
    if (!port || !sink)
        return nullptr;
    ++port->openDevices;
    ++port->totalOpens;
    ++m_state->liveClients;
    return std::make_unique<FakeInputDevice>(m_state, port, m_reaper, ignoreFlags, sink);
}
