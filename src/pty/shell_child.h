// The shell child on the slave side of the pseudo-terminal: what it is run
// with, its start and its end, and its side of the terminal as the parent
// sees it through the master side.
#pragma once

#include <termios.h>

#include <array>
#include <vector>

#include "session/session_state.h"

namespace ttyxlat {

// The arguments /bin/sh is run with: "sh" alone for exactly "/bin/sh", else
// "sh" "-c" and the setting, which may then carry arguments of its own.
std::array<const char*, 4> shell_argument_vector(const char* shell);

// For a command (operands, ending in a null): "sh" "-c" 'exec "$@"' "sh"
// and the operands, so each operand reaches the program as one argument,
// quoting intact. Without one, the shell setting (shell_argument_vector).
// Ends in a null.
std::vector<const char*> shell_command_vector(const char* shell, char* const* command);

// Forks; the child makes session.shell's slave side its controlling terminal
// and runs /bin/sh with the shell setting, or with `command` (operands ending
// in a null) when there is one. False after "ttyxlat: fork: ..." when fork
// failed.
bool spawn_shell(const char* shell, char* const* command, terminal_session& session);

// Sends the shell SIGHUP, unless it has been reaped already, and closes the
// master side.
void hang_up_shell(terminal_session& session);

// The slave side's attributes. Linux answers tcgetattr on the master side
// with the slave side's record, so the parent needs no slave descriptor (one
// held open would keep the master from reporting the shell's end). False
// when they cannot be read.
bool shell_side_attributes(int master_fd, termios& attributes);

// True while the shell's side echoes what is typed (ECHO set). False when
// that cannot be told, so that nothing typed is taken for visible.
bool shell_side_echoes(int master_fd);

}  // namespace ttyxlat
