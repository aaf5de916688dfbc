// The debug log (-d): what the shell wrote and what the user typed, before
// and after translation, for whoever writes or checks a map. Written per
// block, never per byte; without -d there is no log object and nothing of
// this runs.
#pragma once

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

class debug_log {
public:
    // `file` takes the formatted text; when a write to it fails, logging
    // stops for good (the relay goes on).
    explicit debug_log(output_sink& file) : file_(file) {}
    debug_log(const debug_log&) = delete;
    debug_log& operator=(const debug_log&) = delete;

    // A block the shell wrote, as it came.
    void from_shell(const unsigned char* bytes, std::size_t count);
    // What goes to the user's terminal after translation.
    void to_terminal(const unsigned char* bytes, std::size_t count);
    // A block the user typed. Unless the shell's side echoes, only its count
    // is logged, here and for what it becomes (to_shell), so a password
    // typed at a prompt never reaches the file.
    void typed(const unsigned char* bytes, std::size_t count, bool shell_echoes);
    // What goes to the shell after translation of the last typed block.
    void to_shell(const unsigned char* bytes, std::size_t count);
    // A line of plain text (a newline is added).
    void note(const char* text);

private:
    void block(const char* label, const unsigned char* bytes, std::size_t count, const char* hidden_because);
    void append(const char* text, std::size_t length);
    void flush();

    output_sink& file_;
    bool failed_ = false;
    const char* typed_hidden_because_ = nullptr;
    std::size_t used_ = 0;
    // Most blocks fit whole, so a block costs one write.
    char buffer_[64 * 1024];
};

// Logs what passes through on its way to `next`: to the shell, or to the
// user's terminal.
class logging_sink final : public output_sink {
public:
    enum class direction { to_shell, to_terminal };
    logging_sink(output_sink& next, debug_log& log, direction towards) : next_(next), log_(log), towards_(towards) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        if (towards_ == direction::to_shell) log_.to_shell(bytes, count);
        else log_.to_terminal(bytes, count);
        return next_.write_bytes(bytes, count);
    }

private:
    output_sink& next_;
    debug_log& log_;
    direction towards_;
};

}  // namespace ttyxlat
