#ifndef MIDI_SOUNDINGNOTES_H
#define MIDI_SOUNDINGNOTES_H

#include <QtGlobal>

#include <vector>

// The notes a port user has started and not yet ended, by the id a note-on
// and its own note-off share (MidiOutputMessage::noteId, never 0). Its room
// is taken once; nothing is allocated after construction, and every
// operation but clear() costs a few probes. Not thread-safe: the owner
// guards it.
//
// A note that finds no room (more than Capacity sounding at once) is not
// kept; from then until clear() every note-off counts as ending a sounding
// note, so a lost entry can never keep a note from ending.
class SoundingNotes
{
public:
    static constexpr int Capacity = 1280;

    SoundingNotes();

    void start(quint64 id);
    // Whether a note-off of that id ends a sounding note, which then no
    // longer sounds (always for id 0, which pairs with nothing).
    bool end(quint64 id);
    // Whether a note-off of that id would end a sounding note.
    bool sounds(quint64 id) const;
    // Nothing sounds any more.
    void clear();

    int size() const { return m_count; }

private:
    std::size_t home(quint64 id) const;
    // The slot holding the id (not 0), or -1.
    std::ptrdiff_t slotOf(quint64 id) const;

    // Open addressing with linear probing; 0 marks a free slot.
    std::vector<quint64> m_slots;
    int m_count = 0;
    bool m_overflowed = false;
};

#endif
