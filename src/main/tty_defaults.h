// The per-terminal defaults file: one line per terminal device, keyed by the
// base name of the device on standard input.
#pragma once

#include "main/settings.h"
#include "pty/pty_names.h"

namespace ttyxlat {

// How much of the line a field takes: its word, or the word and everything
// after it (the shell's field, which may hold blanks).
enum class field_extent { word, rest_of_line };

// Copies field `field` (from 1) of `line` into `out`, at most `max` bytes,
// falling back to `default_value` when the field is empty or "-". True when
// out is exactly "+".
bool read_field(const char* line, char* out, const char* default_value, int field, int max,
                field_extent extent = field_extent::word);

// Applies the first line of `defaults_path` whose first field equals the
// base name of `terminal_name`. A null terminal name means standard input is
// no terminal: no_tty becomes true and the file is not read. Silent, but for
// a field that cannot be used (a pseudo-terminal field that is no
// specification): false after a message naming the file and the field.
bool read_tty_defaults(settings_record& settings, pty_choice& choice, bool& no_tty,
                       const char* terminal_name, const char* defaults_path);

}  // namespace ttyxlat
