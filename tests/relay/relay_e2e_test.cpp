// The relay run for real: bytes typed on a terminal travel through the
// program to a shell on its pseudo-terminal, and the shell's output travels
// back, with the trivial table, map files and codeset tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto shell_timeout = 5s;

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string all_byte_values() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

run_options with_arguments(std::vector<std::string> arguments) {
    run_options options;
    options.arguments = std::move(arguments);
    return options;
}

bool is_restored(const termios& attributes) {
    return (attributes.c_lflag & ICANON) && (attributes.c_lflag & ECHO) && (attributes.c_oflag & OPOST);
}

// A running ttyxlat whose shell has its terminal in raw mode without echo, so
// that the bytes the shell reads and writes are exactly those the relay
// passes. Commands end with "\n" (no ICRNL in raw mode).
class raw_shell {
public:
    explicit raw_shell(std::vector<std::string> arguments) : session_(with_arguments(std::move(arguments))) {
        if (!session_.wait_for("bytes in tables\r\n", shell_timeout))
            throw std::runtime_error("no banner; stderr: " + session_.error_output());
        // Typed while the inner terminal is still canonical: ICRNL makes the
        // carriage return end the line.
        session_.send("stty raw -echo\r");
        run("true");
    }

    // Runs `command` in the shell and returns exactly what it wrote, as the
    // user received it. The markers are computed by the shell so that the
    // command text itself never contains them.
    std::string run(const std::string& command) {
        int mark = ++marks_;
        std::string begin = "begin-" + std::to_string(mark) + "\n";
        std::string end = "end-" + std::to_string(mark) + "\n";
        std::size_t from = session_.output().size();
        session_.send("echo begin-$((" + std::to_string(mark) + "+0)); " + command + "; echo end-$((" +
                      std::to_string(mark) + "+0))\n");
        if (!session_.wait_for(end, shell_timeout, from))
            throw std::runtime_error("no end marker after: " + command);
        const std::string& output = session_.output();
        std::size_t start = output.find(begin, from);
        std::size_t stop = output.find(end, from);
        if (start == std::string::npos || stop < start) throw std::runtime_error("markers out of order");
        start += begin.size();
        return output.substr(start, stop - start);
    }

    // Starts `head -c size > path` in the shell, types `pieces` with a pause
    // between them (so each piece is a read of its own), and returns what
    // the file received.
    std::string type_into_file(const std::string& path, const std::vector<std::string>& pieces,
                               std::size_t size) {
        int mark = ++marks_;
        std::string ready = "ready-" + std::to_string(mark);
        std::string done = "done-" + std::to_string(mark);
        std::size_t from = session_.output().size();
        // The shell has read the whole line before it echoes the first
        // marker, so the typed bytes go to head and not to the shell.
        session_.send("echo ready-$((" + std::to_string(mark) + "+0)); head -c " + std::to_string(size) +
                      " > " + path + "; echo done-$((" + std::to_string(mark) + "+0))\n");
        if (!session_.wait_for(ready, shell_timeout, from)) throw std::runtime_error("head did not start");
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) session_.drain_for(150ms);
            session_.send(pieces[i]);
        }
        if (!session_.wait_for(done, shell_timeout, from))
            throw std::runtime_error("the shell did not receive " + std::to_string(size) +
                                     " bytes; it has: " + read_file(path));
        return read_file(path);
    }

    // Everything the user's terminal received from `from` on.
    std::size_t output_size() const { return session_.output().size(); }
    std::string output_from(std::size_t from) const { return session_.output().substr(from); }

    void exit_shell() {
        session_.send("exit\n");
        exit_result result = session_.wait_exit(shell_timeout);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(session_.error_output(), "");
    }

private:
    pty_session session_;
    int marks_ = 0;
};

long bells_in(const std::string& output) { return std::count(output.begin(), output.end(), '\a'); }

