// What the streaming converters of an ASCII-compatible multi-byte codeset
// need, made once at start-up from iconv: the two conversions, kept open for
// the whole relay; what each byte is alone; and, for each lead byte, the
// UTF-8 of every lead-and-trail pair, so that double-byte characters, the
// bulk of such text, are converted without calling iconv.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes/staging.h"
#include "codeset/codeset_path.h"
#include "codeset/iconv_converter.h"

namespace ttyxlat {

struct translation_tables;

// The UTF-8 of one character, NUL-padded; its length follows from the
// first byte. A first byte of 0 or 0xFF marks the two cases below.
struct utf8_cell {
    unsigned char bytes[4];
};

constexpr unsigned char cell_invalid = 0x00;  // not a character: U+FFFD, resume at the trail
constexpr unsigned char cell_longer = 0xFF;   // longer than the pair, or unusual: ask iconv

// The cell of what iconv made of one character (`count` bytes of UTF-8):
// the character itself when it is exactly one code point of at most four
// bytes, else cell_longer.
utf8_cell cell_of_one_character(const unsigned char* utf8, std::size_t count);

// The cell holds the character itself, ready to stage.
inline bool cell_has_character(const utf8_cell& cell) {
    return cell.bytes[0] != cell_invalid && cell.bytes[0] != cell_longer;
}

// Stages a cell's character for the decoders' inline loops: the staging
// buffer's slack takes the whole cell in one fixed-size copy. False when the
// flush of a full buffer failed.
inline bool stage_cell(staging_area& staging, output_sink& out, const utf8_cell& cell) {
    const int length = utf8_length(cell.bytes[0]);
    if (staging.staged + length > staging_limit && !flush_staged(staging, out)) return false;
    std::memcpy(staging.staging_buffer + staging.staged, cell.bytes, sizeof cell.bytes);
    staging.staged += length;
    return true;
}

class multibyte_codeset {
public:
    // Takes over both conversions.
    multibyte_codeset(codeset_conversions conversions, const codeset_probe& probe);

    const iconv_converter& codeset_to_utf8() const { return conversions_.codeset_to_utf8; }
    const iconv_converter& utf8_to_codeset() const { return conversions_.utf8_to_codeset; }
    lone_byte kind(unsigned char b) const { return kinds_[b]; }
    const utf8_cell& lone(unsigned char b) const { return lone_[b]; }
    // The pair lead, trail; `lead` must be of kind lone_byte::lead.
    const utf8_cell& pair(unsigned char lead, unsigned char trail) const { return rows_[pair_index(lead, trail)]; }
    // Where the pair stands among all pairs, for tables laid out beside
    // these (codeset/multibyte_composition.h); `lead` as above.
    int pair_index(unsigned char lead, unsigned char trail) const { return row_of_[lead] * 256 + trail; }
    int pair_count() const { return static_cast<int>(rows_.size()); }
    // The codeset is UTF-8 itself (judged by converting sample text).
    bool is_utf8() const { return is_utf8_; }
    // Bytes of the tables above, as the banner counts them.
    std::int32_t table_bytes() const;

private:
    codeset_conversions conversions_;
    lone_byte kinds_[256];
    utf8_cell lone_[256];
    int row_of_[256];
    std::vector<utf8_cell> rows_;
    bool is_utf8_ = false;
};

// A map file given with a multi-byte codeset: its input, dead and output
// lines cannot apply to a converted stream. Says so in one line on
// `messages` when the loaded tables hold any of them.
void warn_unused_map_lines(const translation_tables& tables, const char* map_file,
                           const char* codeset, std::FILE* messages);

// Typed bytes under a multi-byte codeset: those below 0x80 go to the shell
// as themselves, whatever a map file said; a byte from 0x80 up that is not
// part of a UTF-8 character is not UTF-8 and sends nothing. Puts the input
// trie back that way after a map file; the byte count stays, as the banner
// counts what was loaded.
void leave_input_to_converter(translation_tables& tables);

}  // namespace ttyxlat
