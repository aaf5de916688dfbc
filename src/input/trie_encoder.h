// Typed characters looked up in the input trie as the codeset tables built
// it: the character is the codeset's if its whole sequence leads from the
// root to an entry that emits a byte.
#pragma once

#include "bytes/typed_character.h"
#include "codeset/codeset_encoder.h"
#include "tables/tables.h"

namespace ttyxlat {

// The out value the trie gives for the whole of `character`, walked from the
// root, whatever walk is under way; 0 when the trie has no such character
// (the sequence leaves the trie, or stops short of an entry that emits).
std::int32_t look_up_character(const translation_tables& tables, const typed_character& character);

// The trie first; a character it lacks goes to `writer` (iconv, for a
// character a single-byte codeset writes as a letter and a combining mark),
// when there is one.
class trie_encoder final : public character_encoder {
public:
    explicit trie_encoder(const translation_tables& tables, const codeset_writer* writer = nullptr)
        : tables_(tables), writer_(writer) {}
    int encode(const typed_character& character, unsigned char* out) override;
    // One character as encode does; several through iconv.
    int encode_cluster(const unsigned char* utf8, int length, unsigned char* out) override;
    // The trie's one out byte, unless iconv writes what the trie lacks.
    int most_bytes_per_character() const override { return writer_ ? max_encoded_character : 1; }

private:
    const translation_tables& tables_;
    const codeset_writer* writer_;
};

}  // namespace ttyxlat
