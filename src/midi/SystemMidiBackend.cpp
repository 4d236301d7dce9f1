#include "midi/SystemMidiBackend.h"

#include "midi/AlsaMidiBackend.h"
#include "midi/JackMidiClient.h"
#include "midi/Platform.h"

#include <QDebug>

#include <mutex>

namespace {

constexpr quint64 ProbeIntervalNs = 1000000000ull;

} // namespace

SystemMidiBackend::SystemMidiBackend(MidiApiSetting setting)
    : m_setting(setting)
{
}

SystemMidiBackend::~SystemMidiBackend() = default;

std::shared_ptr<SystemMidiBackend> SystemMidiBackend::createDefault()
{
    const QString name = qEnvironmentVariable("VORMA_MIDI_API").trimmed();
    const MidiApiSetting setting = parseApiSetting(name);
    if (setting == MidiApiSetting::Auto && !name.isEmpty())
        qDebug() << "VORMA_MIDI_API: unknown API" << name << "- choosing one";
    return std::make_shared<SystemMidiBackend>(setting);
}

MidiApiSetting SystemMidiBackend::parseApiSetting(const QString &name)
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

QString SystemMidiBackend::apiName(MidiDriverApi api)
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

MidiDriverApi SystemMidiBackend::chooseApi(MidiApiSetting setting, const std::function<bool()> &alsaOpens,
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

MidiDriverApi SystemMidiBackend::api()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return ensureApi();
}

std::shared_ptr<JackMidiClient> SystemMidiBackend::jackClient()
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    ensureApi();
    return m_jack;
}

QString SystemMidiBackend::apiName() const
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    return apiName(m_api);
}

MidiDriverApi SystemMidiBackend::ensureApi()
{
    if (m_api == MidiDriverApi::Jack && m_jack->lost()) {
        m_jack.reset();
        m_api = MidiDriverApi::None;
        m_probed = false; // a server started again is looked for at once
    }
    if (m_api != MidiDriverApi::None || m_setting == MidiApiSetting::Off)
        return m_api;
    const quint64 now = currentTimeNs();
    if (m_probed && now - m_lastProbeNs < ProbeIntervalNs)
        return MidiDriverApi::None;
    m_probed = true;
    m_lastProbeNs = now;
    // Opening the program's client is what finds a JACK server.
    m_api = chooseApi(m_setting, AlsaMidiBackend::sequencerOpens, [this] {
        m_jack = JackMidiClient::open();
        return bool(m_jack);
    });
    if (m_api == MidiDriverApi::Alsa && !m_alsa)
        m_alsa = std::make_shared<AlsaMidiBackend>();
    if (m_api != MidiDriverApi::Jack)
        m_jack.reset();
    return m_api;
}

QStringList SystemMidiBackend::portNames(MidiDirection direction)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    switch (ensureApi()) {
    case MidiDriverApi::Alsa:
        return m_alsa->portNames(direction);
    case MidiDriverApi::Jack:
        return m_jack->portNames(direction);
    case MidiDriverApi::None:
        break;
    }
    return {};
}

void SystemMidiBackend::chosenBackend(std::shared_ptr<AlsaMidiBackend> *alsa, std::shared_ptr<JackMidiClient> *jack)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_mutex);
    ensureApi();
    *alsa = m_api == MidiDriverApi::Alsa ? m_alsa : nullptr;
    *jack = m_jack;
}

std::unique_ptr<MidiOutputDevice> SystemMidiBackend::openOutput(const QString &rawName, const QString &clientName)
{
    std::shared_ptr<AlsaMidiBackend> alsa;
    std::shared_ptr<JackMidiClient> jack;
    chosenBackend(&alsa, &jack);
    if (jack)
        return jack->openOutput(rawName);
    return alsa ? alsa->openOutput(rawName, clientName) : nullptr;
}

std::unique_ptr<MidiInputDevice> SystemMidiBackend::openInput(const QString &rawName, const QString &clientName,
                                                              int ignoreFlags, MidiInputSink *sink)
{
    std::shared_ptr<AlsaMidiBackend> alsa;
    std::shared_ptr<JackMidiClient> jack;
    chosenBackend(&alsa, &jack);
    if (jack)
        return jack->openInput(rawName, ignoreFlags, sink);
    return alsa ? alsa->openInput(rawName, clientName, ignoreFlags, sink) : nullptr;
}
