/*
 * Reads terminal attributes through the master descriptor.
 */
#include "pty/shell_side.h"

namespace ttyxlat {

bool shell_side_attributes(int master_fd, termios& attributes) {
    return tcgetattr(master_fd, &attributes) == 0;
}

bool shell_side_echoes(int master_fd) {
    termios attributes;
    // The read must come first: attributes holds nothing usable if it fails.
    return shell_side_attributes(master_fd, attributes) && (attributes.c_lflag & ECHO) != 0;
}

}  // namespace ttyxlat
