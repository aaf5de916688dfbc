// What a codeset does to a loaded map, decided in one place for -c and for a
// session: which lines are said not to apply, whether the escape table is
// dropped, whether the input trie is left to the encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codeset/codeset_build.h"
#include "codeset/codeset_overlay.h"
#include "codeset/shell_codec.h"
#include "support/iconv_reference.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

using testing::codeset_build;
using testing::read_all;

// A map that says something of every kind: an output line, an esc( line, a
// dead key and an input line.
void load_busy_map(translation_tables& tables) {
    const unsigned char tilde[] = "~~";
    (*tables.output_table)['~'] = tables.new_string(tilde, 2);
    tables.escape_table = tables.new_string_table();
    (*tables.escape_table)['B'] = tables.new_string(tilde, 1);
    tables.dead_key = '^';
    tables.input_mapping = true;
    tables.input_set_by_map['^'] = true;
}

struct fit_case {
    const char* name;
    const char* codeset;
    bool warn;
    bool typed_input;
    const char* messages;
    bool escape_table_kept;
    bool input_kept;
};

TEST(fit_map_to_codec, each_kind_of_codeset_as_minus_c_and_as_a_session) {
    const std::string multi_byte_line =
        "ttyxlat: my.map: input, dead and output lines do not apply to the multi-byte codeset EUC-JP; only its "
        "control and esc( lines are used\n";
    const std::string iso2022_lines =
        "ttyxlat: my.map: esc( lines do not apply to the codeset ISO-2022-JP, whose ESC ( sequences are its "
        "own; they are set aside\n"
        "ttyxlat: my.map: input, dead and output lines do not apply to the codeset ISO-2022-JP; only its "
        "control lines are used\n";
    const fit_case cases[] = {
        // A single-byte codeset's strings live beside the map's: nothing to decide.
        {"single_byte_session", "ISO-8859-1", true, true, "", true, true},
        {"multi_byte_minus_c", "EUC-JP", true, false, multi_byte_line.c_str(), true, true},
        {"multi_byte_named_map", "EUC-JP", true, true, multi_byte_line.c_str(), true, false},
        {"multi_byte_implied_map", "EUC-JP", false, true, "", true, false},
        {"iso2022_minus_c", "ISO-2022-JP", true, false, iso2022_lines.c_str(), false, true},
        {"iso2022_named_map", "ISO-2022-JP", true, true, iso2022_lines.c_str(), false, false},
        {"iso2022_implied_map", "ISO-2022-JP", false, true, "", false, false},
    };
    for (const fit_case& c : cases) {
        if (!testing::iconv_knows(c.codeset)) continue;
        codeset_build build(c.codeset);
        ASSERT_EQ(build.result, 0) << c.name;
        translation_tables& tables = build.tables;
        load_busy_map(tables);
        std::FILE* stream = std::tmpfile();
        fit_map_to_codec(tables, build.codec,
                         map_fit{.map_file = "my.map", .codeset = c.codeset, .warn = c.warn, .typed_input = c.typed_input},
                         stream);
        EXPECT_EQ(read_all(stream), c.messages) << c.name;
        std::fclose(stream);
        EXPECT_EQ(tables.escape_table != nullptr, c.escape_table_kept) << c.name;
        EXPECT_EQ(tables.input_mapping, c.input_kept) << c.name;
        EXPECT_EQ(tables.dead_key, c.input_kept ? '^' : 0) << c.name;
    }
}

}  // namespace
}  // namespace ttyxlat
