/*
 * Works out from the terminal attributes on the shell's side which bytes give the shell an end of
 * file, one VEOF or two, and writes them through the sink.
 */
#include "relay/input_end.h"

#include <unistd.h>

#include "pty/shell_child.h"
#include "relay/debug_log.h"

namespace ttyxlat {

namespace {

bool is_set(const termios& attributes, int index, unsigned char byte) {
    // A disabled slot holds _POSIX_VDISABLE, which is 0 on Linux; without this test a NUL byte
    // would match it.
    cc_t value = attributes.c_cc[index];
    return value != _POSIX_VDISABLE && value == byte;
}

}  // namespace

bool ends_line(const termios& shell_side, unsigned char byte) {
    if (byte == '\n') return true;
    if (byte == '\r') return (shell_side.c_iflag & ICRNL) && !(shell_side.c_iflag & IGNCR);
    // After an end of file the line is empty as well.
    return is_set(shell_side, VEOL, byte) || is_set(shell_side, VEOL2, byte) || is_set(shell_side, VEOF, byte);
}

std::size_t end_of_file_bytes(const termios& shell_side, int last_byte_sent, unsigned char (&out)[2]) {
    const cc_t eof = shell_side.c_cc[VEOF];
    if (eof == _POSIX_VDISABLE) return 0;
    std::size_t count = 0;
    const bool canonical = (shell_side.c_lflag & ICANON) != 0;
    // After "ls" with no newline two go out: the first hands "ls" to the reader, the second makes
    // its next read return 0. After "ls\n", or with nothing sent (-1), one is enough.
    if (canonical && last_byte_sent >= 0 && !ends_line(shell_side, static_cast<unsigned char>(last_byte_sent)))
        out[count++] = eof;
    out[count++] = eof;
    return count;
}

bool send_end_of_input(int master_fd, output_sink& shell, int last_byte_sent, debug_log* log) {
    termios shell_side;
    // True although nothing was sent, since false is kept for a failed write.
    if (!shell_side_attributes(master_fd, shell_side)) return true;
    unsigned char bytes[2];
    std::size_t count = end_of_file_bytes(shell_side, last_byte_sent, bytes);
    if (log) log->note(count > 0 ? "end of standard input: end of file sent to the shell"
                                 : "end of standard input: the shell's end-of-file character is disabled");
    return count == 0 || shell.write_bytes(bytes, count);
}

}  // namespace ttyxlat
