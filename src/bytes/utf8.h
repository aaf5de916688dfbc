// What every stage knows of UTF-8: the well-formed sequences of the Unicode
// standard (table 3-7) by their first byte, the length a first byte
// announces, whether a whole character is in hand, a character gathered
// byte by byte across reads, the code point of a whole character, and the
// UTF-8 of a code point.
#pragma once

namespace ttyxlat {

struct utf8_lead {
    int length;  // 0: the byte begins no character
    // The range the second byte must fall in: narrower than 0x80..0xBF after
    // E0, ED, F0 and F4, which rules out overlong forms, surrogates and code
    // points above U+10FFFF. Later bytes are 0x80..0xBF.
    unsigned char next_low;
    unsigned char next_high;
};

constexpr utf8_lead classify_utf8_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // ASCII, a continuation byte, C0, C1, F5..FF
}

// The bytes after the first of a character whose first byte gave `lead`,
// all in hand, are those the standard allows.
constexpr bool valid_utf8_rest(const unsigned char* character, const utf8_lead& lead) {
    if (character[1] < lead.next_low || character[1] > lead.next_high) return false;
    for (int j = 2; j < lead.length; ++j)
        if (character[j] < 0x80 || character[j] > 0xBF) return false;
    return true;
}

// A two- or three-byte character whole at `bytes`, `available` bytes in
// hand: its length, with its code point (below 0x10000) in `code_point`;
// 0 for anything else (ASCII, four bytes, invalid, cut short). Inline for
// the loops that convert text, where most characters are these.
constexpr int whole_utf8_below_10000(const unsigned char* bytes, int available, char32_t& code_point) {
    const unsigned char b = bytes[0];
    if (b >= 0xE0 && b <= 0xEF && available >= 3) {
        const unsigned char second = bytes[1];
        const unsigned char third = bytes[2];
        code_point = (b & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (third & 0x3Fu);
        // Continuation bytes, no overlong form, no surrogate.
        if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80 || code_point < 0x800 ||
            (code_point >= 0xD800 && code_point <= 0xDFFF))
            return 0;
        return 3;
    }
    if (b >= 0xC2 && b <= 0xDF && available >= 2 && (bytes[1] & 0xC0) == 0x80) {
        code_point = (b & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
        return 2;
    }
    return 0;
}

// A character gathered byte by byte, as reads cut it anywhere.
struct utf8_gathering {
    unsigned char bytes[4] = {};
    int count = 0;   // gathered so far; 0: none begun
    int length = 0;  // the whole character's, from its first byte
    // The range the next byte must fall in.
    unsigned char next_low = 0x80;
    unsigned char next_high = 0xBF;
};

// Begins a character with its first byte, whose `lead` has a length.
constexpr void begin_utf8_character(utf8_gathering& gathering, unsigned char first, const utf8_lead& lead) {
    gathering.bytes[0] = first;
    gathering.count = 1;
    gathering.length = lead.length;
    gathering.next_low = lead.next_low;
    gathering.next_high = lead.next_high;
}

// Takes the next byte of the character begun: false, taking nothing, when
// it cannot continue it (the caller decides what the bytes gathered become).
constexpr bool gather_utf8_byte(utf8_gathering& gathering, unsigned char b) {
    if (b < gathering.next_low || b > gathering.next_high) return false;
    gathering.bytes[gathering.count++] = b;
    gathering.next_low = 0x80;
    gathering.next_high = 0xBF;
    return true;
}

constexpr bool utf8_gathered_whole(const utf8_gathering& gathering) {
    return gathering.count > 0 && gathering.count == gathering.length;
}

// The length of a UTF-8 character from its first byte (1 for bytes below
// 0x80; 0 for a byte that begins none). A table: the output converter asks
// for every character.
struct utf8_lengths {
    unsigned char of[256];
    constexpr utf8_lengths() : of() {
        for (int b = 0; b < 256; ++b)
            of[b] = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    }
};
inline constexpr utf8_lengths utf8_length_table{};
inline int utf8_length(unsigned char first) { return utf8_length_table.of[first]; }

// The code point of a whole, valid UTF-8 character of `length` bytes.
constexpr char32_t decode_utf8(const unsigned char* utf8, int length) {
    if (length == 1) return utf8[0];
    char32_t code_point = utf8[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) code_point = (code_point << 6) | (utf8[i] & 0x3F);
    return code_point;
}

// The UTF-8 of a code point (at most U+10FFFF) into `out`; its length.
constexpr int encode_utf8(char32_t code_point, unsigned char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<unsigned char>(code_point);
        return 1;
    }
    const int length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
        code_point >>= 6;
    }
    out[0] = static_cast<unsigned char>((0xF00 >> length) | code_point);
    return length;
}

// The first byte of a code point's UTF-8.
constexpr unsigned char utf8_first_byte(char32_t code_point) {
    unsigned char utf8[4] = {};
    encode_utf8(code_point, utf8);
    return utf8[0];
}

}  // namespace ttyxlat
