// The end of file sent to the shell when standard input that is no terminal
// ends.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "relay/input_end.h"
#include "support/recording_sink.h"

namespace ttyxlat::testing {
namespace {

// A new pseudo-terminal's attributes on Linux: canonical, ICRNL, ^D.
termios canonical_side() {
    // Value-initialising zeroes every c_cc entry, and 0 is _POSIX_VDISABLE on Linux, so VEOL ends
    // no line until a case sets it.
    termios modes{};
    modes.c_iflag = ICRNL;
    modes.c_lflag = ICANON | ECHO;
    modes.c_cc[VEOF] = 0x04;
    return modes;
}

std::string eof_bytes(const termios& modes, int last_byte) {
    // The 0xAA filler makes a count larger than the bytes really stored show up as a mismatch.
    unsigned char out[2] = {0xAA, 0xAA};
    std::size_t count = end_of_file_bytes(modes, last_byte, out);
    return std::string(reinterpret_cast<char*>(out), count);
}

TEST(end_of_file, one_veof_unless_a_line_is_left_open) {
    termios modes = canonical_side();
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    termios no_icrnl = modes;
    no_icrnl.c_iflag = 0;
    termios other_eof = modes;
    other_eof.c_cc[VEOF] = 0x1A;
    termios with_eol = modes;
    with_eol.c_cc[VEOL] = ';';
    termios disabled = modes;
    disabled.c_cc[VEOF] = _POSIX_VDISABLE;

    struct eof_case {
        const char* name;
        // A reference, so the termios locals above must outlive the table of cases.
        const termios& modes;
        int last_byte;
        std::string expected;
    };
    // In canonical mode a VEOF typed after 'x' only completes the reader's read with the pending
    // "x". It takes another VEOF, with nothing pending, to make read return 0, hence two bytes for
    // an open line and one after a line end.
    const eof_case cases[] = {
        {"nothing sent", modes, -1, "\x04"},
        {"after a newline", modes, '\n', "\x04"},
        {"after a carriage return that ICRNL makes a newline", modes, '\r', "\x04"},
        {"after an earlier end of file", modes, 0x04, "\x04"},
        {"open line: the first VEOF hands it on", modes, 'x', "\x04\x04"},
        {"carriage return without ICRNL leaves the line open", no_icrnl, '\r', "\x04\x04"},
        {"VEOL ends a line", with_eol, ';', "\x04"},
        {"the shell side's own VEOF character", other_eof, 'x', "\x1A\x1A"},
        {"raw mode: VEOF is one byte for the program", raw, 'x', "\x04"},
        {"VEOF disabled: nothing", disabled, 'x', ""},
    };
    for (const eof_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eof_bytes(c.modes, c.last_byte), c.expected);
    }
}

TEST(end_of_file, tracking_sink_remembers_the_last_byte_passed_on) {
    recording_sink shell;
    line_tracking_sink tracked(shell);
    EXPECT_EQ(tracked.last_byte(), -1);
    EXPECT_TRUE(tracked.write_bytes(bytes_of("ab\xE9"), 3));
    // The byte has to come back as 233, not as a negative char: sign extension would turn 0xFF
    // into -1, the value that means nothing was sent.
    EXPECT_EQ(tracked.last_byte(), 0xE9);
    // An empty write succeeds and must leave the remembered byte alone.
    EXPECT_TRUE(tracked.write_bytes(bytes_of(""), 0));
    EXPECT_EQ(tracked.last_byte(), 0xE9);
    EXPECT_EQ(shell.all(), "ab\xE9");
}

}  // namespace
}  // namespace ttyxlat::testing
