/*
 * Checks the two functions that derive terminal modes from the user's own. relay_modes must switch
 * off output and local processing and CR translation, with flow control depending on its second
 * argument, while slave_modes must change nothing but IUTF8. Each test starts from the same sample
 * termios and compares the result with it field by field or as a whole.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/terminal_modes.h"

namespace ttyxlat {
namespace {

// Sets many flags and non-zero control characters, so that one dropped by mistake shows up in a
// comparison. Fields not assigned here start at zero.
termios user_terminal() {
    termios t{};
    t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INLCR | IMAXBEL | BRKINT | INPCK | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS7 | PARENB | CREAD | B9600;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 7;
    t.c_cc[VINTR] = 3;
    return t;
}

TEST(RelayModes, ClearCrTranslationAndFlowControlByDefault) {
    termios modes = relay_modes(user_terminal(), true);
    EXPECT_EQ(modes.c_iflag, static_cast<tcflag_t>(ISTRIP | INLCR | IMAXBEL | BRKINT | INPCK | IUTF8));
}

TEST(RelayModes, KeepFlowControlWhenAsked) {
    termios modes = relay_modes(user_terminal(), false);
    EXPECT_EQ(modes.c_iflag, static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | INLCR | IMAXBEL | BRKINT | INPCK | IUTF8));
}

TEST(RelayModes, TurnOutputAndLocalProcessingOffAndKeepTheRest) {
    termios user = user_terminal();
    for (bool change_xon_xoff : {false, true}) {
        termios modes = relay_modes(user, change_xon_xoff);
        EXPECT_EQ(modes.c_oflag, 0u);
        EXPECT_EQ(modes.c_lflag, 0u);
        EXPECT_EQ(modes.c_cflag, user.c_cflag);  // 7 bits and parity stay
        EXPECT_EQ(0, std::memcmp(modes.c_cc, user.c_cc, sizeof user.c_cc));
        EXPECT_EQ(cfgetispeed(&modes), cfgetispeed(&user));
        EXPECT_EQ(cfgetospeed(&modes), cfgetospeed(&user));
    }
}

TEST(SlaveModes, SingleByteCodesetClearsOnlyIutf8) {
    termios user = user_terminal();
    termios plain = slave_modes(user, shell_iutf8::as_user);
    EXPECT_EQ(0, std::memcmp(&plain, &user, sizeof user));
    termios codeset = slave_modes(user, shell_iutf8::cleared);
    EXPECT_EQ(codeset.c_iflag, user.c_iflag & ~static_cast<tcflag_t>(IUTF8));
    // With the one expected difference undone, the comparison of the whole struct shows that no
    // other field changed.
    codeset.c_iflag = user.c_iflag;
    EXPECT_EQ(0, std::memcmp(&codeset, &user, sizeof user));
}

TEST(SlaveModes, Utf8ShellBehindLegacyTerminalSetsOnlyIutf8) {
    termios user = user_terminal();
    // The sample has IUTF8 on, so it must be cleared first or setting it would prove nothing.
    user.c_iflag &= ~static_cast<tcflag_t>(IUTF8);  // a serial line's default
    termios utf8 = slave_modes(user, shell_iutf8::set);
    EXPECT_EQ(utf8.c_iflag, user.c_iflag | IUTF8);
    utf8.c_iflag = user.c_iflag;
    EXPECT_EQ(0, std::memcmp(&utf8, &user, sizeof user));
}

}  // namespace
}  // namespace ttyxlat
