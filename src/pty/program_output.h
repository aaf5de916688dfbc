// What another program writes to standard output, run directly (no shell
// between, so nothing in its arguments is interpreted), with standard input
// from /dev/null and standard error shared with ours.
#pragma once

#include <string>

namespace ttyxlat {

// Runs `arguments` (a null-terminated vector; the first is looked up in
// PATH) and collects its standard output. True when it ran and exited with
// status 0; otherwise false with `failure` saying why.
bool read_program_output(const char* const* arguments, std::string& output, std::string& failure);

}  // namespace ttyxlat
