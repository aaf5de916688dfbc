#include "input/shell_encoder.h"

namespace ttyxlat {

character_encoder* make_shell_encoder(shell_encoders& encoders, const translation_tables& tables,
                                      bool codeset_given) {
    if (tables.stateful) return &encoders.stateful.emplace(*tables.stateful);
    if (tables.multibyte) return &encoders.multi_byte.emplace(tables.multibyte->utf8_to_codeset());
    if (codeset_given) return &encoders.single_byte.emplace(tables, tables.single_byte_writer.get());
    return nullptr;
}

}  // namespace ttyxlat
