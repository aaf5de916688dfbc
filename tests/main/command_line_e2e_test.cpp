// The command line and the ways start-up can end, run through the built
// program: exact standard error, exit status, and the user's terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/iconv_reference.h"
#include "support/pty_session.h"
#include "support/terminal_checks.h"

namespace ttyxlat::testing {
namespace {

const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
// One line that names the codeset and says why.
const std::string unknown_codeset_error =
    "ttyxlat: Unknown codeset NO-SUCH-CODESET: `ttyxlat --list-codesets` or `iconv -l` lists the known ones\n";
// A relative map name that is nowhere: both places looked at are named.
const std::string missing_map_error = "ttyxlat: ttyxlat-e2e-no-such.map: No such file or directory\nttyxlat: " +
                                      config_dir + "/ttyxlat-e2e-no-such.map: No such file or directory\n";
// With the terminal's output processing off, as the end message is written
// after the user's modes come back.
const std::string end_message = "\r\nttyxlat ended.\r\n";

std::string banner(int table_bytes) {
    return "\r\nttyxlat started with " + std::to_string(table_bytes) + " bytes in tables\r\n";
}

// A fixed program name, so that glibc's diagnostics (which name argument 0)
// do not depend on where the build tree lies.
run_options named_options(std::vector<std::string> arguments) {
    run_options options;
    options.arguments = std::move(arguments);
    options.argument0 = "ttyxlat";
    return options;
}

// The usual terminal, with output processing off so messages arrive as written.
termios raw_output_attributes() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios attributes{};
    tcgetattr(slave, &attributes);
    close(master);
    close(slave);
    attributes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return attributes;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Ends an interactive shell and the program with it.
exit_result exit_shell(pty_session& session) {
    session.send("exit\r");
    return session.wait_exit(5s);
}

// ---------------------------------------------------------------------------
// Usage errors: the exact diagnostics, the usage text once, status 1, nothing
// on standard output.

const std::string pty_spec_forms =
    "not a pseudo-terminal specification: use -, unix98, auto, /dev/ttyXY or /dev/ttyXY-ZW, or several "
    "separated by commas\n";

struct usage_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error_before_usage;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const usage_case& c, std::ostream* out) { *out << c.name; }

class UsageErrors : public ::testing::TestWithParam<usage_case> {};

TEST_P(UsageErrors, PrintDiagnosticsThenUsageAndExitOne) {
    const usage_case& c = GetParam();
    plain_result result = run_plain(named_options(c.arguments));
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, c.error_before_usage + usage_text());
    EXPECT_EQ(result.output, "");
}

