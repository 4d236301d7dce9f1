#include "QmdVorma/playback/MidiInstrument.h"

#include "QmdVorma/playback/AbstractSync.h"
#include "QmdVorma/DocumentKeys.h"
#include "midi/MidiPortNames.h"
#include "midi/Platform.h"
#include "midi/PortOpener.h"
#include "midi/SharedMidiPort.h"

using namespace QmdVorma;

namespace {

// Every pass that reconfigures from the document runs under this id.
constexpr QmdRequestId OwnRequest = 0xFFFFFFFFu;

const QStringList &programKeys()
{
    static const QStringList keys{Keys::MidiBankLSB, Keys::MidiBankMSB, Keys::MidiDoProgramChange,
                                  Keys::MidiProgram};
    return keys;
}

const QStringList &allKeys()
{
    static const QStringList keys{Keys::MidiBankLSB,         Keys::MidiBankMSB, Keys::MidiChannels,
                                  Keys::MidiDoProgramChange, Keys::MidiPort,    Keys::MidiProgram};
    return keys;
}

bool containsAny(const QStringList &keys, const QStringList &wanted)
{
    for (const QString &key : wanted) {
        if (keys.contains(key))
            return true;
    }
    return false;
}

quint16 channelMask(const QBitArray &channels)
{
    quint16 mask = 0;
    for (int c = 0; c < 16 && c < channels.size(); ++c) {
        if (channels.testBit(c))
            mask |= quint16(1u << c);
    }
    return mask;
}

} // namespace

MidiInstrument::MidiInstrument(QmdItemId id, QObject *parent)
    : AbstractInstrument(id, parent)
    , m_handover(std::make_shared<Handover>())
{
    m_handover->instrument = this;
    // Here, on a thread of normal priority: a time-critical one handing an
    // open over never starts a thread.
    PortOpener::start();
}

MidiInstrument::~MidiInstrument()
{
    {
        // An open handed over and done now finds no instrument; one being
        // taken up ends first.
        std::lock_guard<PriorityInheritanceMutex> lock(m_handover->mutex);
        m_handover->instrument = nullptr;
    }
    stopThread();
    MidiInstrument::pauseAndWait();
}

QString MidiInstrument::staticTypeKey()
{
    return QStringLiteral("midi");
}

QString MidiInstrument::typeKey() const
{
    return staticTypeKey();
}

QString MidiInstrument::displayName() const
{
    return tr("MIDI");
}

bool MidiInstrument::open(const QString &portName)
{
    quint64 choice;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        if (isOpen())
            return false;
        choice = ++m_portChoice;
        m_portOpening = false;
    }
    std::shared_ptr<Port> port = acquire(portName);
    return port && adoptPort(choice, std::move(port), portName, nullptr);
}

bool MidiInstrument::close()
{
    std::shared_ptr<Port> port;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        ++m_portChoice;
        m_portOpening = false;
        allNotesOff();
        std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
        port = detach();
    }
    // The device closes without holding up a pass.
    return port && release(std::move(port));
}

void MidiInstrument::setChannels(const QBitArray &channels)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
    // The note-offs must reach the channels the note-ons went to.
    if (channelMask(channels) != channelMask(MidiOutput::channels()))
        allNotesOff();
    MidiOutput::setChannels(channels);
}

bool MidiInstrument::sendMessages(const std::vector<MidiOutputMessage> &batch)
{
    return send(batch, nullptr);
}

bool MidiInstrument::sendDue(const std::vector<MidiOutputMessage> &batch, quint64 takenAt, quint64 dueNs)
{
    return send(batch, &takenAt, dueNs);
}

bool MidiInstrument::send(const std::vector<MidiOutputMessage> &batch, const quint64 *takenAt, quint64 dueNs)
{
    std::shared_ptr<Port> failed;
    bool portOpening = false;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        // Dropped with the rest of the queue: its note-offs went with it.
        if (takenAt && queueClearedSince(*takenAt))
            return true;
        if (MidiOutput::sendMessages(batch, dueNs))
            return true;
        failed = heldPort();
        portOpening = m_portOpening;
    }
    // The port chosen is on its way: what falls due until it comes is
    // dropped, and the instrument plays on.
    if (!failed && portOpening)
        return false;
    pauseAndWait();
    // Without an open port no port failed: the stored name is one that was
    // kept because there was nothing to replace it with.
    if (failed)
        dropFailedPort(failed);
    return false;
}

