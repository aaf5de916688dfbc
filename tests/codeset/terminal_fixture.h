// What the tests of a terminal in another codeset (-t) share: the tables
// start-up builds for -u and -t, and the pairs of codesets they run over.
#pragma once

#include <ostream>

#include "support/iconv_reference.h"
#include "support/typing_keyboard.h"

namespace ttyxlat::testing {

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
