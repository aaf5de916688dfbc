// What /bin/sh is run with: the shell setting, or a command given as
// operands after the options.
#pragma once

#include <vector>

namespace ttyxlat {

// For a command (operands, ending in a null): "sh" "-c" 'exec "$@"' "sh"
// and the operands, so each operand reaches the program as one argument,
// quoting intact. Without one, the shell setting (shell_argument_vector).
// Ends in a null.
std::vector<const char*> shell_command_vector(const char* shell, char* const* command);

}  // namespace ttyxlat
