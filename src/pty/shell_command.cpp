/*
 * Builds the argument list for /bin/sh from the operands or the shell setting.
 */
#include "pty/shell_command.h"

#include "pty/shell_child.h"

namespace ttyxlat {

std::vector<const char*> shell_command_vector(const char* shell, char* const* command) {
    std::vector<const char*> vector;
    if (command) {
        // "$@" expands to the operands exactly as given; "sh" is $0.
        vector = {"sh", "-c", "exec \"$@\"", "sh"};
        // Only pointers are copied, so the operands must outlive the vector.
        for (char* const* operand = command; *operand; ++operand) vector.push_back(*operand);
    } else {
        for (const char* argument : shell_argument_vector(shell)) {
            // Nulls pad the array: "/bin/sh" yields one argument, other settings three.
            if (!argument) break;
            vector.push_back(argument);
        }
    }
    vector.push_back(nullptr);
    return vector;
}

}  // namespace ttyxlat
