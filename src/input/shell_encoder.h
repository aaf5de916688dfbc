// The encoder that turns typed characters into the shell's codeset under
// -u, the typed half of the shell's codec (codeset/shell_codec.h): the input
// trie for a single-byte codeset, the converter for a multi-byte one, the
// stateful encoder for one with shift sequences.
#pragma once

#include <optional>

#include "codeset/codeset_encoder.h"
#include "codeset/iso2022_encoder.h"
#include "codeset/shell_codec.h"
#include "input/trie_encoder.h"
#include "tables/tables.h"

namespace ttyxlat {

// Room for whichever encoder the shell's codeset takes; it lives as long
// as the input pipeline that uses it.
struct shell_encoders {
    std::optional<trie_encoder> single_byte;
    std::optional<codeset_encoder> multi_byte;
    std::optional<iso2022_encoder> stateful;
};

// Makes the encoder for the codec in `encoders` and returns it; null when
// no codeset was given (-u absent: the shell speaks UTF-8).
character_encoder* make_shell_encoder(shell_encoders& encoders, const translation_tables& tables,
                                      const shell_codec& codec);

}  // namespace ttyxlat