const usage_case usage_cases[] = {
    {"Help", {"-h"}, ""},
    {"QuestionMark", {"-?"}, ""},
    {"UnknownKeyA", {"-A", "foo"}, "ttyxlat: Unknown key: -A\n"},
    {"UnknownKeyZ", {"-Z", "foo"}, "ttyxlat: Unknown key: -Z\n"},
    // foo is A's argument, so parsing goes on and reaches -Z.
    {"UnknownKeyTakesTheNextArgument", {"-A", "foo", "-Z", "bar"}, "ttyxlat: Unknown key: -A\nttyxlat: Unknown key: -Z\n"},
    // Even an argument that looks like an option belongs to -A.
    {"UnknownKeyTakesAnOptionLikeArgument", {"-A", "-h"}, "ttyxlat: Unknown key: -A\n"},
    {"UnknownKeyWithAttachedArgument", {"-Zfoo"}, "ttyxlat: Unknown key: -Z\n"},
    {"UnknownLetter", {"-y"}, "ttyxlat: invalid option -- 'y'\n"},
    {"UnknownLetterThenHelpGivesUsageOnce", {"-y", "-h"}, "ttyxlat: invalid option -- 'y'\n"},
    {"ShellWithoutArgument", {"-s"}, "ttyxlat: option requires an argument -- 's'\n"},
    {"MapFileWithoutArgument", {"-f"}, "ttyxlat: option requires an argument -- 'f'\n"},
    {"PtySpecWithoutArgument", {"-p"}, "ttyxlat: option requires an argument -- 'p'\n"},
    {"OutputWithoutArgument", {"-o"}, "ttyxlat: option requires an argument -- 'o'\n"},
    {"CodesetWithoutArgument", {"-u"}, "ttyxlat: option requires an argument -- 'u'\n"},
    {"UnknownKeyWithoutArgument", {"-A"}, "ttyxlat: option requires an argument -- 'A'\n"},
    {"GroupedWithHelp", {"-qxPh"}, ""},
    {"GroupedWithUnknownKey", {"-qxAfoo"}, "ttyxlat: Unknown key: -A\n"},
    {"GroupedWithUnknownLetter", {"-qxy"}, "ttyxlat: invalid option -- 'y'\n"},
    {"GroupedEndingInMissingArgument", {"-xqs"}, "ttyxlat: option requires an argument -- 's'\n"},
    // -d takes no separate argument, so -h after it is still an option.
    {"DebugThenHelp", {"-d", "-h"}, ""},
    // The usage test comes before the output device is opened.
    {"HelpBeforeBadOutputDevice", {"-o", "/nonexistent-ttyxlat-dir/out", "-h"}, ""},
    // A command and -s: one of the two would be ignored.
    {"ShellWithCommand", {"-s", "echo a", "echo", "b"}, "ttyxlat: -s cannot be used with a command after the options\n"},
    {"ShellWithCommandAfterDoubleDash", {"-q", "-s", "echo a", "--", "echo"},
     "ttyxlat: -s cannot be used with a command after the options\n"},
    {"ShellWithCommandAndHelp", {"-h", "-s", "x", "y"}, "ttyxlat: -s cannot be used with a command after the options\n"},
    // A pseudo-terminal specification that does not parse, named whole.
    {"PtySpecNoForm", {"-p", "bogus"}, "ttyxlat: -p bogus: " + pty_spec_forms},
    {"PtySpecInvalidName", {"-p", "/dev/ttyP0"}, "ttyxlat: -p /dev/ttyP0: " + pty_spec_forms},
    {"PtySpecBadSecondPart", {"-p", "/dev/ttyp0,nonsense"}, "ttyxlat: -p /dev/ttyp0,nonsense: " + pty_spec_forms},
    {"PtySpecEmpty", {"-p", ""}, "ttyxlat: -p : " + pty_spec_forms},
    // The whole specification is checked, also after a token that ends it.
    {"PtySpecBadTokenAfterUnix98", {"-p", "unix98,bogus"}, "ttyxlat: -p unix98,bogus: " + pty_spec_forms},
    {"PtySpecBadTokenAfterAuto", {"-p", "auto,/dev/ttyP0"}, "ttyxlat: -p auto,/dev/ttyP0: " + pty_spec_forms},
    // --list-codesets has no use for anything after it.
    {"ListCodesetsWithOperand", {"--list-codesets", "extra"}, "ttyxlat: --list-codesets takes nothing after it: extra\n"},
    {"ListCodesetsWithOption", {"--list-codesets", "-q"}, "ttyxlat: --list-codesets takes nothing after it: -q\n"},
    // An empty name names nothing.
    {"MapFileEmpty", {"-f", ""}, "ttyxlat: -f needs a file name, not an empty argument\n"},
    {"CodesetEmpty", {"-u", ""}, "ttyxlat: -u needs a codeset name, not an empty argument\n"},
    {"UnknownLongOption", {"--bogus"}, "ttyxlat: unrecognized option '--bogus'\n"},
    {"LongOptionWithArgument", {"--help=x"}, "ttyxlat: option '--help=x' doesn't allow an argument\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageErrors, ::testing::ValuesIn(usage_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Started by a path, ttyxlat still speaks under its own name.
TEST(UsageErrors, SpeakUnderTheProgramsOwnNameWhateverItWasStartedBy) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-y"}, std::vector<std::string>{"-s"}, std::vector<std::string>{"-A", "x"}}) {
        run_options options;
        options.arguments = arguments;
        options.argument0 = "/some/where/renamed";
        plain_result result = run_plain(options);
        EXPECT_EQ(result.exit.status, 1);
        EXPECT_EQ(result.error.rfind("ttyxlat: ", 0), 0u) << result.error;
    }
}

// ---------------------------------------------------------------------------
// --help and --version: the text on standard output, status 0.

struct information_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const information_case& c, std::ostream* out) { *out << c.name; }

class InformationOptions : public ::testing::TestWithParam<information_case> {};

TEST_P(InformationOptions, PrintToStandardOutputAndExitZero) {
    const information_case& c = GetParam();
    plain_result result = run_plain(named_options(c.arguments));
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, "");
}

const std::string version_line = std::string("ttyxlat ") + TTYXLAT_EXPECTED_VERSION + "\n";

