// The relay: the user's keystrokes to the shell through the input trie, the
// shell's output to the user through the output filter.
#pragma once

#include "codeset/session_codecs.h"
#include "session/session_state.h"
#include "relay/relay_state.h"
#include "tables/tables.h"

namespace ttyxlat {

class debug_log;

// How the relay left the user's side.
struct relay_outcome {
    // A write to standard output failed (and was told): what the shell
    // wrote is lost, so the run did not succeed.
    bool output_failed = false;
    // The last byte shown ended no line: a message after it needs one.
    bool line_left_open = false;
};

// Runs until the shell exits, a fatal signal arrives, the user's input ends
// (on a terminal; a file or pipe that ends gives the shell an end of file
// and the relay waits for the shell) or waiting keeps failing. `state`
// starts afresh. `codecs`: the shell's codeset (-u: both directions
// translate whatever else was loaded) and the terminal's (-t). `log`: the
// debug log (-d), or null.
relay_outcome relay_loop(relay_state& state, const translation_tables& tables, const session_codecs& codecs,
                         terminal_session& session, debug_log* log = nullptr);

}  // namespace ttyxlat
