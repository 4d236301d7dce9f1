#include "midi/MidiIO.h"

#include "midi/MidiPortNames.h"
#include "midi/Platform.h"
#include "midi/PriorityInheritanceCondition.h"
#include "midi/SharedMidiPort.h"

#include <QDebug>
#include <QHash>

#include <memory>

namespace {

// One registry per direction: the open ports by display name. It holds weak
// pointers only, so a name whose last user closed is looked up afresh.
//
// A name stays in `closing` from the moment its last user takes it out
// until its device's close has returned (a JACK output's port then goes on
// closing on the reaper's thread): an open of the name waits for that, so
// it never meets the old client half-closed.
// Time-critical threads (an instrument whose send failed, the relay on a
// followed start) open and close ports: the mutex inherits priority. An
// open holds it throughout, so one name is never opened twice at once; the
// backend gives each request of an open MidiAnswerNs and the open twice
// that and a little, and gives up on the next ones at once while a call of
// it is later than that, so a server that stops answering holds the mutex
// that long at most.
template <class RtPort>
struct Registry
{
    PriorityInheritanceMutex mutex;
    PriorityInheritanceCondition closed; // a name left `closing`
    QHash<QString, std::weak_ptr<SharedMidiPort<RtPort>>> ports;
    QHash<QString, int> closing; // display name, closes under way

    static Registry &instance()
    {
        // Never destroyed: a late open or close may still hold its mutex
        // while the program exits, and destroying a held mutex aborts.
        static Registry *const registry = new Registry;
        return *registry;
    }
};

} // namespace

template <class RtPort>
MidiIO<RtPort>::MidiIO() = default;

template <class RtPort>
MidiIO<RtPort>::~MidiIO()
{
    std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
    release(detach());
}

template <class RtPort>
bool MidiIO<RtPort>::open(const QString &portName)
{
    std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
    return attach(portName);
}

template <class RtPort>
bool MidiIO<RtPort>::close()
{
    std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
    std::shared_ptr<Port> port = detach();
    if (!port)
        return false;
    return release(std::move(port));
}

template <class RtPort>
void MidiIO<RtPort>::setChannels(const QBitArray &channels)
{
    quint16 mask = 0;
    for (int c = 0; c < 16 && c < channels.size(); ++c) {
        if (channels.testBit(c))
            mask |= quint16(1u << c);
    }
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_channels = channels;
    m_channelMask = mask;
}

template <class RtPort>
QBitArray MidiIO<RtPort>::channels() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return m_channels;
}

template <class RtPort>
QString MidiIO<RtPort>::portName() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return m_portName;
}

template <class RtPort>
bool MidiIO<RtPort>::isOpen() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return bool(m_port);
}

template <class RtPort>
bool MidiIO<RtPort>::attach(const QString &portName)
{
    if (isOpen())
        return false;
    const QString name = midiPortDisplayName(portName);
    if (name.isEmpty())
        return false;

    std::shared_ptr<Port> port;
    {
        Registry<RtPort> &registry = Registry<RtPort>::instance();
        std::unique_lock<PriorityInheritanceMutex> lock(registry.mutex);
        if (!registry.closed.waitUntil(lock, currentTimeNs() + MidiAnswerNs,
                                       [&] { return !registry.closing.contains(name); })) {
            qDebug() << "MIDI: not opening" << name << "- its last client has not closed yet";
            return false;
        }
        port = registry.ports.value(name).lock();
        if (!port) {
            const std::shared_ptr<MidiBackend> backend = MidiBackend::current();
            const MidiPortList ports = listMidiPorts(*backend, Port::Direction);
            const int index = ports.displayNames.indexOf(name);
            if (index >= 0)
                port = Port::open(*backend, ports.rawNames.at(index));
            if (!port)
                return false;
            registry.ports.insert(name, port);
        }
    }

    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_port = std::move(port);
    m_portName = name;
    return true;
}

template <class RtPort>
std::shared_ptr<typename MidiIO<RtPort>::Port> MidiIO<RtPort>::detach()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    m_portName = QString();
    return std::move(m_port);
}

template <class RtPort>
bool MidiIO<RtPort>::release(std::shared_ptr<Port> port)
{
    if (!port)
        return true;
    Registry<RtPort> &registry = Registry<RtPort>::instance();
    QString name;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(registry.mutex);
        // Under the registry mutex nobody can take a new pointer from the
        // registry, so a count of one means this user is the last.
        if (port.use_count() != 1)
            return true;
        for (auto it = registry.ports.begin(); it != registry.ports.end(); ++it) {
            if (it->lock() == port) {
                name = it.key();
                registry.ports.erase(it);
                ++registry.closing[name];
                break;
            }
        }
    }
    // Closing the device can take a while (a JACK client) and must not hold
    // up other users opening other ports.
    const bool ok = port->shutdown();
    if (!name.isNull()) {
        {
            std::lock_guard<PriorityInheritanceMutex> lock(registry.mutex);
            if (--registry.closing[name] == 0)
                registry.closing.remove(name);
        }
        registry.closed.notifyAll();
    }
    return ok;
}

template <class RtPort>
std::shared_ptr<typename MidiIO<RtPort>::Port> MidiIO<RtPort>::heldPort(quint16 *channelMask) const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    if (channelMask)
        *channelMask = m_channelMask;
    return m_port;
}

template class MidiIO<RtMidiIn>;
template class MidiIO<RtMidiOut>;
