/*
 * Walks a character's UTF-8 bytes through the input tables to one output byte, and turns to the
 * writer's converter, if there is one, for what they lack.
 */
#include "input/trie_encoder.h"

#include <algorithm>

#include "bytes/utf8.h"

namespace ttyxlat {

// The length must be at least 1. For three bytes the loop follows two next pointers and the third
// byte picks the entry.
std::int32_t look_up_character(const translation_tables& tables, const typed_character& character) {
    const input_table* table = &tables.root_input_table;
    for (int i = 0; i + 1 < character.length; ++i) {
        table = (*table)[character.bytes[i]].next;
        if (!table) return 0;
    }
    const input_node& last = (*table)[character.bytes[character.length - 1]];
    // An entry that leads on is the prefix of a longer sequence, not this
    // character.
    return last.next ? 0 : last.out;
}

int trie_encoder::encode(const typed_character& character, unsigned char* out) {
    const std::int32_t found = look_up_character(tables_, character);
    if (found == 0)
        return writer_ ? encode_in_codeset(writer_->utf8_to_codeset(), character.bytes, character.length, out,
                                           max_encoded_character)
                       : 0;
    out[0] = static_cast<unsigned char>(found & 0xFF);
    return 1;
}

int trie_encoder::encode_cluster(const unsigned char* utf8, int length, unsigned char* out) {
    // The lead byte gives one character's length: C3 A9 goes to encode, while "e" with a combining
    // accent (65 CC 81) goes to the converter.
    if (utf8_length(utf8[0]) == length) {
        typed_character character;
        std::copy_n(utf8, length, character.bytes);
        character.length = length;
        return encode(character, out);
    }
    return writer_ ? encode_in_codeset(writer_->utf8_to_codeset(), utf8, length, out, max_encoded_character) : 0;
}

}  // namespace ttyxlat
