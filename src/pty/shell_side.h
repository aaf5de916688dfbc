// The shell's side of the pseudo-terminal, seen through the master side.
#pragma once

#include <termios.h>

namespace ttyxlat {

// The slave side's attributes. Linux answers tcgetattr on the master side
// with the slave side's record, so the parent needs no slave descriptor (one
// held open would keep the master from reporting the shell's end). False
// when they cannot be read.
bool shell_side_attributes(int master_fd, termios& attributes);

// True while the shell's side echoes what is typed (ECHO set). False when
// that cannot be told, so that nothing typed is taken for visible.
bool shell_side_echoes(int master_fd);

}  // namespace ttyxlat
