// What the shell's codeset does to the tables a map file gave: decided here,
// once at start-up, for the relay and -c alike. The result is the one output
// table and the one input trie the session runs with; nothing looks at two
// tables per byte while the relay runs.
//
// The rule, by the kind of the shell's codec (codeset/shell_codec.h):
//   no codeset: the map's tables (or the trivial table) as loaded.
//   a single-byte codeset: its tables lie between the trivial table and the
//     map's own lines.
//       output byte b: the map's output line for b, else the codeset's
//         string, else what the map left (a codeset's string goes over the
//         trivial table, so VISCII's C0 letters show as letters);
//       typed byte b at the root: the map's input or dead line for b, whole
//         (a dead key on a byte where the codeset hung a UTF-8 branch or put
//         '*' hangs the map's table there: a root entry's out is never read
//         while it leads on), else the codeset's entry, else b itself;
//       esc( table, control bytes, dead key, input_set_by_map: the map's.
//   a multi-byte or ISO 2022 codeset: the map's input, dead and output lines
//     do not apply (one line says so when the fit asks to warn), ISO 2022
//     takes ESC ( x for its own designations (the esc( table is dropped),
//     and in a session the input trie is left to the codec's encoder.
// In every case the banner's count is the map's and the codec's together.
#pragma once

#include <cstdio>

#include "codeset/shell_codec.h"
#include "tables/tables.h"

namespace ttyxlat {

struct map_fit {
    const char* map_file;  // as named, or null
    const char* codeset;
    bool warn;         // say what is not used: not for an implied map in a session
    bool typed_input;  // a session: typed bytes go to the codec's encoder
};

// Makes `tables`, as load_tables left them, the tables the session runs
// with, by the rule above. Messages go to `messages`. The codeset's strings
// and trie are copied into the tables' own storage: the tables stand alone.
void overlay_codeset_on_map(translation_tables& tables, const shell_codec& codec, const map_fit& fit,
                            std::FILE* messages);

// The multi-byte and ISO 2022 part of the rule alone (no byte count);
// nothing for the byte_table kind.
void fit_map_to_codec(translation_tables& tables, const shell_codec& codec, const map_fit& fit,
                      std::FILE* messages);

}  // namespace ttyxlat
