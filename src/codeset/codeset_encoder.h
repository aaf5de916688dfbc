// Characters typed on the user's UTF-8 terminal, converted to the shell's
// multi-byte codeset with iconv: the encoder that the input pipeline's UTF-8
// assembly hands each whole character to under -u with such a codeset.
#pragma once

#include "bytes/typed_character.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

// Converts one whole, valid UTF-8 character (1 to 4 bytes) into `out`, which
// has `room` bytes, and returns how many it wrote. 0: the codeset does not
// have the character (or its bytes do not fit), and nothing is to be sent.
int encode_in_codeset(const multibyte_codeset& codeset, const unsigned char* utf8, int length,
                      unsigned char* out, int room);

class codeset_encoder final : public character_encoder {
public:
    explicit codeset_encoder(const multibyte_codeset& codeset) : codeset_(codeset) {}
    int encode(const typed_character& character, unsigned char* out) override {
        return encode_in_codeset(codeset_, character.bytes, character.length, out, max_encoded_character);
    }

private:
    const multibyte_codeset& codeset_;
};

}  // namespace ttyxlat
