// Typed characters looked up in the input trie as the codeset tables built
// it: the character is the codeset's if its whole sequence leads from the
// root to an entry that emits a byte.
#pragma once

#include "bytes/typed_character.h"
#include "tables/tables.h"

namespace ttyxlat {

// The out value the trie gives for the whole of `character`, walked from the
// root without moving input_cursor; 0 when the trie has no such character
// (the sequence leaves the trie, or stops short of an entry that emits).
std::int32_t look_up_character(const translation_tables& tables, const typed_character& character);

class trie_encoder final : public character_encoder {
public:
    explicit trie_encoder(const translation_tables& tables) : tables_(tables) {}
    int encode(const typed_character& character, unsigned char* out) override;
    int most_bytes_per_character() const override { return 1; }  // the trie's one out byte

private:
    const translation_tables& tables_;
};

}  // namespace ttyxlat