// The usage text, written out here only: every other test takes it from
// --help. -h and usage errors print the same text (UsageErrors).
const std::string expected_usage_text =
    "Usage: ttyxlat [options] [--] [command [argument...]]\n"
    "       ttyxlat -c [-f file] [-u codeset] [-t codeset] < input\n"
    "       ttyxlat --help | --version | --list-codesets\n"
    "\n"
    "A command after the options runs in place of the shell; -- ends the options.\n"
    "\n"
    "  -s shell         run this command line with /bin/sh -c (not with a command)\n"
    "  -f file          load a map file, else the same name in the configuration\n"
    "                   directory\n"
    "  -u codeset       the shell speaks the codeset (default UTF-8)\n"
    "  -t codeset       the terminal speaks the codeset (default UTF-8)\n"
    "  -p spec          pseudo-terminal: - or unix98 (openpty, the default), auto,\n"
    "                   /dev/ttyXY or /dev/ttyXY-ZW (scan the BSD pairs)\n"
    "  -o device        send standard output and standard error to an existing\n"
    "                   device or file\n"
    "  -x               leave XON/XOFF alone (default: as stty -ixon -ixoff)\n"
    "  -q               quiet: no start and end messages; with no table, run the\n"
    "                   shell directly\n"
    "  -P               pause after setting up the terminal\n"
    "  -d[logfile]      write a debug log (default $TMPDIR/ttyxlat.log); the name\n"
    "                   is attached to -d\n"
    "  -c               translate standard input to standard output as the shell's\n"
    "                   output, with no terminal and no shell\n"
    "  -h               print this text on standard error, exit status 1\n"
    "  --help           print this text on standard output, exit status 0\n"
    "  --version        print the version\n"
    "  --list-codesets  list the codesets iconv knows and what ttyxlat does with\n"
    "                   each\n";

const information_case information_cases[] = {
    {"Help", {"--help"}, expected_usage_text},
    {"Version", {"--version"}, version_line},
    {"AfterOtherOptions", {"-q", "-u", "NO-SUCH-CODESET", "--version"}, version_line},
    {"FirstOneAnswers", {"--version", "--help"}, version_line},
    {"Abbreviated", {"--vers"}, version_line},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, InformationOptions, ::testing::ValuesIn(information_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InformationOptions, UsageErrorBeforeThemStillFails) {
    plain_result result = run_plain(named_options({"-y", "--help"}));
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, std::string("ttyxlat: invalid option -- 'y'\n") + usage_text());
}

TEST(InformationOptions, TextThatCannotBeWrittenIsAFailure) {
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "\"$0\" --version > /dev/full", TTYXLAT_PROGRAM};
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "ttyxlat: standard output: No space left on device\n");
}

// ---------------------------------------------------------------------------
// -o: reopening standard output and standard error.

TEST(OutputDevice, UnopenablePathFailsBeforeAnyTableIsBuilt) {
    temporary_directory scratch;
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {scratch.path() + "/missing-dir/out", "No such file or directory"},
        {scratch.path() + "/missing-file", "No such file or directory"},  // "r+" does not create
        {scratch.path(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The unknown codeset would fail table building; only the -o message shows.
        plain_result result = run_plain(named_options({"-o", c.path, "-u", "NO-SUCH-CODESET"}));
        ASSERT_TRUE(result.exit.exited);
        EXPECT_EQ(result.exit.status, 1);
        EXPECT_EQ(result.error, "ttyxlat: " + c.path + ": " + c.error + "\n");
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/missing-file"));
    }
}

// A regular file is written from its end: its old contents stay whole.
TEST(OutputDevice, MessagesGoAfterTheFilesOldContents) {
    temporary_directory scratch;
    const std::string old_contents(200, 'x');
    const std::string path = scratch.write_file("out", old_contents);
    plain_result result = run_plain(named_options({"-o", path, "-u", "NO-SUCH-CODESET"}));
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_file(path), old_contents + unknown_codeset_error);
}

bool wait_for_file(const std::string& path, const std::string& needle, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (contains(read_file(path), needle)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Standard output and standard error share one offset: the signal message
// written after the shell's output neither overwrites it nor the old bytes,
// and after output that left its line open it starts a line of its own.
TEST(OutputDevice, SignalMessageAfterOutputOverwritesNothing) {
    std::string old_lines;
    while (old_lines.size() < 5000) old_lines += "OLD\n";
    const struct {
        const char* name;
        std::string old_contents;
        std::string command;
        std::string shown;         // the shell's output, before the signal
        std::string before_message;  // what the message brings before its text
    } cases[] = {
        {"line ended", old_lines, "echo new-$((6*7)); exec sleep 30", "new-42\r\n", ""},
        {"line left open", "", "printf open-line-$((6*7)); exec sleep 30", "open-line-42", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_directory scratch;
        const std::string path = scratch.write_file("out", c.old_contents);
        pty_session session(named_options({"-o", path, "-s", c.command}));
        ASSERT_TRUE(wait_for_file(path, c.shown, 10s)) << read_file(path);
        kill(session.pid(), SIGTERM);
        exit_result result = session.wait_exit(10s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(path), c.old_contents + banner(2304) + c.shown + c.before_message +
                                       "ttyxlat is catching signal 15\n" + end_message);
        EXPECT_EQ(session.output(), "");
        EXPECT_EQ(session.error_output(), "");
    }
}

// A run that fails once the terminal is set up: status 1, `error` on
// standard error, nothing on standard output (nothing started, so nothing
// ended), the terminal given back as it was.
void expect_failed_session(run_options options, const std::string& error) {
    const termios initial = raw_output_attributes();
    options.attributes = initial;
    pty_session session(options);
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.error_output(), error);
    EXPECT_EQ(session.output(), "");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(initial));
}

// An output device that takes nothing: nothing can be said there, but the
// status says the run failed, with or without the banner.
TEST(OutputDevice, FullDeviceEndsWithStatusOne) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-o", "/dev/full", "-s", "echo lost"},
          std::vector<std::string>{"-q", "-o", "/dev/full", "-s", "echo lost"}}) {
        SCOPED_TRACE(arguments[0]);
        expect_failed_session(named_options(arguments), "");
    }
}

