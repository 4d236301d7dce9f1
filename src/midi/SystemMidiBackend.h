#ifndef MIDI_SYSTEMMIDIBACKEND_H
#define MIDI_SYSTEMMIDIBACKEND_H

#include "midi/MidiBackend.h"
#include "midi/PriorityInheritanceMutex.h"

#include <functional>
#include <memory>

class AlsaMidiBackend;
class JackMidiClient;

// The MIDI system that serves the ports.
enum class MidiDriverApi { None, Alsa, Jack };
// What VORMA_MIDI_API asks for: Auto chooses, Off means no MIDI at all.
enum class MidiApiSetting { Auto, Alsa, Jack, Off };

// The platform's ports. Which MIDI system serves them is chosen on first
// use: the ALSA sequencer when it can be opened (AlsaMidiBackend), else a
// JACK server when one runs (JackMidiClient), else none (no ports, nothing
// fails). VORMA_MIDI_API=alsa or jack forces one, none turns MIDI off (the
// tests run so, unless they ask for a MIDI system themselves). While none
// works the choice is tried again, at most once a second, so a JACK server
// started later is found by the next port poll; when the JACK server goes
// away the choice starts again.
class SystemMidiBackend : public MidiBackend
{
public:
    explicit SystemMidiBackend(MidiApiSetting setting = MidiApiSetting::Auto);
    ~SystemMidiBackend() override;

    // The backend with the system named by VORMA_MIDI_API, else chosen.
    static std::shared_ptr<SystemMidiBackend> createDefault();

    // "alsa", "jack" or "none" in any case; anything else is Auto.
    static MidiApiSetting parseApiSetting(const QString &name);
    static QString apiName(MidiDriverApi api);
    static MidiDriverApi chooseApi(MidiApiSetting setting, const std::function<bool()> &alsaOpens,
                                   const std::function<bool()> &jackRuns);

    // The system in use now, choosing one when none is.
    MidiDriverApi api();
    // The JACK client in use now; null unless JACK serves.
    std::shared_ptr<JackMidiClient> jackClient();

    QString apiName() const override;
    QStringList portNames(MidiDirection direction) override;
    std::unique_ptr<MidiOutputDevice> openOutput(const QString &rawName,
                                                 const QString &clientName) override;
    std::unique_ptr<MidiInputDevice> openInput(const QString &rawName, const QString &clientName,
                                               int ignoreFlags, MidiInputSink *sink) override;

private:
    // The caller holds m_mutex.
    MidiDriverApi ensureApi();
    // The API's backend to open a port on, chosen under the lock; the open
    // itself waits for the MIDI system without holding it.
    void chosenBackend(std::shared_ptr<AlsaMidiBackend> *alsa, std::shared_ptr<JackMidiClient> *jack);

    // The relay's time-critical thread lists ports when a followed start
    // looks at them.
    mutable PriorityInheritanceMutex m_mutex;
    const MidiApiSetting m_setting;
    MidiDriverApi m_api = MidiDriverApi::None;
    bool m_probed = false;
    quint64 m_lastProbeNs = 0;
    std::shared_ptr<AlsaMidiBackend> m_alsa;
    std::shared_ptr<JackMidiClient> m_jack;
};

#endif
