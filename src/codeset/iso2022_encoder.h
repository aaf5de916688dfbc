// Characters typed on the user's UTF-8 terminal, written in a 7-bit ISO 2022
// codeset for the shell. iconv writes each character from its initial state;
// the encoder keeps what the shell's side was last told (its designations and
// shift) and sends only the designations and shifts that change it. Each
// read's characters end with the return to ASCII, so every keystroke reaches
// the shell self-contained and a following ASCII key is plain.
#pragma once

#include "bytes/typed_character.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/iso2022_shift.h"

namespace ttyxlat {

class iso2022_encoder final : public character_encoder {
public:
    explicit iso2022_encoder(const iso2022_codeset& codeset) : codeset_(codeset) {}
    int encode(const typed_character& character, unsigned char* out) override;
    int encode_cluster(const unsigned char* utf8, int length, unsigned char* out) override;
    // After characters, the shell's side waits for the return to ASCII,
    // which release writes: before a typed byte that is no character, and
    // at the end of each read.
    bool holding() const override;
    int release(unsigned char* out) override;

private:
    // The characters of `utf8` as iconv writes the whole text, with only the
    // designations and shifts the shell's side lacks.
    int encode_text(const unsigned char* utf8, int length, unsigned char* out);
    shift_state after_release() const;

    const iso2022_codeset& codeset_;
    shift_state shell_side_;  // what the bytes sent so far have set up
};

}  // namespace ttyxlat
