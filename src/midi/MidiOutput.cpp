#include "midi/MidiOutput.h"

#include "midi/SharedMidiPort.h"

#include <algorithm>
#include <limits>

namespace {

quint8 dataByte(quint8 value)
{
    return std::min<quint8>(value, 0x7F);
}

constexpr quint8 PitchBendStatus = 0xE0;

// More voices of one key than any receiver keeps at once: silencing sends a
// key no more note-offs than this, however many of its notes went out
// without one.
constexpr quint32 MaxStackedNotes = 256;

bool isCentre(quint8 lsb, quint8 msb)
{
    return lsb == 0 && msb == 0x40;
}

} // namespace

MidiOutput::MidiOutput() = default;

MidiOutput::~MidiOutput()
{
    allNotesOff();
    std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
    release(detach());
}

bool MidiOutput::open(const QString &portName)
{
    if (!MidiIO<RtMidiOut>::open(portName))
        return false;
    endNotesLeftOnThisPort();
    return true;
}

bool MidiOutput::close()
{
    allNotesOff();
    return MidiIO<RtMidiOut>::close();
}

bool MidiOutput::sendMessages(const std::vector<MidiOutputMessage> &messages, quint64 dueNs)
{
    return sendUntilFailure(messages, dueNs) == messages.size();
}

std::size_t MidiOutput::sendUntilFailure(const std::vector<MidiOutputMessage> &messages, quint64 dueNs)
{
    if (messages.empty())
        return 0;
    // The port and channels are copied and the object's mutex released
    // before the port's mutex is taken, so a close on another thread never
    // waits on a send in the opposite lock order.
    quint16 channels = 0;
    const std::shared_ptr<Port> port = heldPort(&channels);
    if (!port)
        return 0;

    std::lock_guard<PriorityInheritanceMutex> lock(port->mutex);
    if (!port->device)
        return 0;
    MidiOutputDevice &device = *port->device;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MidiOutputMessage &m = messages[i];
        const quint8 d0 = dataByte(m.data0);
        const quint8 d1 = dataByte(m.data1);
        const quint8 d2 = dataByte(m.data2);
        const bool noteOff = m.kind == MidiOutputMessage::NoteOff || (m.kind == MidiOutputMessage::NoteOn && d2 == 0);
        if (m.kind == MidiOutputMessage::NoteOn || m.kind == MidiOutputMessage::NoteOff) {
            std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
            quint32 &count = m_held[d1];
            if (!noteOff) {
                m_sounding.start(m.noteId);
                if (count != std::numeric_limits<quint32>::max())
                    ++count;
            } else if (!m_sounding.sounds(m.noteId)) {
                continue;
            }
        } else if (m.kind == MidiOutputMessage::PitchBend) {
            std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
            if (isCentre(d2, d1))
                m_bentChannels &= quint16(~channels);
            else
                m_bentChannels |= channels;
        }
        if (m.kind == MidiOutputMessage::Raw) {
            const std::vector<quint8> &b = m.bytes;
            if (b.size() == 3 && (b[0] & 0xF0) == PitchBendStatus) {
                const quint16 channel = quint16(1u << (b[0] & 0x0F));
                std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
                m_bentChannels = isCentre(b[1], b[2]) ? quint16(m_bentChannels & ~channel)
                                                      : quint16(m_bentChannels | channel);
            }
            if (!b.empty() && !device.send(b.data(), b.size(), dueNs))
                return i;
            continue;
        }
        for (int c = 0; c < 16; ++c) {
            if (!(channels & (1u << c)))
                continue;
            auto group = [&](int status, quint8 a, quint8 b) {
                const unsigned char bytes[3] = {quint8(status + c), a, b};
                return device.send(bytes, 3, dueNs);
            };
            bool ok = true;
            switch (m.kind) {
            case MidiOutputMessage::NoteOn:
                ok = group(0x90, d1, d2);
                break;
            case MidiOutputMessage::NoteOff:
                ok = group(0x80, d1, d2);
                break;
            case MidiOutputMessage::ProgramChange: {
                const unsigned char program[2] = {quint8(0xC0 + c), d0};
                ok = group(0xB0, 0x00, d1) && group(0xB0, 0x20, d2) && device.send(program, 2, dueNs);
                break;
            }
            case MidiOutputMessage::PitchBend:
                // On the wire the low seven bits come first.
                ok = group(0xE0, d2, d1);
                break;
            case MidiOutputMessage::ControlChange:
                ok = group(0xB0, d1, d2);
                break;
            default:
                break;
            }
            if (!ok) {
                // The receiver may sound the note on where its note-off did
                // not reach, whatever the counts say.
                if (noteOff)
                    leaveNotesOn(port, quint16(channels & ~((1u << c) - 1)));
                return i;
            }
        }
        if (noteOff) {
            // Only now that its note-off went out on every channel: one that
            // failed half-way leaves it held, for closing to end again.
            std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
            quint32 &count = m_held[d1];
            if (m_sounding.end(m.noteId) && count != 0)
                --count;
        }
    }
    return messages.size();
}

