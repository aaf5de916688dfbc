// -c: the output filter without a terminal. Standard input goes through the
// filter exactly as the shell's output would in the relay, and the result to
// standard output, one write per read in the common case.
#pragma once

#include "codeset/session_codecs.h"
#include "tables/tables.h"

namespace ttyxlat {

// Reads `input` to its end. The exit status: 0, or 1 after a message on
// standard error when a read or a write failed.
int filter_stream(const translation_tables& tables, const session_codecs& codecs, int input, int output);

}  // namespace ttyxlat