// A terminal is written as it stands, as before.
TEST(OutputDevice, TerminalGetsEverything) {
    int master = -1, slave = -1;
    termios raw = raw_output_attributes();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    const std::string name = ttyname(slave);
    pty_session session(named_options({"-o", name, "-s", "echo via-o-$((6*7))"}));
    exit_result result = session.wait_exit(10s);
    close(slave);
    // All the program wrote waits in the terminal; the program is gone.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string seen;
    read_available(master, seen);
    close(master);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(seen, banner(2304) + "via-o-42\r\n" + end_message);
    EXPECT_EQ(session.output(), "");
    EXPECT_EQ(session.error_output(), "");
}

// Started as a session leader without a controlling terminal (run_plain
// starts a new session), ttyxlat must not make the -o terminal its own. The
// shell reports its parent's terminal number (field 7 of /proc/PID/stat).
TEST(OutputDevice, TerminalDoesNotBecomeTheControllingTerminal) {
    int master = -1, slave = -1;
    termios raw = raw_output_attributes();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    const std::string name = ttyname(slave);
    plain_result result = run_plain(named_options({"-o", name, "-q", "-s", "echo st''at $(cat /proc/$PPID/stat)"}));
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string seen;
    read_available(master, seen);
    close(master);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    const std::size_t fields = seen.rfind(") ");
    ASSERT_TRUE(contains(seen, "stat ") && fields != std::string::npos) << seen;
    std::istringstream after_name(seen.substr(fields + 2));
    std::string state, parent, group, session, terminal_number;
    after_name >> state >> parent >> group >> session >> terminal_number;
    EXPECT_EQ(terminal_number, "0") << seen;
}

// Standard error stays unbuffered on the new path: the map file's message is
// written before the exec that would otherwise drop it.
TEST(OutputDevice, MessageBeforeTheQuietShellReachesTheFile) {
    temporary_directory scratch;
    const std::string path = scratch.write_file("out", "");
    run_options options = named_options({"-o", path, "-q", "-f", "ttyxlat-e2e-no-such.map", "-s", "exit 5"});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 5);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(read_file(path), missing_map_error);
}

TEST(OutputDevice, BannerShellOutputAndEndMessageGoToTheFile) {
    temporary_directory scratch;
    const std::string path = scratch.write_file("out", "");
    pty_session session(named_options({"-o", path, "-s", "echo via-o-$((6*7))"}));
    exit_result result = session.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), banner(2304) + "via-o-42\r\n" + end_message);
    EXPECT_EQ(session.output(), "");
    EXPECT_EQ(session.error_output(), "");
}

// ---------------------------------------------------------------------------
// No table: a map file that cannot be loaded.

// A map that was asked for and failed: its paths and reasons, nothing about
// the usage, which was right.
TEST(NoTable, MissingMapFileWithoutQuietSaysWhyAndNothingMore) {
    temporary_directory scratch;
    run_options options = named_options({"-f", "ttyxlat-e2e-no-such.map"});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, missing_map_error);
    EXPECT_EQ(result.output, "");
}

TEST(NoTable, MissingMapFileWithQuietRunsTheShellCommand) {
    temporary_directory scratch;
    run_options options =
        named_options({"-q", "-f", "ttyxlat-e2e-no-such.map", "-s", "echo from-shell; exit 7"});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 7);
    EXPECT_EQ(result.output, "from-shell\n");
    EXPECT_EQ(result.error, missing_map_error);
}

