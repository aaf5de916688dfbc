// What ttyxlat does with each codeset name iconv knows (--list-codesets):
// one line per name, "NAME single-byte", "NAME multi-byte" (either for -u
// and -t), "NAME stateful (-u only)" or "NAME refused: REASON", the reason
// being the one -u would give.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "codeset/codeset_path.h"

namespace ttyxlat {

// The names in the text `iconv -l` writes to a pipe (separated by white
// space or commas, each ending in "/" or "//"), without the slashes at
// their end, sorted by byte value, each once.
std::vector<std::string> iconv_list_names(std::string_view listing);

// What -u makes of a codeset name: its path and, for a refused one, why.
struct codeset_kind {
    codeset_path path = codeset_path::refused;
    std::string reason;  // refused: as --list-codesets gives it after "refused: "
};

// Opens the codeset both ways and converts each byte alone once, as -u does
// at start-up. A name iconv does not open both ways is refused with
// "Can't init iconv: <system message>".
codeset_kind kind_of_codeset(const char* name);

// The line for one name, without its newline. Opens the codeset both ways
// and converts each byte alone once, as -u does at start-up.
std::string codeset_line(const char* name);

// One line per name. False when writing failed.
bool list_codesets(const std::vector<std::string>& names, std::FILE* out);

}  // namespace ttyxlat
