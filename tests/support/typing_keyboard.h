// The typed direction as start-up and the relay make it, for tests that
// type through the whole input pipeline: the tables for -u and -t, the
// character encoder the shell's codeset takes, and the pipeline using it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes/staging.h"
#include "codeset/codeset_overlay.h"
#include "codeset/shell_codec_builder.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/session_codecs.h"
#include "codeset/terminal_codeset.h"
#include "input/input_walk.h"
#include "input/shell_encoder.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Builds the tables and codecs for -u `shell` and -t `terminal` (either
// null: UTF-8) as start-up does, with the trivial table loaded and the
// shell's codeset over it (as for -c: the input trie stays); throws when
// either is refused.
inline void build_terminal_tables(translation_tables& tables, session_codecs& codecs, const char* shell,
                                  const char* terminal) {
    init_tables(tables);
    const bool built = build_shell_codec(codecs.shell, shell, stderr) == 0 &&
                       build_terminal_codeset(codecs.terminal, terminal, stderr) == 0 &&
                       load_tables(tables, nullptr, nullptr, stderr) == map_load_result::loaded &&
                       (!terminal || codecs.terminal);
    if (built)
        overlay_codeset_on_map(tables, codecs.shell,
                               map_fit{.map_file = nullptr, .codeset = shell, .warn = false, .typed_input = false},
                               stderr);
    if (!built)
        throw std::runtime_error(std::string("no tables for -u ") + (shell ? shell : "UTF-8") + " -t " +
                                 (terminal ? terminal : "UTF-8"));
}

// What one keyboard's reads gave the shell and the user's terminal.
struct typed {
    std::string shell;
    std::string user;
};

struct typing_keyboard {
    translation_tables tables;
    session_codecs codecs;
    shell_encoders encoders;
    input_pipeline pipeline;
    staging_area staging;

    explicit typing_keyboard(const char* shell, const char* terminal = nullptr) {
        build_terminal_tables(tables, codecs, shell, terminal);
        fit_map_to_codec(tables, codecs.shell,
                         map_fit{.map_file = nullptr, .codeset = shell, .warn = false, .typed_input = true}, stderr);
        pipeline.encoder = make_shell_encoder(encoders, tables, codecs.shell);
        if (codecs.terminal) pipeline.terminal_codeset = &codecs.terminal->decoding();
    }

    // Types each read in turn; every read leaves nothing staged.
    typed type(const std::vector<std::string>& reads) {
        recording_sink shell;
        recording_sink user;
        for (const std::string& read : reads) {
            EXPECT_TRUE(translate_input(pipeline, tables, bytes_of(read), static_cast<int>(read.size()), staging,
                                        shell, user));
            EXPECT_EQ(staging.staged, 0);
        }
        return {shell.all(), user.all()};
    }
};

}  // namespace ttyxlat::testing
