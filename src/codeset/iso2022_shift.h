// The state of a 7-bit ISO 2022 stream and the rules that change it, in one
// place for the decoder (the shell's output), the encoder (what is typed)
// and the set-up (the tables made from iconv): which set each of G0..G3
// holds (designations), which of G0 and G1 is invoked (SO, SI), a single
// shift (ESC N, ESC O) that takes one character from G2 or G3, the set the
// next character comes from, the state each line begins in, and the reset
// that RIS and DECSTR make. Inline: the decoder's text loop asks for the
// set after every control byte and line feed.
#pragma once

#include <cstdint>

#include "codeset/iso2022_codeset.h"

namespace ttyxlat {

enum class single_shift : std::uint8_t { none, g2, g3 };

struct shift_state {
    charset g[g_slot_count] = {charset::ascii, charset::none, charset::none, charset::none};
    g_slot invoked = g_slot::g0;                                       // SO: G1, SI: G0
    ttyxlat::single_shift single_shift = ttyxlat::single_shift::none;  // for the next character only
};

// A set of the codeset's own, which its tables or iconv decode (not one of
// the terminal's, whose bytes pass as they are).
constexpr bool is_codeset_set(charset set) { return set != charset::none && set != charset::terminal_set; }

// A designation: `slot` holds `set` from now on.
inline void designate(shift_state& shift, g_slot slot, charset set) { shift.g[static_cast<int>(slot)] = set; }

// The set SO invokes: G1, or what the codeset holds there before any
// designation.
inline charset g1_for_shift_out(const iso2022_codeset& codeset, const shift_state& shift) {
    return shift.g[1] != charset::none ? shift.g[1] : codeset.initial_g1();
}

// SO or SI, a locking shift: G1 or G0 for the characters that follow.
inline void lock_shift(shift_state& shift, unsigned char shift_byte) {
    shift.invoked = shift_byte == iso2022::shift_out ? g_slot::g1 : g_slot::g0;
}

// ESC N or ESC O: the single shift its final byte names; none for another.
constexpr single_shift single_shift_named(unsigned char final_byte) {
    if (final_byte == iso2022::single_shift_2) return single_shift::g2;
    if (final_byte == iso2022::single_shift_3) return single_shift::g3;
    return single_shift::none;
}

// ESC N or ESC O is the codeset's single shift when G2 or G3 holds one of
// its sets; with a set of the terminal's there, it is the terminal's.
inline single_shift codeset_single_shift(const shift_state& shift, unsigned char final_byte) {
    const single_shift named = single_shift_named(final_byte);
    if (named == single_shift::g2 && is_codeset_set(shift.g[2])) return named;
    if (named == single_shift::g3 && is_codeset_set(shift.g[3])) return named;
    return single_shift::none;
}

// The slot the next character comes from: a single shift's, else the
// invoked one.
inline g_slot next_slot(const shift_state& shift) {
    switch (shift.single_shift) {
    case single_shift::g2:
        return g_slot::g2;
    case single_shift::g3:
        return g_slot::g3;
    case single_shift::none:
        break;
    }
    return shift.invoked;
}

// The set the next character comes from.
inline charset active_set(const iso2022_codeset& codeset, const shift_state& shift) {
    const g_slot slot = next_slot(shift);
    if (slot == g_slot::g1) return g1_for_shift_out(codeset, shift);
    return shift.g[static_cast<int>(slot)];
}

// A character has been taken: a single shift held for it alone.
inline void end_character(shift_state& shift) { shift.single_shift = single_shift::none; }

// The state each line begins in: G0 ASCII, nothing shifted, and the G1..G3
// designations of a codeset that repeats them on each line forgotten (a
// header sent once, as ISO-2022-KR's, stays). The terminal keeps its own
// sets over a line feed, so they stay too.
inline void begin_line(const iso2022_codeset& codeset, shift_state& shift) {
    if (shift.g[0] != charset::terminal_set) shift.g[0] = charset::ascii;
    if (!codeset.keeps_designations())
        for (int g = 1; g < g_slot_count; ++g)
            if (shift.g[g] != charset::terminal_set) shift.g[g] = charset::none;
    shift.invoked = g_slot::g0;
    shift.single_shift = single_shift::none;
}

// RIS and DECSTR: the initial state, as the terminal's own sets and shifts
// are reset with them.
inline void reset_shift(shift_state& shift) { shift = shift_state{}; }

// The bytes that make characters of `slot` follow, from the initial state:
// SO once for G1 (a locking shift), ESC N or ESC O before each character of
// G2 or G3; nothing for G0, invoked from the start.
struct slot_invocation {
    const char* once;
    const char* each;
};

constexpr slot_invocation invocation_of(g_slot slot) {
    switch (slot) {
    case g_slot::g0:
        break;
    case g_slot::g1:
        return {"\x0E", ""};
    case g_slot::g2:
        return {"", "\x1bN"};
    case g_slot::g3:
        return {"", "\x1bO"};
    }
    return {"", ""};
}

static_assert(invocation_of(g_slot::g1).once[0] == iso2022::shift_out);
static_assert(single_shift_named(static_cast<unsigned char>(invocation_of(g_slot::g2).each[1])) == single_shift::g2);
static_assert(single_shift_named(static_cast<unsigned char>(invocation_of(g_slot::g3).each[1])) == single_shift::g3);

}  // namespace ttyxlat
