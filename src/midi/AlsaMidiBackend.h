#ifndef MIDI_ALSAMIDIBACKEND_H
#define MIDI_ALSAMIDIBACKEND_H

#include "midi/MidiBackend.h"
#include "midi/PriorityInheritanceMutex.h"

#include <memory>

class RtMidiIn;
class RtMidiOut;

// The ALSA sequencer's ports, through the MIDI library. Each port of ours
// is a client of its own, named by the port layer. Messages go out as they
// are sent: the sequencer has no periods to place them in.
//
// Enumeration goes through a kept client per direction: a new client costs
// milliseconds, and the application polls every second. Every RtMidiError
// is caught here; errors reach the debug output only.
class AlsaMidiBackend : public MidiBackend
{
public:
    AlsaMidiBackend();
    ~AlsaMidiBackend() override;

    // Whether a client of the sequencer can be made now.
    static bool sequencerOpens();

    QString apiName() const override;
    QStringList portNames(MidiDirection direction) override;
    std::unique_ptr<MidiOutputDevice> openOutput(const QString &rawName,
                                                 const QString &clientName) override;
    std::unique_ptr<MidiInputDevice> openInput(const QString &rawName, const QString &clientName,
                                               int ignoreFlags, MidiInputSink *sink) override;

private:
    PriorityInheritanceMutex m_mutex; // guards the enumeration clients
    std::unique_ptr<RtMidiIn> m_enumerateInputs;
    std::unique_ptr<RtMidiOut> m_enumerateOutputs;
};

#endif
