// The shell child: what /bin/sh is run with, and the shell's side of a
// pseudo-terminal read through the master side, as the relay does once the
// parent has closed the slave side.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pty/shell_child.h"

namespace ttyxlat::testing {
namespace {

// Sets terminal modes on the slave side of a real pseudo-terminal and checks that
// shell_side_attributes and shell_side_echoes report them through the master side, also once the
// slave is closed and when there is no descriptor at all. A separate table test compares the
// argument vector made from a shell string with the expected words. Each pty_pair owns both its
// descriptors and closes those that are not -1.
struct pty_pair {
    int master = -1;
    int slave = -1;
    pty_pair() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    }
    ~pty_pair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

TEST(shell_side, master_reports_the_slave_sides_attributes) {
    pty_pair pty;
    termios slave_modes{};
    ASSERT_EQ(tcgetattr(pty.slave, &slave_modes), 0);
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "echo on" : "echo off");
        if (echo) slave_modes.c_lflag |= ECHO;
        else slave_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The value changes along with ECHO, so attributes kept from the first pass would fail the
        // second.
        slave_modes.c_cc[VEOF] = echo ? 0x04 : 0x1A;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &slave_modes), 0);

        termios seen{};
        ASSERT_TRUE(shell_side_attributes(pty.master, seen));
        EXPECT_EQ(seen.c_lflag, slave_modes.c_lflag);
        EXPECT_EQ(seen.c_iflag, slave_modes.c_iflag);
        EXPECT_EQ(seen.c_cc[VEOF], slave_modes.c_cc[VEOF]);
        EXPECT_EQ(shell_side_echoes(pty.master), echo);
    }
}

TEST(shell_side, still_readable_after_the_slave_descriptor_is_closed) {
    pty_pair pty;
    termios slave_modes{};
    ASSERT_EQ(tcgetattr(pty.slave, &slave_modes), 0);
    slave_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &slave_modes), 0);
    close(pty.slave);
    // Keeps the destructor from closing this number again, when it might already belong to another
    // descriptor.
    pty.slave = -1;
    EXPECT_FALSE(shell_side_echoes(pty.master));
    termios seen{};
    EXPECT_TRUE(shell_side_attributes(pty.master, seen));
}

TEST(shell_side, unreadable_attributes_never_count_as_echo) {
    // No open descriptor is ever -1, so reading the modes must fail, and the failure has to come
    // out as false.
    EXPECT_FALSE(shell_side_echoes(-1));
    termios seen{};
    EXPECT_FALSE(shell_side_attributes(-1, seen));
}

TEST(ShellArguments, OnlyTheExactDefaultRunsShAlone) {
    struct row {
        const char* shell;
        std::vector<std::string> expected;
    };
    // A trailing space or newline is enough to miss the exact match, and the string then goes to
    // -c unchanged.
    const row rows[] = {
        {"/bin/sh", {"sh"}},
        {"sh", {"sh", "-c", "sh"}},
        {"/bin/sh ", {"sh", "-c", "/bin/sh "}},
        {"/bin/sh\n", {"sh", "-c", "/bin/sh\n"}},
        {"/usr/local/bin/bash", {"sh", "-c", "/usr/local/bin/bash"}},
        {"/bin/tcsh -f", {"sh", "-c", "/bin/tcsh -f"}},
    };
    for (const auto& r : rows) {
        auto vector = shell_argument_vector(r.shell);
        std::vector<std::string> got;
        for (const char* argument : vector) {
            // A null pointer ends an exec argument list, and building a std::string from it would
            // be undefined.
            if (!argument) break;
            got.emplace_back(argument);
        }
        EXPECT_EQ(got, r.expected) << "shell '" << r.shell << "'";
    }
}

}  // namespace
}  // namespace ttyxlat::testing
