// Loading the tables from a text map file with the sections "input",
// "output", "dead", "control" and "esc(".
#pragma once

#include <cstdio>

#include "tables/tables.h"

namespace ttyxlat {

// What a map file that exists in neither place means to the caller.
// not_found is for a map the user did not name (implied): it is looked for
// in the configuration directory only.
enum class missing_map { fails, not_found };

// Opens `name` (cut at its first non-graphic byte), else, for a relative
// name, the same name under `config_dir`, and applies its lines to the
// tables: loaded at the end of the file; failed when none opens ("path:
// reason" for each path tried), a "dead" line stands outside the input
// section or the file is larger than any map (see map_line_reader.h). With
// missing_map::not_found, a file that does not exist gives not_found and no
// message. Messages go to `messages`; warnings read "file:line: text".
map_load_result load_map_file(translation_tables& tables, const char* name, const char* config_dir,
                              std::FILE* messages, missing_map missing = missing_map::fails);

// The section bit of the keyword the line begins with, or 0.
int section_of(const char* line);

// Reads the token at `text` into `out`; the start of the next token, or
// nullptr when the line has none.
const char* parse_value(const char* text, unsigned char& out);

}  // namespace ttyxlat
