#ifndef QMDVORMA_PLAYBACK_MIDIINSTRUMENT_H
#define QMDVORMA_PLAYBACK_MIDIINSTRUMENT_H

#include "QmdVorma/playback/AbstractInstrument.h"
#include "midi/MidiOutput.h"
#include "midi/PriorityInheritanceMutex.h"

#include <memory>
#include <mutex>

// An instrument that plays through a MIDI output port (`Type` "midi").
//
// Bound to a document it follows its entry: a new `MidiPort` reopens the
// port, while the same name keeps it open (a name that is not present falls back to the default output port,
// which is written back into the entry; with no output port at all the
// name is kept), new `MidiChannels` silence the
// notes sounding on the old channels and switch, and with
// `MidiDoProgramChange` on, a change of the port, the channels or the
// program settings sends the program with bank select at once, as does
// every play().
//
// A batch that fails to send (other than while the port chosen is still
// opening) pauses the instrument and silences its notes;
// when a port was open it is closed and the entry's `MidiPort` cleared
// while it still names that port, and the cleared name then brings the
// default port back. A port chosen while the failing one was open is not
// undone by it: its open goes on and it is switched in. The instrument
// stays paused until the next play(). Notes whose note-offs could not reach
// that port get All Notes Off when the instrument takes the port up again
// (MidiOutput.h).
//
// Sending, switching channels and switching ports are serialised by one
// mutex of the instrument, so no pass can put a note-on between the
// note-offs of a switch and the switch itself. A new port opens before the
// switch and outside that mutex: the instrument goes on sending through the
// old one meanwhile. On a time-critical thread (the relay's, following a
// Start) a port that is not open already opens on the port opener's thread
// (PortOpener.h), one open at a time for the instrument, for the choice
// that is the latest when it begins, and is taken up, with the program
// sent, once open; the instrument plays on meanwhile, dropping what falls
// due while it has no port.
class MidiInstrument : public AbstractInstrument, public MidiOutput
{
    Q_OBJECT

public:
    explicit MidiInstrument(QmdItemId id, QObject *parent = nullptr);
    // Stops the thread, then silences the held notes; the port closes after.
    ~MidiInstrument() override;

    static QString staticTypeKey();
    QString typeKey() const override;
    QString displayName() const override;

    bool open(const QString &portName) override;
    bool close() override;
    // Silences the held notes on the old channels first when they change.
    void setChannels(const QBitArray &channels) override;

public slots:
    // Plays, and sends the program when program change is on.
    void play() override;
    // Paused once the pass in progress has ended, then every held note off
    // and the pitch bend centred where it was left bent.
    void pauseAndWait() override;
    // Empties the queue, silences the held notes, centres the pitch bend
    // where it was left bent, keeps the open port when
    // it has the entry's name (without asking the MIDI system whether its
    // device is still there) and opens the entry's port otherwise (on a
    // time-critical thread, by handing the open over, and with it the look
    // for the name among the ports present), sets the channels
    // and sends the program when program change is on.
    void reset() override;
    void onInstrumentDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid) override;

protected:
    bool sendMessages(const std::vector<MidiOutputMessage> &batch) override;
    // A batch taken before a reset emptied the queue goes out before the
    // reset silences the notes, or not at all.
    bool sendDue(const std::vector<MidiOutputMessage> &batch, quint64 takenAt, quint64 dueNs) override;

private:
    // takenAt: as sendDue()'s; null for a batch of no pass.
    bool send(const std::vector<MidiOutputMessage> &batch, const quint64 *takenAt,
              quint64 dueNs = MidiNoDueTime);
    enum class PortCheck {
        NameOnly, // an open port of the entry's name is kept
        Device    // it is kept only while it still reaches its device
    };
    // Follows the entry's keys given.
    void configure(const QStringList &keys, PortCheck check);
    // True, silencing its notes, when the open port has that name.
    bool keepPortNamed(const QString &name);
    // Keeps the open port when it has that name, silencing its notes and
    // connecting it again when it no longer reaches its device; otherwise
    // switches to that name (none when empty). On a time-critical thread
    // the name is the entry's as it stands: a port of that name already
    // open is joined, and anything else goes to the opener, which looks
    // the name up and falls back to the default port as configure() does.
    void usePort(const QString &name);
    // Switches to a port taken for the port choice `choice` (null: none),
    // unless a later choice came meanwhile: the port is then let go, and
    // the result is false. handedOverFor: it was opened on the opener's
    // thread for that entry name, and is taken by whichever choice is the
    // latest while that one waits for the same entry name (choice is not
    // looked at); the program goes out on it.
    bool adoptPort(quint64 choice, std::shared_ptr<Port> port, const QString &name,
                   const QString *handedOverFor);
    // Closes the port whose send failed, unless another one was switched
    // in meanwhile, and clears the entry's name while it names that port.
    void dropFailedPort(const std::shared_ptr<Port> &failed);
    // Writes `MidiPort` of the entry when it holds another name; given
    // `replacing` (a display name), only while it names that port, so that
    // a choice made meanwhile stands.
    void writePortName(const QString &name, const QString *replacing = nullptr);

    PriorityInheritanceMutex m_outputMutex;
    // Under m_outputMutex: the serial of the last port choice; whether
    // that choice waits for the opener's thread, and for which entry name;
    // and
    // whether an open is with the opener (queued or under way).
    quint64 m_portChoice = 0;
    bool m_portOpening = false;
    QString m_openingName;
    bool m_openHandedOver = false;

    // The instrument as the opener's thread finds it: null once it is
    // being destroyed.
    struct Handover
    {
        PriorityInheritanceMutex mutex;
        MidiInstrument *instrument = nullptr;
    };
    const std::shared_ptr<Handover> m_handover;

    // On the opener's thread: opens the port the latest choice waits for,
    // again while a later choice waits for another name.
    static void openHandedOver(Handover &handover);
};

#endif
