// The codecs of both sides of a session, built once at start-up and passed
// beside the tables to the relay and to -c: the shell's codeset and, under
// -t, the user's terminal's.
#pragma once

#include <memory>

#include "codeset/shell_codec.h"
#include "codeset/terminal_codeset.h"

namespace ttyxlat {

struct session_codecs {
    shell_codec shell;
    // Null when the terminal speaks UTF-8.
    std::shared_ptr<terminal_codeset> terminal;
};

}  // namespace ttyxlat
