/*
 * Chooses an encoder by the codec's kind and builds it inside the caller's shell_encoders, which
 * the returned pointer refers into.
 */
#include "input/shell_encoder.h"

#include "codeset/multibyte_codeset.h"
#include "codeset/single_byte_codeset.h"

namespace ttyxlat {

character_encoder* make_shell_encoder(shell_encoders& encoders, const translation_tables& tables,
                                      const shell_codec& codec) {
    switch (codec.kind) {
    case shell_codec_kind::iso2022:
        return &encoders.stateful.emplace(*codec.iso2022);
    case shell_codec_kind::multi_byte:
        return &encoders.multi_byte.emplace(codec.multi_byte->utf8_to_codeset());
    case shell_codec_kind::byte_table:
        break;
    }
    // Only the byte-table kind gets here; with no single_byte codeset the encoder has no writer to
    // turn to.
    if (!codec.codeset_given) return nullptr;
    return &encoders.single_byte.emplace(tables, codec.single_byte ? &codec.single_byte->writer() : nullptr);
}

}  // namespace ttyxlat
