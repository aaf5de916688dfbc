// The command line: options into the settings record, the operands after
// them as the command to run, usage errors counted.
#pragma once

#include <cstdio>

#include "main/settings.h"
#include "pty/pty_names.h"

namespace ttyxlat {

extern const char usage_text[];

// "$TMPDIR" (or "/tmp" when unset or empty) and "ttyxlat.log", joined with
// one slash.
const char* default_log_path(const char* tmpdir);

// What the command line asks for besides a run.
enum class command_line_request { run, help, version, list_codesets };

// Parses the options until the first argument that is no option; each -p is
// applied to `choice` at once. The operands after the options become
// settings.command (with -s that is a usage error: one of the two would be
// ignored). Diagnostics go to standard error. The result is the number of
// usage errors (-h and -? count as one each). --help, --version and
// --list-codesets end the parsing and are reported through `request`. -c
// with an option or operand that needs a terminal or a shell is a usage
// error, said in one line.
int parse_command_line(int argc, char** argv, settings_record& settings, pty_choice& choice,
                       command_line_request* request = nullptr);

// Writes the usage text (help) or "ttyxlat <version>\n" (version) to `out`.
// The exit status: 0, or 1 when the text could not be written.
int print_requested_text(command_line_request request, std::FILE* out);

}  // namespace ttyxlat
