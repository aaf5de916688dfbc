#include "codeset/codeset_encoder.h"

#include <cstring>

namespace ttyxlat {

namespace {

struct conversion {
    bool whole = false;    // all of the input converted, and flushed
    int before_flush = 0;  // bytes written before the flush
    int count = 0;         // bytes written in all
};

// From the initial state: bytes that end a state belong to this text.
conversion convert(const iconv_converter& converter, const unsigned char* utf8, int length, unsigned char* out,
                   int room) {
    conversion result;
    if (length < 0 || length > max_cluster_bytes) return result;
    const conversion_result done =
        converter.convert_whole(utf8, static_cast<std::size_t>(length), out, static_cast<std::size_t>(room));
    if (done.stop != conversion_stop::done) return result;
    result.whole = true;
    result.count = static_cast<int>(done.made);
    result.before_flush = static_cast<int>(done.made - done.flushed);
    return result;
}

}  // namespace

int encode_in_codeset(const iconv_converter& utf8_to_codeset, const unsigned char* utf8, int length,
                      unsigned char* out, int room) {
    const conversion converted = convert(utf8_to_codeset, utf8, length, out, room);
    return converted.whole ? converted.count : 0;
}

int codeset_encoder::encode(const typed_character& character, unsigned char* out) {
    int written = 0;
    if (holding_) {
        unsigned char both[2 * 4];
        std::memcpy(both, held_.bytes, static_cast<std::size_t>(held_.length));
        std::memcpy(both + held_.length, character.bytes, static_cast<std::size_t>(character.length));
        const conversion together =
            convert(utf8_to_codeset_, both, held_.length + character.length, out, max_encoded_character);
        // Refused: the held character still waits for what comes next.
        if (!together.whole) return 0;
        // A pair when iconv writes the two otherwise than each alone.
        unsigned char apart[2 * max_encoded_character];
        const int first = encode_in_codeset(utf8_to_codeset_, held_.bytes, held_.length, apart, max_encoded_character);
        const int second = encode_in_codeset(utf8_to_codeset_, character.bytes, character.length, apart + first,
                                             max_encoded_character);
        holding_ = false;
        if (first == 0 || second == 0 || first + second != together.count ||
            std::memcmp(apart, out, static_cast<std::size_t>(together.count)) != 0)
            return together.count;
        // No pair: the held character's bytes go first, and this one may
        // wait in its turn.
        written = first;
    }
    const conversion alone =
        convert(utf8_to_codeset_, character.bytes, character.length, out + written, max_encoded_character - written);
    if (!alone.whole) return written;
    if (alone.before_flush == 0 && alone.count > 0) {
        held_ = character;
        holding_ = true;
        return written > 0 ? written : character_kept_back;
    }
    return written + alone.count;
}

int codeset_encoder::encode_cluster(const unsigned char* utf8, int length, unsigned char* out) {
    return encode_in_codeset(utf8_to_codeset_, utf8, length, out, max_encoded_character);
}

int codeset_encoder::release(unsigned char* out) {
    if (!holding_) return 0;
    holding_ = false;
    return encode_in_codeset(utf8_to_codeset_, held_.bytes, held_.length, out, max_encoded_character);
}

}  // namespace ttyxlat
