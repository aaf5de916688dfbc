// Characters typed on the user's UTF-8 terminal, converted to the shell's
// codeset with iconv: the encoder that the input pipeline's UTF-8 assembly
// hands each whole character to under -u with a multi-byte codeset, and the
// conversion a single-byte codeset's trie falls back on for characters no
// byte stands for alone.
#pragma once

#include <utility>

#include "bytes/typed_character.h"
#include "codeset/iconv_converter.h"

namespace ttyxlat {

// iconv's conversion from UTF-8 to a single-byte codeset, kept open while
// the relay runs.
class codeset_writer {
public:
    explicit codeset_writer(iconv_converter utf8_to_codeset) : utf8_to_codeset_(std::move(utf8_to_codeset)) {}

    const iconv_converter& utf8_to_codeset() const { return utf8_to_codeset_; }

private:
    iconv_converter utf8_to_codeset_;
};

// Converts whole, valid UTF-8 text (a character or a few, at most
// max_cluster_bytes) from the initial
// state, flushed, into `out`, which has `room` bytes, and returns how many
// it wrote. 0: the codeset does not have it (or its bytes do not fit), and
// nothing is to be sent.
int encode_in_codeset(const iconv_converter& utf8_to_codeset, const unsigned char* utf8, int length,
                      unsigned char* out, int room);

// One character at a time, as iconv would convert the whole text: a
// character that iconv holds back to see whether a combining mark follows
// (a base letter of Big5-HKSCS or JIS X 0213) waits for the next character
// of the same read; the two go together when iconv writes the pair as one
// character. The input walk releases a waiting character before anything
// else reaches the shell and at the end of each read.
class codeset_encoder final : public character_encoder {
public:
    explicit codeset_encoder(const iconv_converter& utf8_to_codeset) : utf8_to_codeset_(utf8_to_codeset) {}
    int encode(const typed_character& character, unsigned char* out) override;
    int encode_cluster(const unsigned char* utf8, int length, unsigned char* out) override;
    bool holding() const override { return holding_; }
    int release(unsigned char* out) override;

private:
    const iconv_converter& utf8_to_codeset_;
    typed_character held_;
    bool holding_ = false;
};

}  // namespace ttyxlat