// With -u there is a table whatever became of the map: the session runs with
// the codeset's tables, the map's failure said.
TEST(NoTable, QuietWithACodesetRunsWithItsTablesWhenTheMapFails) {
    temporary_directory scratch;
    scratch.write_file("bad.map", "output\nA B\ndead 'a'\n");  // fails half-way, after an output line
    for (const std::string map : {"ttyxlat-e2e-no-such.map", "bad.map"}) {
        SCOPED_TRACE(map);
        // KOI8-R "при" and an A, which the failed map would have made B.
        run_options options = named_options({"-q", "-f", map, "-u", "KOI8-R", "-s", "printf '\\320\\322\\311A\\n'"});
        options.working_directory = scratch.path();
        pty_session session(options);
        exit_result result = session.wait_exit(5s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(session.output(), "\xD0\xBF\xD1\x80\xD0\xB8" "A\r\n");
        EXPECT_EQ(session.error_output(),
                  map == "bad.map" ? "ttyxlat: error in file bad.map, str. 3\n" : missing_map_error);
    }
}

TEST(NoTable, QuietShellRunsOnTheUsersTerminalWithoutPseudoTerminal) {
    temporary_directory scratch;
    run_options options = named_options({"-q", "-f", "ttyxlat-e2e-no-such.map", "-s", "tty; exit 7"});
    options.working_directory = scratch.path();
    const termios initial = raw_output_attributes();
    options.attributes = initial;
    std::string terminal_name;
    options.before_start = [&](const std::string& name) { terminal_name = name; };
    pty_session session(options);
    exit_result result = session.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(session.output(), terminal_name + "\n");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(initial));
}

// ---------------------------------------------------------------------------
// Where option parsing stops, and the banner's byte count.

struct banner_case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<int> banner_bytes;  // none: quiet, no banner and no end message
    const char* log_name = nullptr;   // the debug log the run writes in the scratch directory
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const banner_case& c, std::ostream* out) { *out << c.name; }

class RelayStart : public ::testing::TestWithParam<banner_case> {};

TEST_P(RelayStart, ShowsTheBannerUnlessQuiet) {
    const banner_case& c = GetParam();
    temporary_directory scratch;
    run_options options = named_options(c.arguments);
    options.working_directory = scratch.path();
    // -d writes its log: here, never in the system's temporary directory.
    options.environment = {{"TMPDIR", scratch.path()}};
    pty_session session(options);
    if (c.banner_bytes) {
        ASSERT_TRUE(session.wait_for(banner(*c.banner_bytes), 5s)) << session.output();
    }
    session.send("echo ready-$((3*3))\r");
    ASSERT_TRUE(session.wait_for("ready-9", 5s)) << session.output();
    exit_result result = exit_shell(session);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "");
    EXPECT_EQ(contains(session.output(), "ttyxlat started"), c.banner_bytes.has_value());
    EXPECT_EQ(contains(session.output(), "ttyxlat ended."), c.banner_bytes.has_value());
    for (const char* name : {"ttyxlat.log", "x.log"}) {
        const bool expected = c.log_name && std::string(name) == c.log_name;
        EXPECT_EQ(std::filesystem::exists(scratch.path() + "/" + name), expected) << name;
    }
}

