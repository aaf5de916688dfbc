// The per-terminal defaults file: one line per terminal device, keyed by the
// base name of the device on standard input.
#pragma once

#include "main/settings.h"
#include "pty/pty_names.h"

namespace ttyxlat {

// Copies field `field` (from 1; negative: that field and the rest of the
// line) of `line` into `out`, at most `max` bytes, falling back to
// `default_value` when the field is empty or "-". 1 when out is exactly "+".
int read_field(const char* line, char* out, const char* default_value, int field, int max);

// Applies the first line of `defaults_path` whose first field equals the
// base name of `terminal_name`. A null terminal name means standard input is
// no terminal: no_tty becomes 1 and the file is not read. Silent always.
void read_tty_defaults(settings_record& settings, pty_choice& choice, int& no_tty,
                       const char* terminal_name, const char* defaults_path);

}  // namespace ttyxlat