TEST(TrivialTable, EveryByteReachesTheShellAndEveryByteButNulComesBack) {
    temporary_directory directory;
    const std::string path = directory.path() + "/typed";
    raw_shell shell({});

    const std::string bytes = all_byte_values();
    // Typed input is not translated at all without -f or -u: NUL included.
    EXPECT_EQ(shell.type_into_file(path, {bytes}, bytes.size()), bytes);

    // Shell output goes through the trivial output table: NUL is dropped.
    EXPECT_EQ(shell.run("cat " + path), bytes.substr(1));
    shell.exit_shell();
}

// Input: '~' becomes '@', '|' nothing; 0xB4 is a dead key for e and E.
// Output: '~' becomes TILDE; SO switches the mapping off, SI on.
constexpr const char* switching_map_file =
    "# test map\n"
    "input\n"
    "~ @\n"
    "| 0\n"
    "dead 0xB4\n"
    "e 0xE9\n"
    "E 0xC9\n"
    "output\n"
    "~ T I L D E\n"
    "control\n"
    "- 0x0E\n"
    "+ 0x0F\n";

TEST(MapFile, TypedBytesGoThroughTheInputSectionAndDeadKeys) {
    temporary_directory directory;
    const std::string map = directory.write_file("switching.map", switching_map_file);
    raw_shell shell({"-f", map});

    // NUL: sent as it is. '~': remapped; '|': mapped to nothing. Dead key
    // + e and dead key + E (split across two reads): one byte each. Dead
    // key + q: both are sent.
    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {std::string("\0~|\xB4" "e\xB4", 6), "E\xB4qz"}, 7),
              std::string("\0@\xE9\xC9\xB4qz", 7));
    shell.exit_shell();
}

TEST(MapFile, OutputStringsAreSwitchedByControlBytesAndFontSelection) {
    temporary_directory directory;
    const std::string map = directory.write_file("switching.map", switching_map_file);
    raw_shell shell({"-f", map});

    // \176 is '~' (typed, it would be remapped), \016 SO, \017 SI.
    EXPECT_EQ(shell.run(R"(printf 'A\176\016B\176\017C\176\033[11mD\176\033[10mE\176\n')"),
              "ATILDE" "B~" "CTILDE" "\x1b[11m" "D~" "\x1b[10m" "ETILDE\n");
    // The filter's state across reads cut anywhere (font selections, SO
    // while the mapping is off) is the output filter's every-split unit
    // test's, tests/output.
    shell.exit_shell();
}

TEST(MapFile, EscapeTableReplacesEscParenSequences) {
    temporary_directory directory;
    const std::string map = directory.write_file("escape.map",
                                                 "output\n"
                                                 "~ T\n"
                                                 "esc(\n"
                                                 "'0' [ G ]\n"
                                                 "B\n");
    raw_shell shell({"-f", map});

    // ESC ( 0 is replaced, ESC ( B removed, ESC ( Z (no string) passes. With
    // an escape table ESC is held by the escape step, so ESC [ 11 m does not
    // switch the mapping off.
    EXPECT_EQ(shell.run(R"(printf '\033(0q\033(Bx\033(Z\176\033[11m\176\n')"),
              "[G]q" "x" "\x1b(ZT" "\x1b[11mT\n");
    shell.exit_shell();
}

TEST(Codeset, Latin1ConvertsBothWays) {
    temporary_directory directory;
    raw_shell shell({"-u", "ISO-8859-1"});

    // é whole; é split across two reads; C3 and a letter: the letter; a
    // character outside the codeset: nothing, and one bell.
    std::string typed = directory.path() + "/typed";
    const std::size_t from = shell.output_size();
    EXPECT_EQ(shell.type_into_file(typed, {"\xC3\xA9\xC3", "\xA9\xC3q\xE4\xB8\xADZ"}, 4),
              "\xE9\xE9qZ");
    EXPECT_EQ(bells_in(shell.output_from(from)), 1);

    EXPECT_EQ(shell.run(R"(printf '\351\n')"), "\xC3\xA9\n");
    EXPECT_EQ(shell.run("cat " + typed), "\xC3\xA9\xC3\xA9qZ");
    shell.exit_shell();
}

