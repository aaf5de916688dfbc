// What the stateful decoder and encoder of a 7-bit ISO 2022 codeset
// (ISO-2022-JP, -KR, -CN and their extensions) need, made once at start-up
// from iconv: the two conversions, kept open for the whole relay, and which
// of the designation sequences in the table below the codeset defines.
//
// A stream of such a codeset carries its state in the bytes: designations
// (ESC ( F, ESC $ F, ESC $ ( F, ESC $ ) F ...) say which character set each
// of G0..G3 holds; SO and SI invoke G1 or G0 for the bytes that follow; ESC N
// and ESC O take the next character from G2 or G3. Every other ESC sequence
// belongs to the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bytes/bytes.h"
#include "codeset/codeset_path.h"
#include "codeset/iconv_converter.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

// The character sets a designation can name.
enum class charset : std::uint8_t {
    none,             // nothing designated
    codeset_initial,  // what iconv holds before any designation (G1 of a
                      // codeset that takes SO without one)
    terminal_set,     // a set of the terminal's own (line drawing ...), which
                      // the codeset does not define: its bytes pass as they are
    ascii,
    jis_roman,
    jis_katakana,
    jis_c6226_1978,
    jis_x0208,
    jis_x0212,
    jis_x0213_plane1,
    jis_x0213_plane2,
    jis_x0213_2004_plane1,
    gb2312,
    iso_ir_165,
    ksc5601,
    cns_plane1,
    cns_plane2,
    cns_plane3,
    cns_plane4,
    cns_plane5,
    cns_plane6,
    cns_plane7,
    latin1_upper,  // 96 characters: ISO 8859-1's upper half
    greek_upper,   // 96 characters: ISO 8859-7's upper half
};

constexpr int charset_count = static_cast<int>(charset::greek_upper) + 1;

enum class g_slot : std::uint8_t { g0, g1, g2, g3 };

constexpr int g_slot_count = 4;

// One designation: the bytes that make `slot` hold `set`.
struct designation {
    const char* bytes;  // ESC and the rest, NUL-terminated
    g_slot slot;
    charset set;
};

// Every designation the decoder knows; which of them a codeset defines is
// asked of iconv.
inline constexpr designation designations[] = {
    {"\x1b(B", g_slot::g0, charset::ascii},
    {"\x1b(J", g_slot::g0, charset::jis_roman},
    {"\x1b(I", g_slot::g0, charset::jis_katakana},
    {"\x1b$@", g_slot::g0, charset::jis_c6226_1978},
    {"\x1b$B", g_slot::g0, charset::jis_x0208},
    {"\x1b$A", g_slot::g0, charset::gb2312},
    // The long forms of the three above: the same designations in ISO 2022,
    // and what some encoders write (Python's ISO-2022-JP-2 for GB 2312).
    {"\x1b$(@", g_slot::g0, charset::jis_c6226_1978},
    {"\x1b$(B", g_slot::g0, charset::jis_x0208},
    {"\x1b$(A", g_slot::g0, charset::gb2312},
    {"\x1b$(C", g_slot::g0, charset::ksc5601},
    {"\x1b$(D", g_slot::g0, charset::jis_x0212},
    {"\x1b$(O", g_slot::g0, charset::jis_x0213_plane1},
    {"\x1b$(P", g_slot::g0, charset::jis_x0213_plane2},
    {"\x1b$(Q", g_slot::g0, charset::jis_x0213_2004_plane1},
    {"\x1b$)A", g_slot::g1, charset::gb2312},
    {"\x1b$)C", g_slot::g1, charset::ksc5601},
    {"\x1b$)E", g_slot::g1, charset::iso_ir_165},
    {"\x1b$)G", g_slot::g1, charset::cns_plane1},
    {"\x1b$*H", g_slot::g2, charset::cns_plane2},
    {"\x1b$+I", g_slot::g3, charset::cns_plane3},
    {"\x1b$+J", g_slot::g3, charset::cns_plane4},
    {"\x1b$+K", g_slot::g3, charset::cns_plane5},
    {"\x1b$+L", g_slot::g3, charset::cns_plane6},
    {"\x1b$+M", g_slot::g3, charset::cns_plane7},
    {"\x1b.A", g_slot::g2, charset::latin1_upper},
    {"\x1b.F", g_slot::g2, charset::greek_upper},
};

constexpr int designation_count = static_cast<int>(sizeof designations / sizeof designations[0]);
constexpr int longest_designation = 4;  // match_designation loads this many as one word

constexpr int length_of(const char* bytes) {
    int length = 0;
    while (bytes[length]) ++length;
    return length;
}