void MidiInstrument::dropFailedPort(const std::shared_ptr<Port> &failed)
{
    QString name;
    std::shared_ptr<Port> port;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        // The choice is left as it is: the user may have chosen another
        // port while this one failed, and its open goes on.
        if (heldPort() != failed)
            return;
        name = portName();
        allNotesOff(); // as closing would
        std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
        port = detach();
    }
    release(std::move(port));
    writePortName(QString(), &name);
}

void MidiInstrument::play()
{
    AbstractInstrument::play();
    onInstrumentDataEffected(instrumentId(), programKeys(), OwnRequest);
}

void MidiInstrument::pauseAndWait()
{
    AbstractInstrument::pauseAndWait();
    std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
    allNotesOff();
    // A curve paused half-way would leave every later note out of tune.
    recentrePitchBend();
}

void MidiInstrument::reset()
{
    AbstractInstrument::reset();
    {
        // A pass that took its batch before the queue was emptied has sent
        // it by now, or finds the queue cleared and drops it: nothing it
        // holds sounds past these note-offs.
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        allNotesOff();
        recentrePitchBend();
    }
    // A followed start runs this on the relay's time-critical thread, for
    // every instrument in turn, while their threads wait to send: the port
    // of the entry's name that is open stays as it is, unasked. One whose
    // device went fails its next send, which brings the default back; one
    // that is not open opens on the port opener's thread.
    configure(allKeys(), PortCheck::NameOnly);
}

void MidiInstrument::onInstrumentDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId)
{
    if (id != 0 && id == instrumentId())
        configure(keys, PortCheck::Device);
}

void MidiInstrument::configure(const QStringList &keys, PortCheck check)
{
    QmdVormaController *c = controller();
    const QmdItemId id = instrumentId();
    if (!c || id == 0 || !c->instrumentIndex(id).isValid())
        return;

    bool reconfigured = false;
    if (keys.contains(Keys::MidiPort)) {
        QString name = c->instrumentData(id, Keys::MidiPort).toString();
        if (check == PortCheck::NameOnly && keepPortNamed(name)) {
            // kept: nothing to look up
        } else if (currentThreadIsTimeCritical()) {
            // The MIDI system is asked nothing here (its server may answer
            // slowly, and the window's poll of the ports holds the backend
            // meanwhile): the opener looks the name up.
            usePort(name);
        } else if (name.isEmpty() || !midiOutputPortNameSet().contains(midiPortDisplayName(name))) {
            // The document then names the port that plays. With no port at
            // all there is nothing to name: the stored name stays for when
            // its port comes back, and no request follows.
            name = QmdVormaController::defaultMidiOutputPort();
            if (!name.isEmpty())
                writePortName(name);
            usePort(name);
        } else {
            usePort(name);
        }
        reconfigured = true;
    }
    if (keys.contains(Keys::MidiChannels)) {
        setChannels(c->instrumentData(id, Keys::MidiChannels).toBitArray());
        reconfigured = true;
    }
    if (!(reconfigured || containsAny(keys, programKeys())))
        return;

    int program, bankMsb, bankLsb;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(c->controllerMutex());
        if (!c->instrumentData(id, Keys::MidiDoProgramChange).toBool())
            return;
        // Programs count from 1 in the document and from 0 on the wire.
        program = qBound(0, c->instrumentData(id, Keys::MidiProgram).toInt() - 1, 127);
        bankMsb = qBound(0, c->instrumentData(id, Keys::MidiBankMSB).toInt(), 127);
        bankLsb = qBound(0, c->instrumentData(id, Keys::MidiBankLSB).toInt(), 127);
    }
    AbstractSync *clock = sync();
    sendNow(programChangeMessage(clock ? clock->currentTicks() : 0, program, bankMsb, bankLsb));
}

bool MidiInstrument::keepPortNamed(const QString &name)
{
    std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
    if (name.isEmpty() || !isOpen() || portName() != midiPortDisplayName(name))
        return false;
    allNotesOff(); // as closing would
    return true;
}