TEST(Codeset, Koi8rConvertsCyrillicBothWays) {
    temporary_directory directory;
    raw_shell shell({"-u", "KOI8-R"});

    // Ж and ж.
    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {"\xD0\x96\xD0\xB6"}, 2), "\xF6\xD6");
    EXPECT_EQ(shell.run("cat " + typed), "\xD0\x96\xD0\xB6");
    shell.exit_shell();
}

// A dead key '`': alone before a space it gives '`', before e it gives è.
constexpr const char* dead_key_map_file =
    "input\n"
    "dead '`'\n"
    "' ' '`'\n"
    "e 0xE8\n";

TEST(DeadKey, TheByteAfterAnUnmappedSequenceReachesTheShell) {
    temporary_directory directory;
    const std::string map = directory.write_file("dead.map", dead_key_map_file);
    raw_shell shell({"-f", map});

    // Dead key + e; + Enter; + Space as the map says; + an unmapped letter;
    // dead key and Enter in two reads; dead key twice, then e. A key that
    // does not combine sends the dead key before it.
    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {"`e`\r` `x", "`", "\r``e"}, 10), "\xE8`\r``x`\r`\xE8");
    shell.exit_shell();
}

TEST(DeadKey, EnterAfterTheDeadKeySendsItAndRunsTheCommand) {
    temporary_directory directory;
    const std::string map = directory.write_file("dead.map", dead_key_map_file);
    pty_session session(with_arguments({"-f", map}));
    ASSERT_TRUE(session.wait_for("bytes in tables\r\n", shell_timeout));

    // The shell gets \` and the Enter: only the command's output shows
    // "dead-42`" at a line's end (the echo shows "$((6*7))\`").
    session.send("echo dead-$((6*7))\\`\r");
    EXPECT_TRUE(session.wait_for("dead-42`\r\n", shell_timeout)) << session.output() << session.error_output();
    session.send("exit\r");
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
}

TEST(TypedCharacters, CharactersKoi8rLacksRingTheBellAndSendNothing) {
    temporary_directory directory;
    raw_shell shell({"-u", "KOI8-R"});

    // €, №, 日, 😀 and é are not in KOI8-R: one bell each, nothing sent.
    // Ж whole, ж split across two reads, C3 followed by a letter: F6, D6 and
    // the letter.
    std::string typed = directory.path() + "/typed";
    const std::size_t from = shell.output_size();
    EXPECT_EQ(shell.type_into_file(typed,
                                   {"\xE2\x82\xAC", "\xE2\x84\x96", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                    "\xC3\xA9", "\xD0\x96\xD0", "\xB6\xC3", "xZ"},
                                   4),
              "\xF6\xD6xZ");
    EXPECT_EQ(bells_in(shell.output_from(from)), 5);
    shell.exit_shell();
}

TEST(TypedCharacters, NulReachesTheShellUnderACodeset) {
    temporary_directory directory;
    raw_shell shell({"-u", "ISO-8859-1"});
    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {std::string("\0a\0", 3)}, 3), std::string("\0a\0", 3));
    shell.exit_shell();
}

TEST(TypedCharacters, HighBytesAMapFileMapsAreNotPartOfCharacters) {
    temporary_directory directory;
    const std::string map = directory.write_file("c2.map", "input\n0xC2 0x41\n");
    raw_shell shell({"-u", "ISO-8859-1", "-f", map});

    // C2 goes as the map says; the A9 after it is a stray byte, sent as it
    // is; é (C3 A9) is still one character.
    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {"\xC2\xA9\xC3\xA9"}, 3), "A\xA9\xE9");
    shell.exit_shell();
}