// The length of each designation, known at compile time: the text loop
// skips designations by it.
inline constexpr auto designation_lengths = [] {
    std::array<std::uint8_t, designation_count> lengths{};
    for (int i = 0; i < designation_count; ++i)
        lengths[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length_of(designations[i].bytes));
    return lengths;
}();

// The designation that puts `set` in `slot`, among those the codeset
// defines; null when there is none.
class iso2022_codeset;
const designation* designation_of(const iso2022_codeset& codeset, g_slot slot, charset set);

// Bytes per character of a set; 0 for none.
constexpr int bytes_per_character(charset set) {
    switch (set) {
    case charset::none:
        return 0;
    case charset::terminal_set:
    case charset::ascii:
    case charset::jis_roman:
    case charset::jis_katakana:
    case charset::latin1_upper:
    case charset::greek_upper:
        return 1;
    default:
        return 2;
    }
}

// A 96-character set: 0x20 and 0x7F are characters too.
constexpr bool has_96_characters(charset set) {
    return set == charset::latin1_upper || set == charset::greek_upper;
}

namespace iso2022 {
constexpr unsigned char escape = escape_byte;
constexpr unsigned char shift_out = 0x0E;  // SO: invoke G1
constexpr unsigned char shift_in = 0x0F;   // SI: invoke G0
constexpr unsigned char single_shift_2 = 'N';  // ESC N: the next character from G2
constexpr unsigned char single_shift_3 = 'O';  // ESC O: from G3
}  // namespace iso2022

class iso2022_codeset {
public:
    // Takes over both conversions.
    iso2022_codeset(codeset_conversions conversions, const codeset_probe& probe);

    const iconv_converter& codeset_to_utf8() const { return conversions_.codeset_to_utf8; }
    const iconv_converter& utf8_to_codeset() const { return conversions_.utf8_to_codeset; }
    // Index `index` of `designations` is the codeset's own.
    bool defines(int index) const { return defined_[index]; }
    // The indexes of those it defines, in table order.
    const std::uint8_t* defined_indexes() const { return defined_indexes_; }
    int defined_count() const { return defined_count_; }
    // The same designations as words of their bytes in memory order, with
    // the mask of their length, to compare four bytes of text at once.
    const std::uint32_t* defined_words() const { return defined_words_; }
    const std::uint32_t* defined_masks() const { return defined_masks_; }
    // SO and SI are the codeset's locking shifts rather than control bytes.
    bool has_locking_shifts() const { return locking_shifts_; }
    // What G1 holds before any designation.
    charset initial_g1() const { return initial_g1_; }
    // A G1..G3 designation, once sent to the shell, holds for the whole
    // session (the codeset's encoder does not repeat it after a line end).
    bool keeps_designations() const { return keeps_designations_; }
    // The UTF-8 of each character of a set the codeset designates, made
    // with iconv at start-up so that text is decoded without calling it:
    // 94 x 94 cells for a double-byte set, indexed (first - 0x21) * 94 +
    // (second - 0x21); 96 for a single-byte set, indexed byte - 0x20.
    // cell_invalid: not a character; cell_longer: ask iconv. Null for a set
    // the codeset never designates.
    const utf8_cell* cells(charset set) const {
        const std::vector<utf8_cell>& table = cells_[static_cast<int>(set)];
        return table.empty() ? nullptr : table.data();
    }
    // Bytes of the tables above, as the banner counts them.
    std::int32_t table_bytes() const;

private:
    codeset_conversions conversions_;
    bool defined_[designation_count] = {};
    std::uint8_t defined_indexes_[designation_count] = {};
    int defined_count_ = 0;
    std::uint32_t defined_words_[designation_count] = {};
    std::uint32_t defined_masks_[designation_count] = {};
    bool locking_shifts_ = false;
    charset initial_g1_ = charset::none;
    bool keeps_designations_ = false;
    std::vector<utf8_cell> cells_[charset_count];
};

// The index in `designations` of the sequence that starts `bytes` (n of
// them) and that the codeset defines: >= 0 found, -1 when the bytes begin
// no such sequence, -2 when they may still become one (too few of them).
int match_designation(const iso2022_codeset& codeset, const unsigned char* bytes, int n);

struct translation_tables;

// A map file given with such a codeset: its esc( lines would take the
// codeset's own designations, and its input, dead and output lines cannot
// apply to a decoded stream. Says so, one line for each, on `messages` when
// the loaded tables hold any of them; the caller sets them aside.
void warn_map_lines_set_aside(const translation_tables& tables, const char* map_file, const char* codeset,
                              std::FILE* messages);

}  // namespace ttyxlat
