#ifndef MIDI_JACKMIDICLIENT_H
#define MIDI_JACKMIDICLIENT_H

#include "midi/MidiBackend.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// The program's one client of a JACK server, on libjack itself. Every port
// of ours is a port of this client: the instruments' outputs, the clock
// outputs, the sync inputs and the MIDI entry port. It is opened when JACK
// is chosen and never closed while the program runs, since libjack crashes
// when a client of the process closes while other clients come and go;
// the program closes it at exit, when its server is still there
// (closeAtExit()). A second process on the same server gets a name of its
// own from the server ("Vorma-01").
//
// Our ports are named after the port they link to ("to synth/midi_in",
// "from keyboard/capture"), so a patchbay shows the same names from run to
// run. A port that closes stays, unlinked and named a spare ("spare 3"),
// for the next port of its direction: libjack crashes now and then when a
// client removes a port while it runs.
//
// Every request to the server (the open, a port's registration and
// renaming, a link) runs on a thread of the client's own, waited for until
// MidiAnswerNs have passed: a server that is stopped or hung never hangs
// the program (DeadlineQueue), and while one open waits for it, other
// opens give up at once. A closed port is named a spare by a thread of its
// own, one port at a time, once its last messages have gone out, however
// long the server takes: closing many ports never holds up an open.
//
// When the server goes away (libjack tells us so) the client is left
// alone for good, never closed. Our ports outlive it: their users keep
// them, and the names they chose, while a thread of ours looks for the
// next server a few times a second. Once one answers, a new client opens
// and each port is registered again under its name and linked as soon as
// the port it names appears there; what its user sends meanwhile is heard
// by nobody.
//
// The server's process callback reads our inputs and writes our outputs.
// It takes no lock, allocates nothing and asks the server nothing: ports
// are handed over in a fixed table of slots whose states are atomic, and
// each output's messages in a ring of its own, filled by one sender at a
// time (devices are used under their shared port's mutex only). A message
// goes out on the frame of its due time one period later, so every note has
// the same latency and none is snapped to a period; the client tells the
// server so: its outputs report a capture latency of one period. A message
// with no due time goes at the start of the next period. A note-on that
// reaches the process callback long after its due time (a server that
// stalled) is dropped, and so is its note-off, so a server that goes on
// after a stall plays no burst of the notes that fell due meanwhile.
//
// A link of an output that another program's port took away by going (its
// program quit) is made again when a port of that name comes back, within
// milliseconds: libjack tells the client of every port that appears or is
// renamed, and a thread of normal priority of the client's own links the
// output again. A link taken away by hand while its port stays is left so,
// until the port is chosen again (relink()).
class JackMidiClient
{
public:
    // The program's client: the one open now, else a new one (also when
    // the one before lost its server); null when no server answers within
    // MidiAnswerNs.
    static std::shared_ptr<JackMidiClient> open();
    // Closes the client, when one is open and its server still answers,
    // within MidiAnswerNs; false when it had to be left. At exit only.
    static bool closeAtExit();
    // Held while a client of this process opens or closes: libjack
    // deadlocks or crashes when two threads do that at once. The port
    // layer's one client takes it (its opens may come from a thread of its
    // own, after a server went away), and so must any other client of the
    // process, a test's.
    static std::mutex &clientLifecycleMutex();

    ~JackMidiClient();
    JackMidiClient(const JackMidiClient &) = delete;
    JackMidiClient &operator=(const JackMidiClient &) = delete;

    // Whether the server has gone away (or the client was closed at exit).
    bool lost() const;
    // The name the server gave the client.
    QString name() const;

    // Other programs' MIDI ports of a direction, in the server's order.
    QStringList portNames(MidiDirection direction) const;

    std::unique_ptr<MidiOutputDevice> openOutput(const QString &rawName);
    std::unique_ptr<MidiInputDevice> openInput(const QString &rawName, int ignoreFlags, MidiInputSink *sink);

    struct Shared;

private:
    explicit JackMidiClient(std::shared_ptr<Shared> shared);

    const std::shared_ptr<Shared> m_shared;
};

#endif
