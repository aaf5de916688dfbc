// -o: standard output and standard error on another device or file.
#pragma once

namespace ttyxlat {

// Opens `path` once, read and write (never created, never truncated), and
// puts that one open file description on descriptors 1 and 2, so the two
// share an offset and no message overwrites what came before. A regular
// file is written from its end, keeping its old contents whole; a terminal
// or other device is written as it stands. False after "path: error" on
// the old standard error.
bool reopen_output(const char* path);

}  // namespace ttyxlat
