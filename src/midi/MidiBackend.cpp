#include "midi/MidiBackend.h"

#include "midi/PriorityInheritanceMutex.h"
#include "midi/JackMidiClient.h"
#include "midi/SystemMidiBackend.h"

#include <mutex>

namespace {

// The relay's time-critical thread asks for the backend when a followed
// start looks at the ports.
PriorityInheritanceMutex backendMutex;
std::shared_ptr<MidiBackend> installedBackend;
std::shared_ptr<MidiBackend> platformBackend;

} // namespace

bool midiIgnores(int flags, quint8 status)
{
    switch (status) {
    case 0xF0:
        return flags & MidiIgnoreSysex;
    case 0xF1:
    case 0xF8:
    case 0xF9:
        return flags & MidiIgnoreTiming;
    case 0xFE:
        return flags & MidiIgnoreActiveSensing;
    default:
        return false;
    }
}

MidiBackend::~MidiBackend() = default;

std::shared_ptr<MidiBackend> MidiBackend::current()
{
    std::lock_guard<PriorityInheritanceMutex> lock(backendMutex);
    if (installedBackend)
        return installedBackend;
    if (!platformBackend)
        platformBackend = SystemMidiBackend::createDefault();
    return platformBackend;
}

void MidiBackend::setCurrent(std::shared_ptr<MidiBackend> backend)
{
    std::lock_guard<PriorityInheritanceMutex> lock(backendMutex);
    installedBackend = std::move(backend);
}

bool MidiBackend::finishClosing()
{
    return JackMidiClient::closeAtExit();
}
