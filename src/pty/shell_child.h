// The shell child on the slave side of the pseudo-terminal.
#pragma once

#include <array>

namespace ttyxlat {

// The arguments /bin/sh is run with: "sh" alone for exactly "/bin/sh", else
// "sh" "-c" and the setting, which may then carry arguments of its own.
std::array<const char*, 4> shell_argument_vector(const char* shell);

// Forks; the child makes the slave side its controlling terminal and runs
// /bin/sh with the shell setting, or with `command` (operands ending in a
// null) when there is one. If fork fails, the user's terminal is restored
// and the process exits with status 1.
void spawn_shell(const char* shell, char* const* command = nullptr);

// Sends the shell SIGHUP, unless it has been reaped already, and closes the
// master side.
void hang_up_shell();

}  // namespace ttyxlat
