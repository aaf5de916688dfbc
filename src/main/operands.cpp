/*
 * Points settings.command into argv, or refuses operands given alongside -s.
 */
#include "main/operands.h"

#include <cstdio>

namespace ttyxlat {

int take_operands(int argc, char** argv, int first, bool shell_option, settings_record& settings) {
    if (first >= argc) return 0;
    if (shell_option) {
        std::fprintf(stderr, "%s: -s cannot be used with a command after the options\n", argv[0]);
        return 1;
    }
    // No copy is made: argv's own closing null ends the command.
    settings.command = argv + first;
    return 0;
}

}  // namespace ttyxlat