const banner_case banner_cases[] = {
    {"NoMapFileNoCodeset", {}, 2304},
    {"Iso88591Codeset", {"-u", "ISO-8859-1"}, 11136},
    // Single-byte codesets keep their counts: 640 for the strings, 4096 per
    // child table of the trie, 256 for the trivial table.
    {"Koi8rCodeset", {"-u", "KOI8-R"}, 2048 + 640 + 11 * 4096 + 256},
    {"Cp1252Codeset", {"-u", "CP1252"}, 2048 + 640 + 9 * 4096 + 256},
    {"Quiet", {"-q"}, std::nullopt},
    // -d takes its log path only attached; either way parsing goes on.
    {"DebugPathAttachedKeepsParsing", {"-dx.log", "-q"}, std::nullopt, "x.log"},
    {"DebugWithoutPathKeepsParsing", {"-d", "-q"}, std::nullopt, "ttyxlat.log"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, RelayStart, ::testing::ValuesIn(banner_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Operands after the options: the command, run without a second round of
// shell parsing.

struct operand_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;  // what the command prints, through the relay
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const operand_case& c, std::ostream* out) { *out << c.name; }

class Operands : public ::testing::TestWithParam<operand_case> {};

TEST_P(Operands, RunAsTheCommand) {
    const operand_case& c = GetParam();
    temporary_directory scratch;
    // A program whose name begins with '-', found through PATH.
    scratch.write_file("-dash-named", "#!/bin/sh\necho dash-named \"$@\"\n");
    std::filesystem::permissions(scratch.path() + "/-dash-named", std::filesystem::perms::owner_all);
    run_options options = named_options(c.arguments);
    options.working_directory = scratch.path();
    options.environment.push_back({"PATH", scratch.path() + ":/usr/bin:/bin"});
    pty_session session(options);
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.output(), c.output);
    EXPECT_EQ(session.error_output(), "");
}

const operand_case operand_cases[] = {
    // Quoting survives: each operand is one argument, nothing is expanded.
    {"SpacesAndQuotes", {"-q", "--", "printf", "%s|\\n", "a b", "it's", "\"q\"", "$HOME", "*", "x;y"},
     "a b|\r\nit's|\r\n\"q\"|\r\n$HOME|\r\n*|\r\nx;y|\r\n"},
    {"WithoutDoubleDash", {"-q", "printf", "%s\\n", "a  b"}, "a  b\r\n"},
    // After "--" an operand that begins with '-' is no option.
    {"DoubleDashBeforeDashOperand", {"-q", "--", "-dash-named", "x y"}, "dash-named x y\r\n"},
    // Options end at the first operand; what follows belongs to the command.
    {"OptionsAfterTheCommandAreItsArguments", {"-q", "printf", "%s,", "-q", "-h", "--"}, "-q,-h,--,"},
    // The command runs under translation like the shell: Latin-1 é is shown as UTF-8.
    {"UnderTranslation", {"-q", "-u", "ISO-8859-1", "printf", "caf\\351\\n"}, "caf\xC3\xA9\r\n"},
    // The end message comes after the terminal's own modes are back, which turn "\n" into "\r\n".
    {"WithBannerAndEndMessage", {"echo", "hello"}, banner(2304) + "hello\r\n" + "\r\r\nttyxlat ended.\r\r\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Operands, ::testing::ValuesIn(operand_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With -q and no table, the operands run the same way, without a pseudo-terminal.
TEST(Operands, QuietWithoutTableRunsThemDirectly) {
    temporary_directory scratch;
    run_options options =
        named_options({"-q", "-f", "ttyxlat-e2e-no-such.map", "--", "printf", "%s|\\n", "a b", "$HOME"});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.output, "a b|\n$HOME|\n");
    EXPECT_EQ(result.error, missing_map_error);
}

TEST(Operands, QuietWithoutTablePassesTheCommandsStatus) {
    temporary_directory scratch;
    run_options options = named_options({"-q", "-f", "ttyxlat-e2e-no-such.map", "sh", "-c", "exit 6"});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 6);
}

// The shell's exit status is ttyxlat's (the relay passes it on).
TEST(Operands, CommandsStatusIsTheExitStatus) {
    pty_session session(named_options({"-q", "--", "sh", "-c", "echo ran; exit 3"}));
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(session.output(), "ran\r\n");
}

// A command that is not found: the shell says so on the pseudo-terminal.
TEST(Operands, MissingCommandIsReportedByTheShell) {
    pty_session session(named_options({"-q", "ttyxlat-e2e-no-such-command", "arg"}));
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_TRUE(contains(session.output(), "ttyxlat-e2e-no-such-command: not found")) << session.output();
    EXPECT_EQ(session.error_output(), "");
}

// An interactive program given as operands reads what is typed.
TEST(Operands, InteractiveCommandReadsTypedLines) {
    pty_session session(named_options({"-q", "--", "sh", "-c", "read line; echo \"got:$line\""}));
    session.send("typed words\r");
    ASSERT_TRUE(session.wait_for("got:typed words", 10s)) << session.output();
    exit_result result = session.wait_exit(10s);
    ASSERT_TRUE(result.exited);
}

// ---------------------------------------------------------------------------
// -u with a codeset iconv does not know.

TEST(Codeset, UnknownCodesetFailsAndLeavesTheTerminalAlone) {
    run_options options = named_options({"-u", "NO-SUCH-CODESET"});
    const termios initial = raw_output_attributes();
    options.attributes = initial;
    pty_session session(options);
    exit_result result = session.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.error_output(), unknown_codeset_error);
    EXPECT_EQ(session.output(), "");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(initial));
}

// Codesets that cannot be used, for the shell (-u) or the terminal (-t):
// one line that names the codeset and says why (a refusal's reason as
// --list-codesets gives it), nothing more; status 1, the terminal untouched.
struct refused_case {
    const char* name;
    const char* option;
    const char* codeset;
    const char* reason;  // null: no refusal; `error` is the whole message
    const char* error = nullptr;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const refused_case& c, std::ostream* out) { *out << c.name; }

class RefusedCodeset : public ::testing::TestWithParam<refused_case> {};

