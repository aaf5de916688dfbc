// What the tests of a terminal in another codeset (-t) share: the tables
// start-up builds for -u and -t, and the pairs of codesets they run over.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "codeset/codeset_tables.h"
#include "codeset/terminal_codeset.h"
#include "support/iconv_reference.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Builds the tables for -u `shell` (null: UTF-8) and -t `terminal` after
// init_tables, with the trivial table loaded; throws when either is refused.
inline void build_terminal_tables(translation_tables& tables, const char* shell, const char* terminal) {
    init_tables(tables);
    const bool built = build_codeset_tables(tables, shell, stderr) == 0 &&
                       load_tables(tables, nullptr, nullptr, stderr) == map_load_result::loaded &&
                       build_terminal_codeset(tables.terminal, terminal, stderr) == 0 && tables.terminal;
    if (!built) throw std::runtime_error(std::string("no tables for the terminal codeset ") + terminal);
}

struct codeset_pair {
    const char* shell;  // null: UTF-8
    const char* terminal;
    const char* utf8;   // text both codesets have
};

inline void PrintTo(const codeset_pair& c, std::ostream* out) {
    *out << (c.shell ? c.shell : "UTF-8") << " and " << c.terminal;
}

inline bool iconv_knows_both(const codeset_pair& c) {
    return (!c.shell || iconv_knows(c.shell)) && iconv_knows(c.terminal);
}

}  // namespace ttyxlat::testing
