// Loading the tables from a text map file with the sections "input",
// "output", "dead", "control" and "esc(".
#pragma once

#include <cstdio>

#include "tables/tables.h"

namespace ttyxlat {

// Opens `name` (cut at its first non-graphic byte), else the same name under
// `config_dir`, and applies its lines to the tables. 0 at the end of the file;
// 1 when neither opens or a "dead" line stands outside the input section.
// Messages go to `messages`.
int load_map_file(translation_tables& tables, const char* name, const char* config_dir,
                  std::FILE* messages);

// The section bit of the keyword the line begins with, or 0.
int section_of(const char* line);

// Reads the token at `text` into `out`; the start of the next token, or
// nullptr when the line has none.
const char* parse_value(const char* text, unsigned char& out);

}  // namespace ttyxlat
