/*
 * Checks how pseudo-terminal specifications are parsed into a choice, how candidate indices map to
 * device names and back, and how marked candidates are scanned for a pair that opens. The parser
 * tests are tables run through a copying helper, and the flags left in the choice are read back as
 * a sorted list of indices. The scan tests replace device opening with a recording fake and
 * redirect descriptor 2, so both the order of attempts and the exact error text can be compared
 * without real pseudo-terminals. Only the last test opens a file through the real opener.
 */
#include "pty/pty_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ttyxlat {
namespace {

// Walks the flags from 0 upwards, so the result is ascending whatever order the specification
// named them in. Expected lists must be written in ascending order too.
std::vector<int> marked_indices(const pty_choice& choice) {
    std::vector<int> marked;
    for (int index = 0; index < pty_candidate_count; ++index) {
        if (choice.pty_candidates[index]) marked.push_back(index);
    }
    return marked;
}

// Both ends of each range are included: {240, 255} gives 16 indices. Ranges are joined in the
// order given, without sorting or merging.
std::vector<int> indices(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> result;
    for (auto [first, last] : ranges) {
        for (int index = first; index <= last; ++index) result.push_back(index);
    }
    return result;
}

// The parser writes terminators into its input, so it gets a private, writable, null-terminated
// copy instead of the string literal from the table.
int parse(pty_choice& choice, std::string spec) {
    std::vector<char> text(spec.begin(), spec.end());
    text.push_back('\0');
    return parse_pty_spec(choice, text.data());
}

// An index is the letter's place from a, times 16, plus the hex digit: p is 15 places after a, so
// p0 is 15 * 16 + 0 = 240. With 26 letters the last index is 25 * 16 + 15 = 415.
constexpr int p0 = 240;  // /dev/ttyp0
constexpr int q0 = 256;  // /dev/ttyq0

// One specification parsed into a fresh choice. A result of 0 means accepted and 1 rejected; the
// flags are compared in both cases, because a rejected specification may already have changed the
// choice.
struct spec_case {
    const char* spec;
    bool use_openpty;
    std::vector<int> marked;
    int result;
};

// The words match by prefix, so "automatic" passes while "aut" does not. After "-", "unix98" or
// "auto", later tokens are checked but no longer applied: "unix98,/dev/ttyp0" marks nothing, yet
// "unix98,bogus" fails. A range may cross letters, as p8-q3 covers 248 to 259, but must not run
// backwards, and a rejected range marks nothing.
const spec_case spec_cases[] = {
    {"-", 1, {}, 0},
    {"-anything", 1, {}, 0},
    {"/dev/ttyp0,-,/dev/ttyq0", 1, {p0}, 0},
    {"/dev/ttyp0,unix98", 1, {p0}, 0},
    {"unix98,/dev/ttyp0", 1, {}, 0},
    {"unix98x", 1, {}, 0},
    {"unix9", 0, {}, 1},
    {"auto", 0, indices({{0, 415}}), 0},
    {"automatic", 0, indices({{0, 415}}), 0},
    {"auto,-", 0, indices({{0, 415}}), 0},
    // What follows the end of reading is still checked.
    {"unix98,bogus", 1, {}, 1},
    {"auto,/dev/ttyP0", 0, indices({{0, 415}}), 1},
    {"-,x", 1, {}, 1},
    {"aut", 0, {}, 1},
    {"bogus", 0, {}, 1},
    {"/dev/ttyp0", 0, {p0}, 0},
    {"/dev/ttya0,/dev/ttyzf", 0, {0, 415}, 0},
    {"/dev/ttyp0-pf", 0, indices({{p0, p0 + 15}}), 0},
    {"/dev/ttyp0-ttypf", 0, indices({{p0, p0 + 15}}), 0},
    {"/dev/ttyp0-/dev/ttypf", 0, indices({{p0, p0 + 15}}), 0},
    {"/dev/ttyp8-q3", 0, indices({{p0 + 8, q0 + 3}}), 0},
    {"/dev/ttyp5-p5", 0, {p0 + 5}, 0},
    {"/dev/ttya0-zf", 0, indices({{0, 415}}), 0},
    {"/dev/ttyp0-f", 0, {}, 1},
    {"/dev/ttyp0-", 0, {}, 1},
    {"/dev/ttypf-p0", 0, {}, 1},
    {"/dev/ttyp1-p0", 0, {}, 1},
    {"/dev/ttyP0-pf", 0, {}, 1},
    {"/dev/ttyp0-pA", 0, {}, 1},
    {"/dev/ttyP0", 0, {}, 1},
    {"/dev/ttypA", 0, {}, 1},
    {"/dev/ttyp_", 0, {}, 1},
    // An invalid name stops the reading but keeps what came before it.
    {"/dev/ttyq0,/dev/ttyP0,/dev/ttyr0", 0, {q0}, 1},
    {"/dev/ttyq0,/dev/ttyP0,-", 0, {q0}, 1},
    // Names of another length, master names and words that are no form are
    // not specifications; neither is an empty one.
    {"/dev/ttyp", 0, {}, 1},
    {"/dev/ttyp01", 0, {}, 1},
    {"/dev/ptyp0", 0, {}, 1},
    {"/dev/ttyp0x-pf", 0, {}, 1},
    {"/dev/ttyp0,bogus", 0, {p0}, 1},
    {"", 1, {}, 1},
    // Empty places in a list are passed over.
    {",", 1, {}, 0},
    {"/dev/ttyp0,,/dev/ttyq1", 0, {p0, q0 + 1}, 0},
    {"/dev/ttyp0,", 0, {p0}, 0},
};

TEST(parse_pty_spec, sets_choice_flags_and_result) {
    for (const spec_case& c : spec_cases) {
        SCOPED_TRACE(c.spec);
        pty_choice choice;
        EXPECT_EQ(parse(choice, c.spec), c.result);
        EXPECT_EQ(choice.use_openpty, c.use_openpty);
        EXPECT_EQ(marked_indices(choice), c.marked);
    }
}

// Several specifications applied in turn to one choice; the expected state is the one after the
// last.
struct sequence_case {
    std::vector<const char*> specs;
    bool use_openpty;
    std::vector<int> marked;
};

// Later specifications work on the same choice: flags are never cleared and
// the last token read decides between openpty and the scan.
const sequence_case sequence_cases[] = {
    {{"auto", "/dev/ttyq0"}, 0, indices({{0, 415}})},
    {{"unix98", "/dev/ttyp0"}, 0, {p0}},
    {{"/dev/ttyp0", "unix98"}, 1, {p0}},
    {{"auto", "-"}, 1, indices({{0, 415}})},
    {{"/dev/ttyq0", "/dev/ttyP0"}, 0, {q0}},
    {{"/dev/ttyq0", "/dev/ttyp0-p1"}, 0, {p0, p0 + 1, q0}},
};

TEST(parse_pty_spec, later_specifications_add_to_earlier_ones) {
    for (const sequence_case& c : sequence_cases) {
        // The trace reads the first two entries, so each case needs at least two specifications.
        SCOPED_TRACE(std::string(c.specs[0]) + " then " + c.specs[1]);
        pty_choice choice;
        // The result is not checked here, since one sequence contains a rejected name on purpose:
        // it must leave the q0 flag from the earlier call in place.
        for (const char* spec : c.specs) parse(choice, spec);
        EXPECT_EQ(choice.use_openpty, c.use_openpty);
        EXPECT_EQ(marked_indices(choice), c.marked);
    }
}

TEST(parse_pty_spec, cuts_each_token_read_at_its_comma) {
    struct cut_case {
        std::string spec;
        std::string after;
    };
    // The expected texts hold embedded terminators, so each is built with an explicit length;
    // without it the string would end at the first one. The third case shows that cutting stops at
    // the invalid name: the comma after /dev/ttyq0 survives. In the last case both adjacent commas
    // are cut.
    const cut_case cases[] = {
        {"/dev/ttyp0,/dev/ttyq0,-,auto,x", std::string("/dev/ttyp0\0/dev/ttyq0\0-\0auto\0x", 30)},
        {"auto,/dev/ttyp0", std::string("auto\0/dev/ttyp0", 15)},
        {"/dev/ttyP0,/dev/ttyq0,x", std::string("/dev/ttyP0\0/dev/ttyq0,x", 23)},
        {"/dev/ttyp0,,b", std::string("/dev/ttyp0\0\0b", 13)},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::vector<char> text(c.spec.begin(), c.spec.end());
        text.push_back('\0');
        pty_choice choice;
        parse_pty_spec(choice, text.data());
        // Compares the whole original length, not just up to the first terminator. The final
        // terminator added above is left out.
        EXPECT_EQ(std::string(text.data(), c.spec.size()), c.after);
    }
}

TEST(candidate_index, maps_last_two_characters) {
    // Only the last two characters count, so a master name or a bare "p0" works as well as a slave
    // name. The rejected inputs include the characters just outside the accepted ranges: backquote
    // and brace around a to z, slash and colon around 0 to 9, and g after f. "\xA0" covers a byte
    // that is negative where char is signed.
    const std::pair<const char*, int> cases[] = {
        {"", -1},           {"a", -1},          {"a0", 0},          {"af", 15},
        {"b0", 16},         {"p0", 240},        {"q0", 256},        {"zf", 415},
        {"/dev/ttyaf", 15}, {"/dev/ptyq3", 259}, {"xxp0", 240},     {"A0", -1},
        {"aA", -1},         {"ag", -1},         {"`0", -1},         {"{0", -1},
        {"a/", -1},         {"a:", -1},         {"/dev/tty0a", -1}, {"a\xA0", -1},
    };
    for (auto [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(candidate_index(name), expected);
    }
}

TEST(slave_name, names_every_index_and_nothing_outside) {
    EXPECT_EQ(slave_name(-1), nullptr);
    EXPECT_EQ(slave_name(416), nullptr);
    EXPECT_STREQ(slave_name(0), "/dev/ttya0");
    EXPECT_STREQ(slave_name(15), "/dev/ttyaf");
    EXPECT_STREQ(slave_name(16), "/dev/ttyb0");
    EXPECT_STREQ(slave_name(240), "/dev/ttyp0");
    EXPECT_STREQ(slave_name(415), "/dev/ttyzf");
    // Round trip over the full range. The index is taken from the name before the next call
    // overwrites the buffer.
    for (int index = 0; index < pty_candidate_count; ++index) {
        const char* name = slave_name(index);
        ASSERT_EQ(std::strlen(name), 10u);
        EXPECT_EQ(candidate_index(name), index);
    }
}

// Callers that need two names at once must copy the first: after the second call both pointers
// show /dev/ttya1.
TEST(slave_name, reuses_its_buffer) {
    const char* first = slave_name(0);
    const char* second = slave_name(1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "/dev/ttya1");
}

TEST(master_name, takes_last_two_characters_of_the_slave) {
    EXPECT_STREQ(master_name("/dev/ttyp0"), "/dev/ptyp0");
    EXPECT_STREQ(master_name("zf"), "/dev/ptyzf");
    // The same reuse holds for master names. A name too short to have two characters gives a null
    // pointer.
    const char* first = master_name("/dev/ttya0");
    EXPECT_EQ(master_name("/dev/ttyb1"), first);
    EXPECT_STREQ(first, "/dev/ptyb1");
    EXPECT_EQ(master_name("x"), nullptr);
}

// Sends descriptor 2 to a temporary file for the life of the object.
class stderr_capture {
public:
    stderr_capture() : file_(std::tmpfile()), saved_(::dup(2)) {
        // Flushes first so that text already buffered goes to the old destination and not into the
        // capture.
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~stderr_capture() {
        // Does nothing if text() has already restored the descriptor.
        restore();
        std::fclose(file_);
    }
    // A copy would restore the descriptor and close the file a second time.
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;

    // Restores descriptor 2 and gives what was written meanwhile.
    std::string text() {
        // Restoring first flushes pending output into the file, so call this after the code under
        // test has finished; anything written later goes to the real stderr.
        restore();
        std::string result;
        // Writing left the file position at the end, so reading has to start over from the
        // beginning.
        std::rewind(file_);
        char buffer[256];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            result.append(buffer, count);
        }
        return result;
    }

private:
    void restore() {
        // A saved descriptor of -1 marks the work as done, which lets both text() and the
        // destructor call this.
        if (saved_ < 0) return;
        // Must come before descriptor 2 is switched back, or buffered text would miss the
        // temporary file.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* file_;
    int saved_;
};

// Stands in for the device nodes: paths in `masters` and `slaves` open (on
// /dev/null, so closing them is real), every other path fails with ENOENT.
struct fake_devices {
    // Holds master and slave paths alike.
    std::set<std::string> openable;
    std::vector<std::string> opened;  // every path asked for, in order
    std::set<std::string> busy;       // refused as taken; the rest that do not open do not exist

    // The returned function keeps a pointer to this object, which must outlive it.
    device_opener opener() {
        return [this](const char* path) {
            // Recorded before the outcome is decided, so failed attempts show up in the order as
            // well.
            opened.emplace_back(path);
            if (!openable.count(path)) {
                // The scan's message depends on this difference between a device that is taken and
                // one that is absent.
                errno = busy.count(path) ? EIO : ENOENT;
                return -1;
            }
            return ::open("/dev/null", O_RDWR);
        };
    }
};

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Turns openpty off and sets just the given flags. Indices are not checked and must lie between 0
// and 415.
pty_choice choice_marking(std::initializer_list<int> marked) {
    pty_choice choice;
    choice.use_openpty = false;
    for (int index : marked) choice.pty_candidates[index] = true;
    return choice;
}

TEST(scan_pty_candidates, tries_marked_pairs_in_index_order) {
    fake_devices devices{{"/dev/ptyq0", "/dev/ttyq0"}, {}, {}};
    // Marked out of order on purpose: the attempts must still run 3, 240, 256. Slaves of masters
    // that fail to open are not tried.
    pty_choice choice = choice_marking({q0, p0, 3});
    int master_fd = -1;
    int slave_fd = -1;
    stderr_capture captured;
    EXPECT_EQ(scan_pty_candidates(choice, master_fd, slave_fd, devices.opener()), 0);
    EXPECT_EQ(captured.text(), "");
    EXPECT_EQ(devices.opened,
              (std::vector<std::string>{"/dev/ptya3", "/dev/ptyp0", "/dev/ptyq0", "/dev/ttyq0"}));
    EXPECT_TRUE(is_open(master_fd));
    EXPECT_TRUE(is_open(slave_fd));
    ::close(master_fd);
    ::close(slave_fd);
}

TEST(scan_pty_candidates, first_master_that_opens_wins) {
    fake_devices devices{{"/dev/ptyp0", "/dev/ttyp0", "/dev/ptyq0", "/dev/ttyq0"}, {}, {}};
    pty_choice choice = choice_marking({p0, q0});
    int master_fd = -1;
    int slave_fd = -1;
    EXPECT_EQ(scan_pty_candidates(choice, master_fd, slave_fd, devices.opener()), 0);
    EXPECT_EQ(devices.opened, (std::vector<std::string>{"/dev/ptyp0", "/dev/ttyp0"}));
    ::close(master_fd);
    ::close(slave_fd);
}

TEST(scan_pty_candidates, reports_no_free_ptys_and_says_when_none_exists) {
    struct no_free_case {
        pty_choice choice;
        std::set<std::string> busy;  // exist, but do not open
        std::vector<std::string> opened;
        std::string message;
    };
    // The longer messages need at least one attempt and every attempt failing with ENOENT; a
    // single marked candidate is then named. With nothing marked, or with /dev/ptyzf busy while
    // /dev/ptya0 is absent, the plain message is expected.
    const no_free_case cases[] = {
        {choice_marking({}), {}, {}, "ttyxlat: ERROR: No free ptys.\n"},
        {choice_marking({0, 415}), {"/dev/ptyzf"}, {"/dev/ptya0", "/dev/ptyzf"}, "ttyxlat: ERROR: No free ptys.\n"},
        {choice_marking({0, 415}), {}, {"/dev/ptya0", "/dev/ptyzf"},
         "ttyxlat: ERROR: No free ptys: no BSD pseudo-terminal (/dev/ptyXY) exists here (-p unix98 uses "
         "openpty)\n"},
        {choice_marking({p0}), {}, {"/dev/ptyp0"},
         "ttyxlat: ERROR: No free ptys: /dev/ptyp0 does not exist (-p unix98 uses openpty)\n"},
    };
    for (const no_free_case& c : cases) {
        SCOPED_TRACE(c.message);
        fake_devices devices;
        devices.busy = c.busy;
        int master_fd = -1;
        int slave_fd = -1;
        stderr_capture captured;
        EXPECT_EQ(scan_pty_candidates(c.choice, master_fd, slave_fd, devices.opener()), 1);
        EXPECT_EQ(captured.text(), c.message);
        EXPECT_EQ(devices.opened, c.opened);
    }
}

TEST(scan_pty_candidates, slave_that_fails_ends_the_scan_and_closes_its_master) {
    // The p0 slave is missing while the q0 pair would open completely, so a scan that carried on
    // would succeed and fail this test.
    fake_devices devices{{"/dev/ptyp0", "/dev/ptyq0", "/dev/ttyq0"}, {}, {}};
    pty_choice choice = choice_marking({p0, q0});
    int master_fd = -1;
    int slave_fd = -1;
    int master_opened = -1;
    // Wraps the fake to remember the master's descriptor number, which the scan does not hand out
    // when it fails.
    device_opener recording = [&](const char* path) {
        int fd = devices.opener()(path);
        if (std::strcmp(path, "/dev/ptyp0") == 0) master_opened = fd;
        return fd;
    };
    stderr_capture captured;
    EXPECT_EQ(scan_pty_candidates(choice, master_fd, slave_fd, recording), 1);
    // The error text must come from the slave's failed open.
    EXPECT_EQ(captured.text(), "ttyxlat: /dev/ttyp0: " + std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(devices.opened, (std::vector<std::string>{"/dev/ptyp0", "/dev/ttyp0"}));
    ASSERT_GE(master_opened, 0);
    EXPECT_FALSE(is_open(master_opened));
    // The caller's variable keeps its initial value on failure.
    EXPECT_EQ(master_fd, -1);
}

TEST(open_device_rdwr, opens_read_write_or_fails) {
    std::string path_text = ::testing::TempDir() + "pty_names_test_XXXXXX";
    // mkstemp replaces the trailing X characters in place, so it needs a writable, terminated
    // buffer.
    std::vector<char> path_buffer(path_text.begin(), path_text.end());
    path_buffer.push_back('\0');
    char* path = path_buffer.data();
    int made = ::mkstemp(path);
    ASSERT_GE(made, 0);
    ::close(made);
    int fd = open_device_rdwr(path);
    ASSERT_GE(fd, 0);
    // Masks the flags down to the access mode, append and non-blocking bits, so others the system
    // may report do not matter.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & (O_ACCMODE | O_APPEND | O_NONBLOCK), O_RDWR);
    ::close(fd);
    ::unlink(path);
    // With the file gone the open must fail, which also shows that it does not create one.
    EXPECT_EQ(open_device_rdwr(path), -1);
}

}  // namespace
}  // namespace ttyxlat
