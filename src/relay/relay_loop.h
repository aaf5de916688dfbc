// The relay: the user's keystrokes to the shell through the input trie, the
// shell's output to the user through the output filter.
#pragma once

#include "tables/tables.h"

namespace ttyxlat {

// Runs until the shell exits, a fatal signal arrives, the user's input ends
// or waiting keeps failing. `codeset_given`: -u was used, so both directions
// translate whatever else was loaded.
void relay_loop(translation_tables& tables, int master_fd, bool codeset_given);

}  // namespace ttyxlat