TEST_P(RefusedCodeset, FailsBeforeTheTerminalIsTouched) {
    const refused_case& c = GetParam();
    if (c.reason && !iconv_knows(c.codeset)) GTEST_SKIP() << "iconv on this machine does not know " << c.codeset;
    run_options options = named_options({c.option, c.codeset});
    const termios initial = raw_output_attributes();
    options.attributes = initial;
    pty_session session(options);
    exit_result result = session.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string expected =
        c.reason ? std::string("ttyxlat: Codeset ") + c.codeset + " refused: " + c.reason + "\n" : c.error;
    EXPECT_EQ(session.error_output(), expected);
    EXPECT_EQ(session.output(), "");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(initial));
}

constexpr const char* shift_state_reason =
    "keeps a shift state or is not byte-oriented (byte 0x00 alone is an incomplete character): its text cannot "
    "share a stream with terminal control sequences";

INSTANTIATE_TEST_SUITE_P(
    Codeset, RefusedCodeset,
    ::testing::Values(
        refused_case{"Utf7", "-u", "UTF-7",
                     "keeps a shift state or is not byte-oriented (byte 0x2b alone is an incomplete character): "
                     "its text cannot share a stream with terminal control sequences"},
        refused_case{"Utf16", "-u", "UTF-16", shift_state_reason},
        refused_case{"Ebcdic", "-u", "IBM037", "its control bytes are not ASCII's"},
        refused_case{"EbcdicDoubleByte", "-u", "IBM930", "shifts with SO/SI"},
        refused_case{"NationalSet", "-u", "ISO646-DE",
                     "its printable bytes are not ASCII's (0x40), and terminal sequences are made of them"},
        refused_case{"TerminalStateful", "-t", "ISO-2022-JP",
                     "a terminal's codeset (-t) cannot keep a shift state in ESC sequences"},
        refused_case{"TerminalUtf16", "-t", "UTF-16", shift_state_reason},
        refused_case{"TerminalEbcdic", "-t", "IBM037", "its control bytes are not ASCII's"},
        refused_case{"TerminalUnknown", "-t", "NO-SUCH-CODESET", nullptr,
                     "ttyxlat: Unknown codeset NO-SUCH-CODESET: `ttyxlat --list-codesets` or `iconv -l` lists the "
                     "known ones\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the user is told when a file or a codeset is wrong: each case's
// arguments, the exact standard error and the status. "SCRATCH" stands for
// a directory holding a directory "maps" and the map "novalue.map".

struct message_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    int status;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const message_case& c, std::ostream* out) { *out << c.name; }

std::string with_scratch(std::string text, const std::string& scratch) {
    for (std::size_t at; (at = text.find("SCRATCH")) != std::string::npos;) text.replace(at, 7, scratch);
    return text;
}

class Messages : public ::testing::TestWithParam<message_case> {};

TEST_P(Messages, SayWhatHappened) {
    const message_case& c = GetParam();
    temporary_directory scratch;
    std::filesystem::create_directory(scratch.path() + "/maps");
    scratch.write_file("novalue.map", "input\nx\na b\n");
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(with_scratch(argument, scratch.path()));
    run_options options = named_options(arguments);
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, c.status);
    std::string expected = with_scratch(c.error, scratch.path());
    if (std::size_t at = expected.find("USAGE"); at != std::string::npos) expected.replace(at, 5, usage_text());
    EXPECT_EQ(result.error, expected);
}

const message_case message_cases[] = {
    // An absolute name is looked at where it says, never under the
    // configuration directory, and its own error is told.
    {"MapIsADirectory", {"-f", "SCRATCH/maps"}, "ttyxlat: SCRATCH/maps: Is a directory\n", 1},
    {"AbsoluteMapMissing", {"-f", "SCRATCH/none.map"}, "ttyxlat: SCRATCH/none.map: No such file or directory\n", 1},
    // A relative name is looked for in both places; both are named.
    {"RelativeMapMissing", {"-f", "ttyxlat-e2e-no-such.map"}, missing_map_error, 1},
    {"RelativeMapIsADirectory", {"-f", "maps"},
     "ttyxlat: maps: Is a directory\nttyxlat: " + config_dir + "/maps: No such file or directory\n", 1},
    // A name is the whole argument, spaces and all.
    {"MapNameWithASpace", {"-f", "my maps/x.map"},
     "ttyxlat: my maps/x.map: No such file or directory\nttyxlat: " + config_dir +
         "/my maps/x.map: No such file or directory\n",
     1},
    {"UnknownCodeset", {"-u", "NO-SUCH-CODESET"}, unknown_codeset_error, 1},
    // An input line without a value says so; the relay runs all the same.
    {"InputLineWithoutValue", {"-q", "-f", "novalue.map", "true"},
     "ttyxlat: novalue.map:2: Warning: value missing in 'input' section\n", 0},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Messages, ::testing::ValuesIn(message_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Map files that load with errors or warnings.

struct map_error_case {
    const char* name;
    std::string map_name_argument;  // "" : the absolute path
    std::string name_in_message;    // "" : the absolute path
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const map_error_case& c, std::ostream* out) { *out << c.name; }

class MapFileErrors : public ::testing::TestWithParam<map_error_case> {};

TEST_P(MapFileErrors, DeadLineOutsideInputEndsWithTheLineNamed) {
    const map_error_case& c = GetParam();
    temporary_directory scratch;
    const std::string path = scratch.write_file("bad.map",
                                                "# comment\n"
                                                "\n"
                                                "output\n"
                                                "A B\n"
                                                "dead 'a'\n"
                                                "input\n");
    run_options options = named_options({"-f", c.map_name_argument.empty() ? path : c.map_name_argument});
    options.working_directory = scratch.path();
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    const std::string name = c.name_in_message.empty() ? path : c.name_in_message;
    EXPECT_EQ(result.error, "ttyxlat: error in file " + name + ", str. 5\n");
    EXPECT_EQ(result.output, "");
}

const map_error_case map_error_cases[] = {
    {"RelativeName", "bad.map", "bad.map"},
    {"AbsoluteName", "", ""},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, MapFileErrors, ::testing::ValuesIn(map_error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapFileWarnings, MultibyteInputLineWarnsAndTheRelayStarts) {
    temporary_directory scratch;
    scratch.write_file("multi.map", "# keys\ninput\nQ R S\n");
    run_options options = named_options({"-f", "multi.map"});
    options.working_directory = scratch.path();
    pty_session session(options);
    // A map file replaces the trivial table: only the initial 2048 bytes.
    ASSERT_TRUE(session.wait_for(banner(2048), 5s)) << session.output();
    EXPECT_EQ(session.error_output(),
              "ttyxlat: multi.map:3: Warning: multibyte sequences in 'input' section are not supported\n");
    // The first value is used: a typed Q reaches the shell as R.
    session.send("echo aQ\r");
    ASSERT_TRUE(session.wait_for("aR", 5s)) << session.output();
    exit_result result = exit_shell(session);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

// ---------------------------------------------------------------------------
// -p auto: Linux has no BSD pseudo-terminal pairs, so the scan finds none.

struct no_free_pty_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const no_free_pty_case& c, std::ostream* out) { *out << c.name; }

class NoFreePtys : public ::testing::TestWithParam<no_free_pty_case> {};

TEST_P(NoFreePtys, RestoresTheTerminalAndExitsOne) {
    const no_free_pty_case& c = GetParam();
    run_options options;
    options.arguments = c.arguments;
    // The program's own name in the message, however it was started.
    options.argument0 = "renamed-ttyxlat";
    expect_failed_session(options, c.error);
}

// Linux has no BSD pairs at all, and the message says so.
const std::string no_bsd_pairs =
    "ttyxlat: ERROR: No free ptys: no BSD pseudo-terminal (/dev/ptyXY) exists here (-p unix98 uses openpty)\n";

const no_free_pty_case no_free_pty_cases[] = {
    {"WithoutEndMessage", {"-p", "auto"}, no_bsd_pairs},
    {"Quiet", {"-q", "-p", "auto"}, no_bsd_pairs},
    // Each -p acts at once: a later "auto" wins over an earlier "-".
    {"LaterSpecificationWins", {"-p", "-", "-p", "auto"}, no_bsd_pairs},
    // A named pair that does not exist also leaves nothing to open.
    {"NamedPairMissing", {"-p", "/dev/ttyp0"},
     "ttyxlat: ERROR: No free ptys: /dev/ptyp0 does not exist (-p unix98 uses openpty)\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, NoFreePtys, ::testing::ValuesIn(no_free_pty_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// openpty failing (no descriptor left for the pair): the reason after one
// ": ", status 1, nothing started so nothing ended, the terminal given back.
TEST(NoFreePtys, OpenptyFailureSaysWhy) {
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -n 4; exec \"$0\"", TTYXLAT_PROGRAM};
    expect_failed_session(options, "ttyxlat: openpty failed: Too many open files\n");
}

// Standard error on the user's terminal, raw at the time: the line ends in
// CR LF, so that what follows starts at the left margin.
TEST(NoFreePtys, MessageOnTheRawTerminalEndsItsLineWithCrLf) {
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec \"$0\" -p auto 2>&1", TTYXLAT_PROGRAM};
    pty_session session(options);
    exit_result result = session.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.output(), no_bsd_pairs.substr(0, no_bsd_pairs.size() - 1) + "\r\n");
}

}  // namespace
}  // namespace ttyxlat::testing