TEST(MouseReport, ClickBytesPassUnchangedUnderACodeset) {
    temporary_directory directory;
    raw_shell shell({"-u", "ISO-8859-1"});

    // A click at column 162, row 163 (bytes C2 and C3), whole and then cut
    // across three reads; é after it is translated again.
    std::string typed = directory.path() + "/typed";
    const std::string click = "\x1b[M \xC2\xC3";
    EXPECT_EQ(shell.type_into_file(typed, {click + "\x1b[M", " \xC2", "\xC3\xC3\xA9"}, 13),
              click + click + "\xE9");
    shell.exit_shell();
}

TEST(MouseReport, ClickBytesPassUnchangedUnderAMapThatMapsThem) {
    temporary_directory directory;
    const std::string map = directory.write_file("c2.map", "input\n0xC2 0x41\n");
    raw_shell shell({"-f", map});

    std::string typed = directory.path() + "/typed";
    EXPECT_EQ(shell.type_into_file(typed, {"\x1b[M\xC2", "\xC2\xC2", "\xC2"}, 7), "\x1b[M\xC2\xC2\xC2" "A");
    shell.exit_shell();
}

TEST(ExtendedColours, AreNotFontSelections) {
    raw_shell shell({"-u", "ISO-8859-1"});
    // What printf gets, and what the user sees: E9 shown as UTF-8 while
    // translation is on, as it is while off.
    struct colour_case {
        std::string printed;
        std::string shown;
    };
    const std::string cafe = "caf\xC3\xA9";
    const std::string raw_cafe = "caf\xE9";
    const std::vector<colour_case> cases = {
        {R"(\033[38;5;11mcaf\351\033[0m caf\351)", "\x1b[38;5;11m" + cafe + "\x1b[0m " + cafe},
        {R"(\033[38;5;10mcaf\351)", "\x1b[38;5;10m" + cafe},
        {R"(\033[38;5;12mcaf\351)", "\x1b[38;5;12m" + cafe},
        {R"(\033[48;5;10mcaf\351)", "\x1b[48;5;10m" + cafe},
        {R"(\033[48;5;11mcaf\351)", "\x1b[48;5;11m" + cafe},
        {R"(\033[48;5;12mcaf\351)", "\x1b[48;5;12m" + cafe},
        {R"(\033[58;5;11mcaf\351)", "\x1b[58;5;11m" + cafe},
        {R"(\033[38;2;200;100;12mcaf\351)", "\x1b[38;2;200;100;12m" + cafe},
        {R"(\033[38;2;10;11;12mcaf\351)", "\x1b[38;2;10;11;12m" + cafe},
        // A real font selection before or after the colour still switches.
        {R"(\033[11;38;5;10mcaf\351\033[10m caf\351)",
         "\x1b[11;38;5;10m" + raw_cafe + "\x1b[10m " + cafe},
        {R"(\033[38;5;10;11mcaf\351\033[10m caf\351)",
         "\x1b[38;5;10;11m" + raw_cafe + "\x1b[10m " + cafe},
        {R"(\033[11mcaf\351\033[38;2;10;10;10;10m caf\351)",
         "\x1b[11m" + raw_cafe + "\x1b[38;2;10;10;10;10m " + cafe},
    };
    for (const colour_case& c : cases) {
        EXPECT_EQ(shell.run("printf '" + c.printed + R"(\n')"), c.shown + "\n") << c.printed;
        // Whatever the case did, the next one starts with translation on.
        shell.run(R"(printf '\033[10m')");
    }
    shell.exit_shell();
}

