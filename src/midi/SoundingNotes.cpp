#include "midi/SoundingNotes.h"

#include <algorithm>

namespace {

// A power of two, never more than 5/8 full: probe runs stay short.
constexpr std::size_t SlotCount = 2048;
static_assert(8 * std::size_t(SoundingNotes::Capacity) <= 5 * SlotCount && (SlotCount & (SlotCount - 1)) == 0,
              "slots for the capacity");
constexpr std::size_t Mask = SlotCount - 1;

} // namespace

SoundingNotes::SoundingNotes()
    : m_slots(SlotCount, 0)
{
}

std::size_t SoundingNotes::home(quint64 id) const
{
    // Fibonacci hashing: ids mostly come in sequence, and any pattern of
    // them spreads over the slots.
    return std::size_t((id * 0x9E3779B97F4A7C15ull) >> 53) & Mask;
}

void SoundingNotes::start(quint64 id)
{
    if (id == 0)
        return;
    if (m_count >= Capacity) {
        m_overflowed = true;
        return;
    }
    std::size_t i = home(id);
    while (m_slots[i] != 0) {
        if (m_slots[i] == id)
            return;
        i = (i + 1) & Mask;
    }
    m_slots[i] = id;
    ++m_count;
}

std::ptrdiff_t SoundingNotes::slotOf(quint64 id) const
{
    std::size_t i = home(id);
    while (m_slots[i] != id) {
        if (m_slots[i] == 0)
            return -1;
        i = (i + 1) & Mask;
    }
    return std::ptrdiff_t(i);
}

bool SoundingNotes::sounds(quint64 id) const
{
    return id == 0 || m_overflowed || slotOf(id) >= 0;
}

bool SoundingNotes::end(quint64 id)
{
    if (id == 0)
        return true;
    const std::ptrdiff_t found = slotOf(id);
    if (found < 0)
        return m_overflowed;
    std::size_t i = std::size_t(found);
    // Backward shift: every entry after the freed slot in its run moves up
    // unless its home lies between the two, so lookups never stop early.
    m_slots[i] = 0;
    --m_count;
    for (std::size_t j = (i + 1) & Mask; m_slots[j] != 0; j = (j + 1) & Mask) {
        const std::size_t k = home(m_slots[j]);
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays)
            continue;
        m_slots[i] = m_slots[j];
        m_slots[j] = 0;
        i = j;
    }
    return true;
}

void SoundingNotes::clear()
{
    if (m_count != 0)
        std::fill(m_slots.begin(), m_slots.end(), 0);
    m_count = 0;
    m_overflowed = false;
}
