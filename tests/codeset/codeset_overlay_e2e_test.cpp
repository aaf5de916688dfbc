// A map file over a single-byte codeset (-u), run for real: the map's own
// lines win over the codeset's, the codeset's strings over the trivial
// table, the banner counts both, and a map that fails under -q leaves the
// codeset alone. Expected bytes are written by hand or come from iconv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/iconv_reference.h"
#include "support/pty_session.h"
#include "support/shell_commands.h"

namespace ttyxlat::testing {
namespace {

constexpr auto shell_timeout = 10s;

struct overlay_run {
    const char* name;
    const char* codeset;
    const char* map;           // the map file's lines; null: no map
    bool quiet;                // -q: a map that fails leaves the codeset alone
    const char* shell_format;  // printf octal escapes the shell writes
    std::string shown;         // what the user sees of them
    std::string typed;         // what the user types, UTF-8
    std::string received;      // what the shell gets, as od prints it
    long banner_bytes;         // 0: no banner (-q)
    std::string errors;        // "MAP" stands for the map's path
};

void PrintTo(const overlay_run& run, std::ostream* out) { *out << run.name; }

std::string latin1(const char* utf8) { return convert_whole("ISO-8859-1", "UTF8", utf8); }

// ISO-8859-1's own tables as the banner counts them: a string of 5 bytes for
// each byte from 0x80 up, and the trie's tables under C2 and C3.
constexpr long latin1_bytes = 128 * 5 + 2 * 4096;

std::vector<overlay_run> runs() {
    return {
        {"MapLinesOverTheCodeset", "ISO-8859-1",
         "output\n0xE9 'E'\n0xC1 'a' 'b'\ninput\ndead 0xC3\n'e' 0xEB\n", false, "\\351\\350\\301",
         std::string("E").append(convert_whole("UTF8", "ISO-8859-1", "\xE8")).append("ab"), "\xC2\xAA\xC3" "e", hex_pairs("\xAA\xEB"),
         2048 + (1 + 2 + 4096) + latin1_bytes, ""},
        {"FailedMapLeavesTheCodesetAlone", "ISO-8859-1", "output\n0xE9 'E'\ndead 0x41\n", true, "\\351A",
         convert_whole("UTF8", "ISO-8859-1", "\xE9") + "A", "\xC3\xA9", hex_pairs(latin1("\xC3\xA9")), 0,
         "ttyxlat: error in file MAP, str. 3\n"},
        {"LettersAtControlBytesOverTheTrivialTable", "VISCII", nullptr, false, "\\002\\005",
         convert_whole("UTF8", "VISCII", "\x02\x05"), convert_whole("UTF8", "VISCII", "\x02"), hex_pairs("\x02"),
         -1, ""},
    };
}

class MapOverSingleByteCodeset : public ::testing::TestWithParam<overlay_run> {};

TEST_P(MapOverSingleByteCodeset, ShownTypedAndCounted) {
    const overlay_run& run = GetParam();
    if (!iconv_knows(run.codeset)) GTEST_SKIP() << "iconv on this machine does not know " << run.codeset;
    temporary_directory scratch;
    run_options options;
    if (run.quiet) options.arguments.push_back("-q");
    options.arguments.insert(options.arguments.end(), {"-u", run.codeset});
    std::string map_path;
    if (run.map) {
        map_path = scratch.write_file("over.map", run.map);
        options.arguments.insert(options.arguments.end(), {"-f", map_path});
    }
    options.arguments.insert(options.arguments.end(),
                             {"-s", "stty raw -echo; printf '<" + std::string(run.shell_format) +
                                        ">'; echo ready; head -c " + std::to_string(run.received.size() / 3) +
                                        " | od -An -tx1 | tr -d '\\n'; echo; echo done"});
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.output() << session.error_output();
    const std::string& output = session.output();
    if (run.banner_bytes > 0) {
        const std::string banner = "ttyxlat started with " + std::to_string(run.banner_bytes) + " bytes in tables";
        EXPECT_NE(output.find(banner), std::string::npos) << output;
    } else if (run.banner_bytes == 0) {
        EXPECT_EQ(output.find("ttyxlat started"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("<" + run.shown + ">ready"), std::string::npos) << output;
    const std::size_t from = output.size();
    session.send(run.typed);
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    EXPECT_NE(session.output().find(run.received, from), std::string::npos)
        << "expected" << run.received << " in " << session.output().substr(from);
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    std::string errors = run.errors;
    if (const std::size_t at = errors.find("MAP"); at != std::string::npos) errors.replace(at, 3, map_path);
    EXPECT_EQ(session.error_output(), errors);
}

INSTANTIATE_TEST_SUITE_P(Runs, MapOverSingleByteCodeset, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<overlay_run>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat::testing
