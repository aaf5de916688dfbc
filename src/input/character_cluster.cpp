/*
 * Answers which bytes and code points belong to combining marks, and folds a base with its marks
 * into composed UTF-8. Lookups are binary searches over the included tables, so these must stay
 * sorted: mark ranges ascending without overlap, compositions by first, then second code point.
 */
#include "input/character_cluster.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bytes/utf8.h"

namespace ttyxlat {

namespace {

struct mark_range {
    char32_t first;
    char32_t last;
};

struct composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

#include "input/unicode_tables.inc"

struct lead_table {
    bool of[256];
    // Lead bytes rise with code points, so marking the span between both ends covers a range:
    // U+0300 to U+036F sets 0xCC and 0xCD.
    constexpr lead_table() : of() {
        for (const mark_range& range : combining_marks)
            for (int lead = utf8_first_byte(range.first); lead <= utf8_first_byte(range.last); ++lead) of[lead] = true;
    }
};

// Most typed text (ASCII, Latin letters, CJK ideographs, hangul) has no
// mark: its first byte alone says so.
constexpr lead_table mark_leads{};

}  // namespace

bool mark_lead(unsigned char first) { return mark_leads.of[first]; }

bool is_combining_mark(char32_t code_point) {
    const auto after = std::upper_bound(std::begin(combining_marks), std::end(combining_marks), code_point,
                                        [](char32_t value, const mark_range& range) { return value < range.first; });
    // Only the last range starting at or before the code point can hold it; with none, std::prev
    // would step before the table.
    return after != std::begin(combining_marks) && code_point <= std::prev(after)->last;
}

char32_t compose_pair(char32_t first, char32_t second) {
    const composition key{first, second, 0};
    const auto found = std::lower_bound(
        std::begin(canonical_compositions), std::end(canonical_compositions), key,
        [](const composition& a, const composition& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    // The search yields the first entry not below the key, which may be another pair.
    if (found == std::end(canonical_compositions) || found->first != first || found->second != second) return 0;
    return found->composite;
}

// Needs length of at least 1 and an `out` that doesn't overlap `utf8`. For a, U+0302, U+0303, five
// bytes become U+00E2, then U+1EAB: three bytes.
int compose_cluster(const unsigned char* utf8, int length, unsigned char* out) {
    int at = utf8_length(utf8[0]);
    char32_t base = decode_utf8(utf8, at);
    while (at < length) {
        const int mark_length = utf8_length(utf8[at]);
        const char32_t composite = compose_pair(base, decode_utf8(utf8 + at, mark_length));
        if (composite == 0) break;
        base = composite;
        at += mark_length;
    }
    // A composite is never longer than the base and mark it stands for.
    const int written = encode_utf8(base, out);
    std::memcpy(out + written, utf8 + at, static_cast<std::size_t>(length - at));
    return written + length - at;
}

}  // namespace ttyxlat