TEST(ShellEnd, ShortOutputBeforeTheShellExitsIsNeverLost) {
    // Run side by side: the load makes the shell's exit more likely to be
    // seen before its output.
    std::vector<std::unique_ptr<pty_session>> sessions;
    for (int run = 0; run < 20; ++run)
        sessions.push_back(std::make_unique<pty_session>(with_arguments({"-q", "-s", "printf hello"})));
    for (std::size_t run = 0; run < sessions.size(); ++run) {
        exit_result result = sessions[run]->wait_exit(10s);
        ASSERT_TRUE(result.exited) << "run " << run;
        EXPECT_EQ(result.status, 0) << "run " << run;
        EXPECT_EQ(sessions[run]->output(), "hello") << "run " << run;
        EXPECT_EQ(sessions[run]->error_output(), "") << "run " << run;
    }
}

// A program that set modes of the terminal and never reset them leaves the
// user's terminal as it was before it ran: the session undoes them last.
TEST(ProgramModes, LeftSetAreUndoneWhenTheShellEnds) {
    const std::string esc = "\x1b";
    struct modes_case {
        std::string set;
        std::string undone;
    };
    const modes_case cases[] = {
        {esc + "[?1049h" + esc + "[?1h" + esc + "=", esc + "[?1049l" + esc + "[?1l" + esc + ">"},
        {esc + "[?1000;1006h" + esc + "[?2004h" + esc + "[?25l",
         esc + "[?1000l" + esc + "[?1006l" + esc + "[?2004l" + esc + "[?25h"},
        {esc + "[?1049h" + esc + "[?1049l", ""},  // reset by the program itself
    };
    for (const modes_case& test_case : cases) {
        std::string printed;
        for (char c : test_case.set) printed += c == '\x1b' ? std::string("\\033") : std::string(1, c);
        pty_session session(with_arguments({"-q", "-s", "printf '" + printed + "'"}));
        exit_result result = session.wait_exit(10s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(session.output(), test_case.set + test_case.undone);
        EXPECT_EQ(session.error_output(), "");
    }
}

// The session is ended by a signal while a full-screen program runs.
TEST(ProgramModes, LeftSetAreUndoneWhenASignalEndsTheSession) {
    pty_session session(with_arguments({"-q"}));
    session.send("printf '\\033[?1049h\\033[?1h\\033='; echo set-$((1+1))\r");
    ASSERT_TRUE(session.wait_for("set-2", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    exit_result result = session.wait_exit(10s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
    const std::string after = session.output().substr(from);
    const std::string undone = "\x1b[?1049l\x1b[?1l\x1b>";
    ASSERT_GE(after.size(), undone.size()) << after;
    EXPECT_EQ(after.substr(after.size() - undone.size()), undone);
}

TEST(ShellEnd, OneMebibyteOfOutputArrivesWhole) {
    temporary_directory directory;
    std::string contents;
    contents.reserve(1 << 20);
    // No NUL (the trivial output table drops it); the shell's terminal gets
    // -opost so newlines stay as they are.
    for (std::size_t i = 0; i < (1u << 20); ++i)
        contents.push_back(static_cast<char>(1 + (i * 7 + i / 255) % 255));
    const std::string path = directory.write_file("big", contents);

    pty_session session(with_arguments({"-q", "-s", "stty -opost; cat " + path}));
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(session.output().size(), contents.size());
    EXPECT_TRUE(session.output() == contents) << "same length, different bytes";
}

TEST(ShellEnd, OutputHeldUpByAStoppedTerminalArrivesWhole) {
    temporary_directory directory;
    std::string contents;
    for (std::size_t i = 0; i < 48 * 1024; ++i)
        contents.push_back(static_cast<char>(1 + (i * 13 + i / 251) % 255));
    const std::string path = directory.write_file("held", contents);

    // With -x the user's terminal keeps XON/XOFF: the typed XOFF stops its
    // output, so the relay blocks writing the first block while the rest
    // waits in the pseudo-terminal and the shell exits. XON lets it go on.
    pty_session session(with_arguments({"-x", "-q", "-s", "stty -opost; cat " + path}));
    session.send("\x13");
    session.drain_for(700ms);
    session.send("\x11");
    exit_result result = session.wait_exit(shell_timeout);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(session.output().size(), contents.size());
    EXPECT_TRUE(session.output() == contents) << "same length, different bytes";
}

TEST(ShellEnd, BackgroundJobHoldingTheTerminalDoesNotKeepTheRelayAlive) {
    // The job ignores the hang-up so that it really keeps the
    // pseudo-terminal open after the shell has gone.
    pty_session session(with_arguments({"-q", "-s", "trap '' HUP; sleep 5 & echo started $!"}));
    // The job lives 5 s; the relay must not wait for it.
    exit_result result = session.wait_exit(4s);
    ASSERT_TRUE(result.exited) << "still running after 4 s: it waited for the background job";
    EXPECT_EQ(result.status, 0);

    const std::string& output = session.output();
    std::size_t at = output.find("started ");
    ASSERT_NE(at, std::string::npos) << output;
    pid_t job = static_cast<pid_t>(std::stol(output.substr(at + 8)));
    ASSERT_GT(job, 0);
    // Still alive: it was holding the terminal when the relay ended.
    EXPECT_EQ(kill(job, 0), 0);
    kill(job, SIGKILL);
}

// An empty file is an end of file for the shell at once: it exits, and so
// does the relay, without a message.
TEST(InputEnd, EmptyStandardInputEndsTheShell) {
    temporary_directory directory;
    const std::string empty = directory.write_file("empty", "");

    run_options options;
    options.stdin_file = empty;
    pty_session session(options);
    exit_result result = session.wait_exit(shell_timeout);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "");

    plain_result plain = run_plain(with_arguments({"-q"}), shell_timeout);
    ASSERT_TRUE(plain.exit.exited);
    EXPECT_EQ(plain.exit.status, 0);
    EXPECT_EQ(plain.error, "");
}

// The descriptor that names the master side of the program's pseudo-terminal.
int master_descriptor_of(pid_t pid) {
    const std::filesystem::path directory = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().find("ptmx") != std::string::npos)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST(HighDescriptor, MasterSideAbove31StillRelays) {
    run_options options;
    options.descriptors_open_below = 40;
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("bytes in tables\r\n", shell_timeout));
    EXPECT_GE(master_descriptor_of(session.pid()), 32);

    session.send("echo typed-$((6*7))\r");
    EXPECT_TRUE(session.wait_for("typed-42", shell_timeout));
    session.send("exit\r");
    exit_result result = session.wait_exit(shell_timeout);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

// Runs the program through /bin/sh so that its standard output can be
// redirected; standard input stays on the test's terminal.
run_options through_shell(const std::string& script) {
    run_options options = with_arguments({"-c", script, TTYXLAT_PROGRAM});
    options.program = "/bin/sh";
    return options;
}

TEST(WriteFailure, FullOutputDeviceEndsTheRelay) {
    // The shell's first prompt already fails to reach the user.
    pty_session session(through_shell("exec \"$0\" > /dev/full"));
    exit_result result = session.wait_exit(shell_timeout);
    ASSERT_TRUE(result.exited) << "no end after a failed write";
    // What the user was to see is lost: not a success. The message names
    // the output.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.error_output(), "ttyxlat: standard output: No space left on device\n");
    EXPECT_TRUE(is_restored(session.attributes()));
}

TEST(WriteFailure, ClosedOutputPipeEndsTheRelay) {
    // head leaves after 100 bytes; the next write meets a pipe without a
    // reader.
    pty_session session(
        through_shell("{ \"$0\" -q -s yes; echo \"status $?\" >&2; } | head -c 100 > /dev/null"));
    exit_result result = session.wait_exit(shell_timeout);
    ASSERT_TRUE(result.exited) << "no end after a failed write";
    const std::string errors = session.error_output();
    // Told once, without a failed write after it.
    EXPECT_EQ(errors, "ttyxlat is catching signal 13\nstatus 0\n");
    EXPECT_TRUE(is_restored(session.attributes()));
}

}  // namespace
}  // namespace ttyxlat::testing