void MidiInstrument::usePort(const QString &name)
{
    quint64 choice;
    std::shared_ptr<Port> held;
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        choice = ++m_portChoice;
        m_portOpening = false;
        // Reopening the port that is open would cost a new client (tens of
        // milliseconds under JACK) and, under JACK, a new client name that
        // loses the links users made to it.
        if (!name.isEmpty() && isOpen() && portName() == midiPortDisplayName(name)) {
            allNotesOff(); // as closing would
            held = heldPort();
        }
    }
    const bool timeCritical = currentThreadIsTimeCritical();
    if (held) {
        // Chosen again: it reaches its device once more, should that have
        // gone and come back.
        if (!timeCritical)
            reconnect(held);
        return;
    }
    if (!timeCritical) {
        adoptPort(choice, name.isEmpty() ? nullptr : acquire(name), name, nullptr);
        return;
    }
    // Here only the registry is asked: a port of that name open and settled
    // is joined as it is.
    if (std::shared_ptr<Port> port = acquire(name)) {
        adoptPort(choice, std::move(port), name, nullptr);
        return;
    }
    {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        if (choice != m_portChoice)
            return;
        m_portOpening = true;
        m_openingName = name;
        // Followed Starts may come faster than a port opens: one open at a
        // time, for whatever the latest choice is when it begins.
        if (m_openHandedOver)
            return;
        m_openHandedOver = true;
    }
    PortOpener::post([handover = m_handover] { openHandedOver(*handover); });
}

void MidiInstrument::openHandedOver(Handover &handover)
{
    for (;;) {
        QString entryName;
        {
            std::lock_guard<PriorityInheritanceMutex> hold(handover.mutex);
            MidiInstrument *instrument = handover.instrument;
            if (!instrument)
                return;
            std::lock_guard<PriorityInheritanceMutex> lock(instrument->m_outputMutex);
            // Nothing is opened for a choice a later one made without the
            // opener (or for one already taken up).
            if (!instrument->m_portOpening) {
                instrument->m_openHandedOver = false;
                return;
            }
            entryName = instrument->m_openingName;
        }
        // As configure() decides on other threads: a name that is not
        // present gives way to the default port, written into the entry.
        QString name = entryName;
        const bool present = !name.isEmpty() && midiOutputPortNameSet().contains(midiPortDisplayName(name));
        if (!present)
            name = QmdVormaController::defaultMidiOutputPort();
        std::shared_ptr<Port> opened = name.isEmpty() ? nullptr : acquire(name);
        std::lock_guard<PriorityInheritanceMutex> hold(handover.mutex);
        MidiInstrument *instrument = handover.instrument;
        if (!instrument) {
            release(std::move(opened));
            return;
        }
        if (!present && !name.isEmpty()) {
            const QString missing = midiPortDisplayName(entryName);
            instrument->writePortName(name, &missing);
        }
        instrument->adoptPort(0, std::move(opened), name, &entryName);
    }
}

bool MidiInstrument::adoptPort(quint64 choice, std::shared_ptr<Port> port, const QString &name,
                               const QString *handedOverFor)
{
    const bool latest = [&] {
        std::lock_guard<PriorityInheritanceMutex> lock(m_outputMutex);
        // An open handed over serves every later choice of the same name.
        if (handedOverFor ? !(m_portOpening && m_openingName == *handedOverFor) : choice != m_portChoice)
            return false;
        m_portOpening = false;
        allNotesOff(); // as closing would
        // A curve cut off half-way would leave the old port's receiver out
        // of tune, as a pause would.
        recentrePitchBend();
        {
            std::lock_guard<PriorityInheritanceMutex> lifecycle(m_lifecycleMutex);
            port = exchange(std::move(port), name);
        }
        // Before any pass sends on it.
        endNotesLeftOnThisPort();
        return true;
    }();
    // The port held before, or the one taken for a choice a later one
    // replaced.
    release(std::move(port));
    if (latest && handedOverFor)
        configure(programKeys(), PortCheck::NameOnly);
    return latest;
}

void MidiInstrument::writePortName(const QString &name, const QString *replacing)
{
    QmdVormaController *c = controller();
    if (!c || instrumentId() == 0)
        return;
    // Read and written under one hold of the controller's lock, so two
    // threads clearing the same name make one request.
    std::lock_guard<PriorityInheritanceMutex> lock(c->controllerMutex());
    const QmdIndex entry = c->instrumentIndex(instrumentId());
    if (!entry.isValid())
        return;
    const QString stored = c->data(Keys::MidiPort, entry).toString();
    if (stored == name || (replacing && midiPortDisplayName(stored) != *replacing))
        return;
    c->requestSetData(Keys::MidiPort, name, entry, QmdRequestOptions{Qmd::NoUndo, QString(), 0});
}
