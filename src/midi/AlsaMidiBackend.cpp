#include "midi/AlsaMidiBackend.h"

#include <QDebug>

#include <RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

const char *const InputClientName = "RtMidi Input Client";
const char *const OutputClientName = "RtMidi Output Client";
constexpr unsigned InputQueueLimit = 100;

// The names of the ports our clients open.
constexpr const char *OwnOutputPort = "RtMidi Output";
constexpr const char *OwnInputPort = "RtMidi Input";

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
};

void report(const RtMidiError &e)
{
    qDebug("MIDI: %s", e.getMessage().c_str());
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

// A client of the MIDI library with its port.
template <class Client>
struct LibraryClient
{
    ErrorFlag error;
    std::unique_ptr<Client> port;

    ~LibraryClient() { close(); }

    // Closes the port and destroys the client. Destroying an input's client
    // stops the driver's thread, after which its sink is never called again.
    bool close()
    {
        if (!port)
            return true;
        error.raised.store(false);
        bool ok = true;
        try {
            port->closePort();
        } catch (const RtMidiError &e) {
            report(e);
            ok = false;
        }
        port.reset();
        return ok && !error.raised.load();
    }
};

class AlsaOutputDevice : public MidiOutputDevice
{
public:
    LibraryClient<RtMidiOut> client;
    QString rawName;

    bool send(const unsigned char *bytes, std::size_t size, quint64) override
    {
        if (!client.port)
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

    bool close() override { return client.close(); }

    // No link is kept: whether the port is still listed (its numbers change
    // when a device comes back).
    bool reachesPort() override
    {
        try {
            return client.port && findPort(*client.port, rawName) >= 0;
        } catch (const RtMidiError &e) {
            report(e);
            return false;
        }
    }
};

// What an input client's driver thread calls; cut off before the client
// closes, so a device's sink is never called once its close has returned.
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

    // The timing and sensing bytes, frequent while a clock plays, are
    // dropped here by the rule every other layer uses, and their deltas
    // carried into the next message, so the deltas add up to the driver's
    // own time.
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

class AlsaInputDevice : public MidiInputDevice
{
public:
    // Before the client, so it is destroyed after the client.
    std::shared_ptr<InputDelivery> delivery = std::make_shared<InputDelivery>();
    LibraryClient<RtMidiIn> client;

    void setIgnoreFlags(int flags) override
    {
        delivery->ignoreFlags.store(flags);
        if (!client.port)
            return;
        try {
            client.port->ignoreTypes(flags & MidiIgnoreSysex, false, false);
        } catch (const RtMidiError &e) {
            report(e);
        }
    }

    bool close() override
    {
        delivery->cutOff();
        return client.close();
    }
};

// Makes the device's client, lets prepare() set it up, and opens the port
// with that raw name; null when any step fails.
//
// The library opens a port by its index, and other programs add and remove
// ports at any time, so the index found may point at another port (or at
// none) by the time the port opens. The open counts only when the port is
// still at that index afterwards; otherwise it is closed and tried again.
template <class Device, class Create, class Prepare>
std::unique_ptr<Device> openDevice(Create create, const QString &rawName, const char *portName, Prepare prepare)
{
    constexpr int Attempts = 8;
    auto device = std::make_unique<Device>();
    auto &client = device->client;
    try {
        client.port.reset(create());
        client.port->setErrorCallback(ErrorFlag::callback, &client.error);
        prepare(*device);
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const int index = findPort(*client.port, rawName);
            if (index < 0)
                return nullptr;
            client.error.raised.store(false);
            client.port->openPort(unsigned(index), portName);
            if (!client.error.raised.load() && findPort(*client.port, rawName) == index)
                return device;
            client.port->closePort();
        }
    } catch (const RtMidiError &e) {
        report(e);
    }
    return nullptr;
}

} // namespace

AlsaMidiBackend::AlsaMidiBackend() = default;

AlsaMidiBackend::~AlsaMidiBackend() = default;

bool AlsaMidiBackend::sequencerOpens()
{
    // Without the device the library would print ALSA's complaint first.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return false;
    try {
        RtMidiOut probe(RtMidi::LINUX_ALSA, OutputClientName);
        return true;
    } catch (const RtMidiError &e) {
        report(e);
        return false;
    }
}

QString AlsaMidiBackend::apiName() const
{
    return QStringLiteral("alsa");
}

QStringList AlsaMidiBackend::portNames(MidiDirection direction)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    static ErrorFlag enumerationErrors;
    QStringList names;
    try {
        RtMidi *client = nullptr;
        if (direction == MidiDirection::Input) {
            if (!m_enumerateInputs) {
                m_enumerateInputs.reset(new RtMidiIn(RtMidi::LINUX_ALSA, InputClientName, InputQueueLimit));
                m_enumerateInputs->setErrorCallback(ErrorFlag::callback, &enumerationErrors);
            }
            client = m_enumerateInputs.get();
        } else {
            if (!m_enumerateOutputs) {
                m_enumerateOutputs.reset(new RtMidiOut(RtMidi::LINUX_ALSA, OutputClientName));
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

std::unique_ptr<MidiOutputDevice> AlsaMidiBackend::openOutput(const QString &rawName, const QString &clientName)
{
    return openDevice<AlsaOutputDevice>(
        [&] { return new RtMidiOut(RtMidi::LINUX_ALSA, clientName.toStdString()); }, rawName, OwnOutputPort,
        [&](AlsaOutputDevice &device) { device.rawName = rawName; });
}

std::unique_ptr<MidiInputDevice> AlsaMidiBackend::openInput(const QString &rawName, const QString &clientName,
                                                            int ignoreFlags, MidiInputSink *sink)
{
    if (!sink)
        return nullptr;
    std::unique_ptr<AlsaInputDevice> device = openDevice<AlsaInputDevice>(
        [&] { return new RtMidiIn(RtMidi::LINUX_ALSA, clientName.toStdString(), InputQueueLimit); }, rawName,
        OwnInputPort, [&](AlsaInputDevice &device) {
            device.delivery->sink = sink;
            device.client.port->setCallback(InputDelivery::onMessage, device.delivery.get());
            device.setIgnoreFlags(ignoreFlags);
        });
    return device;
}
