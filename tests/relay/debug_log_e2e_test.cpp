// The debug log (-d) of a real run: what it holds, where it goes, which files
// it refuses, and that typed bytes stay out of it while the shell's side does
// not echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto shell_timeout = 10s;

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The log read back: for each kind of block ("typed", "to shell", "from
// shell", "to terminal"), the bytes of all its blocks joined in order (a
// block may come in several reads), and the counts of the blocks whose bytes
// were not shown.
struct parsed_log {
    std::map<std::string, std::string> bytes;
    std::map<std::string, std::size_t> hidden_counts;
    bool consistent = true;  // every shown block holds as many bytes as its heading says
};

parsed_log parse_log(const std::string& text) {
    parsed_log log;
    std::istringstream lines(text);
    std::string kind;
    std::size_t expected = 0, seen = 0;
    auto close_block = [&] {
        if (!kind.empty() && seen != expected) log.consistent = false;
        kind.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) == 0 && !kind.empty()) {
            std::istringstream hex(line.substr(2, 16 * 3 - 1));
            for (std::string pair; hex >> pair; ++seen)
                log.bytes[kind].push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
            continue;
        }
        close_block();
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string label = line.substr(0, colon);
        if (label != "typed" && label != "to shell" && label != "from shell" && label != "to terminal") continue;
        std::size_t count = std::stoul(line.substr(colon + 2));
        if (contains(line, "(not shown")) {
            log.hidden_counts[label] += count;
            continue;
        }
        kind = label;
        expected = count;
        seen = 0;
    }
    close_block();
    return log;
}

run_options logging_run(const temporary_directory& scratch, std::vector<std::string> arguments) {
    run_options options;
    options.arguments = std::move(arguments);
    options.environment = {{"TMPDIR", scratch.path()}};
    options.working_directory = scratch.path();
    return options;
}

TEST(DebugLog, HoldsEachBlockBeforeAndAfterTranslation) {
    temporary_directory scratch;
    pty_session session(logging_run(scratch, {"-d", "-u", "ISO-8859-1"}));
    ASSERT_TRUE(session.wait_for("bytes in tables\r\n", shell_timeout));
    // é typed as UTF-8 reaches the shell as one byte, and its echo comes
    // back as UTF-8.
    session.send("echo caf\xC3\xA9-$((1+1))\r");
    ASSERT_TRUE(session.wait_for("caf\xC3\xA9-2\r\n", shell_timeout)) << session.output();
    session.send("exit\r");
    ASSERT_TRUE(session.wait_exit(shell_timeout).exited);

    const std::string path = scratch.path() + "/ttyxlat.log";
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0) << "no log at " << path;
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("ttyxlat ", 0), 0u) << text;
    EXPECT_TRUE(contains(text, "ttyxlat ended: exit status 0\n")) << text;

    parsed_log log = parse_log(text);
    EXPECT_TRUE(log.consistent) << text;
    EXPECT_TRUE(contains(log.bytes["typed"], "echo caf\xC3\xA9-$((1+1))\r")) << text;
    EXPECT_TRUE(contains(log.bytes["to shell"], "echo caf\xE9-$((1+1))\r")) << text;
    EXPECT_TRUE(contains(log.bytes["from shell"], "caf\xE9-2\r\n")) << text;
    EXPECT_TRUE(contains(log.bytes["to terminal"], "caf\xC3\xA9-2\r\n")) << text;
    // Printable ASCII beside the hex.
    EXPECT_TRUE(contains(text, "  echo caf..-$((1")) << text;
    EXPECT_EQ(session.error_output(), "");
}

TEST(DebugLog, TypedBytesStayOutWhileTheShellDoesNotEcho) {
    temporary_directory scratch;
    const std::string path = scratch.path() + "/typed.log";
    pty_session session(logging_run(scratch, {"-d" + path}));
    ASSERT_TRUE(session.wait_for("bytes in tables\r\n", shell_timeout));
    std::size_t from = session.output().size();
    session.send("stty -echo; echo pass''word:; read -r pw; stty echo; echo got-${#pw}\r");
    ASSERT_TRUE(session.wait_for("password:", shell_timeout, from));
    session.send("hunter2secret\r");
    ASSERT_TRUE(session.wait_for("got-13", shell_timeout, from)) << session.output();
    from = session.output().size();
    session.send("echo vis''ible\r");
    ASSERT_TRUE(session.wait_for("visible\r\n", shell_timeout, from));
    session.send("exit\r");
    ASSERT_TRUE(session.wait_exit(shell_timeout).exited);

    const std::string text = read_file(path);
    EXPECT_FALSE(contains(text, "hunter")) << text;
    EXPECT_FALSE(contains(text, "68 75 6e 74")) << text;  // "hunt" in hex
    parsed_log log = parse_log(text);
    EXPECT_TRUE(log.consistent) << text;
    EXPECT_FALSE(contains(log.bytes["typed"], "hunter")) << text;
    EXPECT_EQ(log.hidden_counts["typed"], 14u) << text;
    EXPECT_EQ(log.hidden_counts["to shell"], 14u) << text;
    // With echo back on, typing shows again.
    EXPECT_TRUE(contains(log.bytes["typed"], "echo vis''ible\r")) << text;
    EXPECT_EQ(session.error_output(), "");
}