bool MidiOutput::sendBytes(const quint8 *bytes, std::size_t size, quint64 dueNs)
{
    const std::shared_ptr<Port> port = heldPort();
    if (!port)
        return false;
    std::lock_guard<PriorityInheritanceMutex> lock(port->mutex);
    return port->device && (size == 0 || port->device->send(bytes, size, dueNs));
}

bool MidiOutput::allNotesOff()
{
    std::vector<MidiOutputMessage> offs;
    {
        std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
        m_sounding.clear();
        for (int key = 0; key < 128; ++key) {
            const quint32 sounding = std::min(m_held[std::size_t(key)], MaxStackedNotes);
            offs.insert(offs.end(), sounding, noteOffMessage(0, key, 0));
            m_held[std::size_t(key)] = 0;
        }
    }
    const std::size_t sent = sendUntilFailure(offs);
    if (sent == offs.size())
        return true;
    // The note-off that failed has marked the channels it did not reach;
    // the notes after it reached none.
    quint16 channels = 0;
    const std::shared_ptr<Port> port = heldPort(&channels);
    if (port && sent + 1 < offs.size())
        leaveNotesOn(port, channels);
    return false;
}

void MidiOutput::leaveNotesOn(const std::shared_ptr<Port> &port, quint16 channels)
{
    // A port closed or exchanged since has had its held notes silenced, or
    // marked, by whoever let go of it.
    const QString name = portName();
    if (heldPort() == port)
        leaveNotesOn(name, channels);
}

void MidiOutput::leaveNotesOn(const QString &name, quint16 channels)
{
    if (name.isNull() || channels == 0)
        return;
    std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
    const auto begin = m_leftOn.begin();
    const auto end = begin + m_leftOnCount;
    auto it = std::find_if(begin, end, [&](const LeftNotes &left) { return left.port == name; });
    if (it != end)
        channels |= it->channels;
    else if (m_leftOnCount < m_leftOn.size())
        it = begin + m_leftOnCount++;
    else
        it = begin; // the oldest mark gives way
    // The newest last.
    std::rotate(it, it + 1, begin + m_leftOnCount);
    m_leftOn[m_leftOnCount - 1] = LeftNotes{name, channels};
}

void MidiOutput::endNotesLeftOnThisPort()
{
    const QString name = portName();
    if (name.isNull())
        return;
    quint16 channels = 0;
    {
        std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
        const auto begin = m_leftOn.begin();
        const auto end = begin + m_leftOnCount;
        const auto it = std::find_if(begin, end, [&](const LeftNotes &left) { return left.port == name; });
        if (it == end)
            return;
        channels = it->channels;
        std::rotate(it, it + 1, end);
        m_leftOn[--m_leftOnCount] = LeftNotes();
    }
    // Only the channels this output left notes on: other instruments may
    // share the port on other channels, and their notes sound on.
    for (int c = 0; c < 16; ++c) {
        const quint8 allNotesOff[3] = {quint8(0xB0 + c), 0x7B, 0x00};
        if ((channels & (1u << c)) && !sendBytes(allNotesOff, 3)) {
            leaveNotesOn(name, quint16(channels & ~((1u << c) - 1)));
            return;
        }
    }
}

bool MidiOutput::recentrePitchBend()
{
    quint16 bent = 0;
    {
        std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
        bent = m_bentChannels;
        m_bentChannels = 0;
    }
    if (bent == 0)
        return true;
    const std::shared_ptr<Port> port = heldPort();
    if (!port)
        return false;
    std::lock_guard<PriorityInheritanceMutex> lock(port->mutex);
    if (!port->device)
        return false;
    for (int c = 0; c < 16; ++c) {
        const unsigned char centre[3] = {quint8(PitchBendStatus + c), 0x00, 0x40};
        if ((bent & (1u << c)) && !port->device->send(centre, 3, MidiNoDueTime))
            return false;
    }
    return true;
}

std::vector<quint8> MidiOutput::heldNotes() const
{
    std::vector<quint8> notes;
    std::lock_guard<PriorityInheritanceMutex> held(m_heldMutex);
    for (int key = 0; key < 128; ++key)
        notes.insert(notes.end(), std::min(m_held[std::size_t(key)], MaxStackedNotes), quint8(key));
    return notes;
}
