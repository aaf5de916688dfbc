// The end of standard input when it is no terminal (a file, a pipe): the
// shell is sent one end of file and the relay goes on until the shell exits.
#pragma once

#include <termios.h>

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

// True when `byte`, passed to the shell's side with `shell_side`'s
// attributes, leaves no unfinished line behind in canonical mode.
bool ends_line(const termios& shell_side, unsigned char byte);

// The bytes that give the shell one end of file: its VEOF character. In
// canonical mode a VEOF only hands an unfinished line on, so when the last
// byte sent (`last_byte_sent`, -1 for none) left a line open, a first VEOF
// comes before it. Returns how many of `out` to write: 0 when VEOF is
// disabled.
std::size_t end_of_file_bytes(const termios& shell_side, int last_byte_sent, unsigned char (&out)[2]);

// Sends the shell its end of file through `shell`, the queue to the master
// side, once every byte before it has left that queue: the attributes that
// decide it are read through `master_fd` then (and it is noted in `log`,
// when there is one). False when the write failed.
class debug_log;
bool send_end_of_input(int master_fd, output_sink& shell, int last_byte_sent, debug_log* log);

// Passes bytes on to the shell and remembers the last one, so the end of
// input knows whether a line was left open. Used only when standard input
// is no terminal.
class line_tracking_sink final : public output_sink {
public:
    explicit line_tracking_sink(output_sink& next) : next_(next) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        if (count > 0) last_byte_ = bytes[count - 1];
        return next_.write_bytes(bytes, count);
    }
    int last_byte() const { return last_byte_; }

private:
    output_sink& next_;
    int last_byte_ = -1;
};

}  // namespace ttyxlat
