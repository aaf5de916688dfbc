// The user's terminal as the end-to-end tests set it up and check it: a
// cooked terminal that differs from the kernel's defaults wherever the
// program must keep the user's choice, what the kernel keeps of given
// attributes, and a field-by-field comparison.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ttyxlat::testing {

// Stripped input, flow control, two stop bits, odd parity, hang-up on
// close, 9600 baud, Ctrl-H erase, VMIN/VTIME.
inline termios cooked_user_terminal() {
    termios modes{};
    modes.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | BRKINT | IMAXBEL | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS7 | PARENB | PARODD | CSTOPB | HUPCL | CREAD;
    modes.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VERASE] = 0x08;
    modes.c_cc[VKILL] = 0x15;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VSTART] = 0x11;
    modes.c_cc[VSTOP] = 0x13;
    modes.c_cc[VSUSP] = 0x1a;
    modes.c_cc[VMIN] = 5;
    modes.c_cc[VTIME] = 3;
    cfsetispeed(&modes, B9600);
    cfsetospeed(&modes, B9600);
    return modes;
}

// What a pseudo-terminal really holds after being given `modes`: Linux forces
// 8-bit characters without parity on every pseudo-terminal, so that is the
// record the program can read and must give back.
inline termios as_kept_by_kernel(const termios& modes) {
    int master = -1, slave = -1;
    termios given = modes;
    if (openpty(&master, &slave, nullptr, &given, nullptr) != 0) throw std::runtime_error("openpty");
    termios kept{};
    tcgetattr(slave, &kept);
    close(master);
    close(slave);
    return kept;
}

// The relay's modes made from the user's `kept` ones, written out by hand:
// no CR translation, no flow control (unless -x), no output or local
// processing.
inline termios relay_modes_expected(const termios& kept, bool flow_control_kept = false) {
    termios modes = kept;
    modes.c_iflag &= ~static_cast<tcflag_t>(flow_control_kept ? ICRNL : ICRNL | IXON | IXOFF);
    modes.c_oflag = 0;
    modes.c_lflag = 0;
    return modes;
}

// Every field of the record, so a mismatch names itself.
inline void expect_same_attributes(const termios& actual, const termios& expected) {
    EXPECT_EQ(actual.c_iflag, expected.c_iflag) << "c_iflag";
    EXPECT_EQ(actual.c_oflag, expected.c_oflag) << "c_oflag";
    EXPECT_EQ(actual.c_cflag, expected.c_cflag) << "c_cflag";
    EXPECT_EQ(actual.c_lflag, expected.c_lflag) << "c_lflag";
    EXPECT_EQ(actual.c_line, expected.c_line) << "c_line";
    for (int i = 0; i < NCCS; ++i) EXPECT_EQ(actual.c_cc[i], expected.c_cc[i]) << "c_cc[" << i << "]";
    EXPECT_EQ(cfgetispeed(&actual), cfgetispeed(&expected)) << "input speed";
    EXPECT_EQ(cfgetospeed(&actual), cfgetospeed(&expected)) << "output speed";
}

}  // namespace ttyxlat::testing
