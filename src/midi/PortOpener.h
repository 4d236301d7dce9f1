#ifndef MIDI_PORTOPENER_H
#define MIDI_PORTOPENER_H

#include <functional>

// Runs the port opens that time-critical threads hand over, one at a time
// in the order they came, on a thread of normal priority of its own. An
// open waits for the MIDI system (a JACK client's open takes tens of
// milliseconds, seconds when the server is busy), and a time-critical
// thread must never wait for that: the relay's thread following a Start,
// say, goes on following the clock while the port opens here.
//
// Handing over takes one short lock that inherits priority. The thread is
// never ended: an open may still wait for a server that stopped answering
// while the program exits.
namespace PortOpener {

// Starts the thread, so that a time-critical thread handing over an open
// later does not have to (call it from a thread of normal priority).
void start();
// Runs open() on the opener's thread after what was handed over before.
void post(std::function<void()> open);
// Returns once everything handed over so far has run; false when that has
// not come about by the deadline (a currentTimeNs() value).
bool finish(unsigned long long deadlineNs);

} // namespace PortOpener

#endif