TEST(DebugLog, AppendsToAnExistingLogAndStaysOutOfTheShell) {
    temporary_directory scratch;
    const std::string path = scratch.write_file("ttyxlat.log", "earlier run\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);  // a log only its owner can read
    // A trailing slash in TMPDIR still gives one slash before the name.
    run_options options = logging_run(scratch, {"-d", "-q", "-s", "ls -l /proc/$$/fd; echo list''ed"});
    options.environment = {{"TMPDIR", scratch.path() + "/"}};
    plain_result result = run_plain(options, shell_timeout);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_TRUE(contains(result.output, "listed")) << result.output;
    EXPECT_FALSE(contains(result.output, "ttyxlat.log")) << "the shell inherited the log:\n" << result.output;
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("earlier run\nttyxlat ", 0), 0u) << text;
    EXPECT_EQ(result.error, "");
}

TEST(DebugLog, NothingIsWrittenWithoutDebug) {
    temporary_directory scratch;
    plain_result result = run_plain(logging_run(scratch, {"-q", "-s", "echo hi"}), shell_timeout);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// Anything but a regular file of the user's, with one name and no permission
// for others, is refused with one message; the session runs without a log
// and nothing is written through the path.
TEST(DebugLog, RefusesWhatIsNoPrivateRegularFileOfTheUser) {
    temporary_directory scratch;
    const std::string target = scratch.write_file("target", "untouched\n");
    ASSERT_EQ(symlink(target.c_str(), (scratch.path() + "/link").c_str()), 0);
    ASSERT_EQ(symlink((scratch.path() + "/absent").c_str(), (scratch.path() + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((scratch.path() + "/fifo").c_str(), 0600), 0);
    const std::string foreign = scratch.write_file("foreign", "someone else's\n");
    // Another name for a file of the user's: appending to it would write
    // into that file.
    const std::string victim = scratch.write_file("victim.txt", "untouched\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(link(victim.c_str(), (scratch.path() + "/linked.log").c_str()), 0);
    // Logs that others could read or write.
    const std::vector<std::pair<std::string, mode_t>> shared = {
        {"readable.log", 0644}, {"group.log", 0640}, {"writable.log", 0602}};
    for (const auto& [name, mode] : shared) ASSERT_EQ(chmod(scratch.write_file(name, "").c_str(), mode), 0);
    const bool can_give_away = geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0;

    struct refused_case {
        std::string path;
        std::string reason;
    };
    std::vector<refused_case> cases = {
        {scratch.path() + "/link", "a symbolic link"},
        {scratch.path() + "/dangling", "a symbolic link"},
        {scratch.path() + "/fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {scratch.path(), "Is a directory"},
        {scratch.path() + "/missing-dir/log", "No such file or directory"},
        {scratch.path() + "/linked.log", "more than one link"},
        {victim, "more than one link"},
        {scratch.path() + "/readable.log", "open to other users"},
        {scratch.path() + "/group.log", "open to other users"},
        {scratch.path() + "/writable.log", "open to other users"},
    };
    if (can_give_away) cases.push_back({foreign, "owned by another user"});

    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.path);
        plain_result result =
            run_plain(logging_run(scratch, {"-d" + c.path, "-q", "-s", "echo ran-$((1+1))"}), shell_timeout);
        ASSERT_TRUE(result.exit.exited);
        EXPECT_EQ(result.exit.status, 0);
        EXPECT_TRUE(contains(result.output, "ran-2")) << result.output;
        EXPECT_EQ(result.error, "ttyxlat: no debug log: " + c.path + ": " + c.reason + "\n");
    }
    EXPECT_EQ(read_file(target), "untouched\n");
    EXPECT_EQ(read_file(victim), "untouched\n");
    for (const auto& [name, mode] : shared) EXPECT_EQ(read_file(scratch.path() + "/" + name), "") << name;
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/absent"));
    EXPECT_EQ(read_file(foreign), "someone else's\n");
    if (!can_give_away) GTEST_SKIP() << "a file of another owner needs root to make";
}

}  // namespace
}  // namespace ttyxlat::testing
