#ifndef MIDI_MIDIOUTPUT_H
#define MIDI_MIDIOUTPUT_H

#include "midi/MidiBackend.h"
#include "midi/MidiIO.h"
#include "midi/MidiOutputMessage.h"
#include "midi/PriorityInheritanceMutex.h"
#include "midi/SoundingNotes.h"

#include <array>
#include <mutex>
#include <vector>

// A user of a MIDI output port that turns MidiOutputMessage records into
// bytes: every kind but Raw once on each enabled channel, in ascending
// channel order. It remembers the notes it has left sounding, so closing or
// allNotesOff() can silence them, and the channels it has left with the
// pitch bent, so recentrePitchBend() can set them straight.
//
// It counts the notes sounding on each key, not only whether one does: a
// receiver that stacks voices on a repeated key ends one of them per
// note-off, so silencing sends a key as many note-offs as it has notes
// sounding. One that ends every voice of the key on the first takes the
// rest as nothing; a single note-off would leave the first kind sounding.
//
// A note-off paired with its note-on (a noteId) is sent only while that
// note sounds: never for a note that was not sent, nor after allNotesOff()
// (or closing) ended it, so it cannot cut another note of its key that
// began since, nor reach a port or channel the note never went to.
//
// Data bytes go out clamped to 0..127: a value above would be read by the
// receiver as a status byte and garble everything after it.
//
// A note ends only when its note-off went out on every channel. Any failed
// send of a note-off, whatever the counts say, and any failure to silence
// the held notes mark the port and the channels that may sound on at the
// receiver: when that port opens again, All Notes Off (CC 123) goes first
// to those channels alone, since other users may share the port on other
// channels. The marks of the last few ports stay until each is taken up.
class MidiOutput : public MidiIO<RtMidiOut>
{
public:
    MidiOutput();
    // Silences the held notes before the port is let go.
    ~MidiOutput() override;

    // Opens, then ends the notes left sounding on that port (see above).
    bool open(const QString &portName) override;

    // Sends note-offs for the held notes, then releases the port.
    bool close() override;

    // Sends the messages in order, each message's bytes as one group per
    // channel, with no other user's bytes between. An empty vector is true;
    // no port held is false. On a driver error the rest is not sent and the
    // result is false; held-note changes of the messages before it stay, and
    // a note-off that failed leaves its note held.
    // dueNs: when the batch fell due (MidiOutputDevice::send()).
    bool sendMessages(const std::vector<MidiOutputMessage> &messages, quint64 dueNs = MidiNoDueTime);

    // Bytes sent as they are, as one group, with no other user's bytes
    // between; nothing is allocated. False with no port held or on a driver
    // error.
    bool sendBytes(const quint8 *bytes, std::size_t size, quint64 dueNs = MidiNoDueTime);

    // A note-off (velocity 0) for every held note, a key's as many times as
    // it has notes sounding, sent as above; every paired note-off still to
    // come then finds its note ended.
    bool allNotesOff();

    // Pitch bend back to the centre (e0 00 40) on each channel whose last
    // bend sent, as a message or raw, was off it: those channels count as
    // centred from then on. False with no port held or on a driver error.
    bool recentrePitchBend();

    // The notes sounding after what was sent, in ascending order: a key
    // once for each of its notes.
    std::vector<quint8> heldNotes() const;

protected:
    // All Notes Off to the channels of notes left sounding on the port now
    // held, when it is the one they were left on; kept for the next open
    // when that send fails too. For a subclass that takes up ports without
    // open(), right after it does.
    void endNotesLeftOnThisPort();

private:
    // As sendMessages(): the number of messages handled, all of them unless
    // one failed, which is then the one at that index.
    std::size_t sendUntilFailure(const std::vector<MidiOutputMessage> &messages, quint64 dueNs = MidiNoDueTime);

    // Notes may sound on the channels of that port, when it is still the
    // one held.
    void leaveNotesOn(const std::shared_ptr<Port> &port, quint16 channels);
    void leaveNotesOn(const QString &name, quint16 channels);

    struct LeftNotes
    {
        QString port;
        quint16 channels = 0;
    };

    // Guards the five below.
    mutable PriorityInheritanceMutex m_heldMutex;
    // Notes sounding per key: every note-on that went out, less the
    // note-offs that ended one.
    std::array<quint32, 128> m_held{};
    SoundingNotes m_sounding;
    quint16 m_bentChannels = 0;
    // The ports notes may sound on, oldest first: the first
    // m_leftOnCount, each with channels.
    std::array<LeftNotes, 8> m_leftOn;
    std::size_t m_leftOnCount = 0;
};

#endif
