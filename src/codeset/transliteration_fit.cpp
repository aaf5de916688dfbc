/*
 * Trims a transliteration to a fixed number of terminal columns, walking it by character so that a
 * multi-byte one is copied whole or left out. The codeset's own tables give each character's
 * length and width; copying goes on while columns remain, then padding fills the rest.
 */
#include "codeset/transliteration_fit.h"

#include <cstring>

#include "bytes/utf8.h"

namespace ttyxlat {

namespace {

struct terminal_character {
    int length;
    int columns;
};

bool is_half_width(std::uint32_t code_point) {
    return (code_point >= 0xFF61 && code_point <= 0xFFDC) || (code_point >= 0xFFE8 && code_point <= 0xFFEE);
}

// The terminal character at text[0], within `left` bytes.
terminal_character character_at(const unsigned char* text, int left, const multibyte_codeset& codeset) {
    if (text[0] < 0x80 || codeset.kind(text[0]) != lone_byte::lead || left < 2) return {1, 1};
    const utf8_cell& pair = codeset.pair(text[0], text[1]);
    if (cell_has_character(pair)) {
        const std::uint32_t code_point = decode_utf8(pair.bytes, utf8_length(pair.bytes[0]));
        return {2, is_half_width(code_point) ? 1 : 2};
    }
    // Longer: EUC-JP's three bytes, GB18030's four (a digit second).
    int length = text[1] >= '0' && text[1] <= '9' ? 4 : 3;
    // Keeps the caller's copy inside the text when the last character is incomplete.
    if (length > left) length = left;
    return {length, 2};
}

}  // namespace

int fit_transliteration(const unsigned char* text, int count, int columns, const multibyte_codeset& codeset,
                        unsigned char* out) {
    // " 1/2 " for ½: the spaces part it from running text, not the sign.
    while (count > 0 && text[0] == ' ') {
        ++text;
        --count;
    }
    while (count > 0 && text[count - 1] == ' ') --count;
    int written = 0;
    int used = 0;
    for (int at = 0; at < count;) {
        const terminal_character character = character_at(text + at, count - at, codeset);
        // Stops at the first character too wide, without trying later ones: with 1 column "EUR"
        // gives "E", and a two-column character gives nothing.
        if (used + character.columns > columns) break;
        std::memcpy(out + written, text + at, static_cast<std::size_t>(character.length));
        written += character.length;
        used += character.columns;
        at += character.length;
    }
    const unsigned char filler = written == 0 ? '?' : ' ';
    while (used < columns) {
        out[written++] = filler;
        ++used;
    }
    return written;
}

}  // namespace ttyxlat
