// The command line: options into the settings record, usage errors counted.
#pragma once

#include "main/settings.h"
#include "pty/pty_names.h"

namespace ttyxlat {

extern const char usage_text[];

// "$TMPDIR" (or "/tmp") followed directly by "ttyxlat.log".
const char* default_log_path(const char* tmpdir);

// Parses the options until the first argument that is no option; each -p is
// applied to `choice` at once. Diagnostics go to standard error. The result
// is the number of usage errors (-h and -? count as one each).
int parse_command_line(int argc, char** argv, settings_record& settings, pty_choice& choice);

}  // namespace ttyxlat
