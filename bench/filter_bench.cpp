// Throughput of the output filter and the input walk over 1 MiB of text,
// fed in blocks of the relay's read size to a sink that discards them.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/input_walk.h"
#include "support/iconv_reference.h"
#include "output/output_filter.h"
#include "output/program_modes.h"
#include "bytes/staging.h"
#include "input/trie_encoder.h"
#include "codeset/codeset_overlay.h"
#include "codeset/shell_codec_builder.h"
#include "codeset/terminal_output.h"
#include "relay/pipeline_builder.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

constexpr std::size_t text_size = 1 << 20;

// The same pseudo-random numbers on every run, so every build measures the
// same text.
struct text_random {
    std::uint32_t state = 12345;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
};

class null_sink : public output_sink {
public:
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
        return true;
    }
};

// Latin-1-like text: words of ASCII letters, spaces and newlines, with about
// one byte in eight from 0x80..0xFF. No ESC and no control bytes.
std::vector<unsigned char> latin1_text() {
    std::vector<unsigned char> text(text_size);
    text_random random;
    auto next = [&random] { return random.next(); };
    for (unsigned char& byte : text) {
        const std::uint32_t r = next() % 64;
        if (r < 8)
            byte = static_cast<unsigned char>(0x80 + next() % 128);
        else if (r < 16)
            byte = ' ';
        else if (r == 16)
            byte = '\n';
        else
            byte = static_cast<unsigned char>('a' + next() % 26);
    }
    return text;
}

// Japanese-like EUC-JP text: double-byte kana and kanji (rows 0xA4, 0xA5
// and 0xB0..0xCF of JIS X 0208), with spaces, ASCII letters and newlines.
std::vector<unsigned char> euc_jp_text() {
    std::vector<unsigned char> text;
    text.reserve(text_size);
    text_random random;
    auto next = [&random] { return random.next(); };
    while (text.size() + 2 <= text_size) {
        const std::uint32_t r = next() % 64;
        if (r < 2) {
            text.push_back('\n');
        } else if (r < 6) {
            text.push_back(static_cast<unsigned char>('a' + next() % 26));
        } else if (r < 30) {
            text.push_back(static_cast<unsigned char>(0xA4 + next() % 2));
            text.push_back(static_cast<unsigned char>(0xA1 + next() % 83));
        } else {
            text.push_back(static_cast<unsigned char>(0xB0 + next() % 32));
            text.push_back(static_cast<unsigned char>(0xA1 + next() % 94));
        }
    }
    while (text.size() < text_size) text.push_back(' ');
    return text;
}

enum class table_kind { trivial, codeset };

// The shell speaks UTF-8 or a single-byte codeset: every byte through the tables.
const shell_codec no_codeset{};

// trivial: what runs without a map file (0..0x7F as themselves, the rest
// absent). codeset: as with a single-byte codeset on a UTF-8 terminal, the
// upper half becomes two-byte strings.
std::unique_ptr<translation_tables> make_tables(table_kind kind) {
    auto tables = std::make_unique<translation_tables>();
    init_tables(*tables);
    load_tables(*tables, nullptr, nullptr, nullptr);
    if (kind == table_kind::codeset) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string utf8 = testing::convert_whole("UTF8", "ISO-8859-1", std::string(1, static_cast<char>(b)));
            (*tables->output_table)[static_cast<unsigned char>(b)] =
                tables->new_string(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
        }
    }
    return tables;
}

void run_filter_on(benchmark::State& bench, const std::vector<unsigned char>& text, table_kind kind,
                   bool with_escape_table, bool mapping_on) {
    auto tables = make_tables(kind);
    if (with_escape_table) tables->escape_table = tables->new_string_table();
    auto staging = std::make_unique<staging_area>();
    null_sink sink;
    filter_state state;
    state.mapping_on = mapping_on;
    // Planned once, as the relay does.
    auto plan = std::make_unique<output_plan>();
    plan_output(*tables, *plan);
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size)
            filter_output(state, *plan, *tables, no_codeset, text.data() + start, relay_buffer_size, *staging, sink);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void run_filter(benchmark::State& bench, table_kind kind, bool with_escape_table, bool mapping_on) {
    run_filter_on(bench, latin1_text(), kind, with_escape_table, mapping_on);
}

void filter_output_codeset(benchmark::State& bench) {
    run_filter(bench, table_kind::codeset, false, true);
}
void filter_output_trivial(benchmark::State& bench) {
    run_filter(bench, table_kind::trivial, false, true);
}
void filter_output_codeset_escape_table(benchmark::State& bench) {
    run_filter(bench, table_kind::codeset, true, true);
}
void filter_output_mapping_off(benchmark::State& bench) {
    run_filter(bench, table_kind::codeset, false, false);
}

// Latin-1 text as a colouring program or a full-screen one writes it: an
// SGR sequence, a cursor motion or a title string every few dozen bytes.
std::vector<unsigned char> text_with_sequences() {
    static const char* const sequences[] = {"\x1b[1;31m", "\x1b[0m", "\x1b[38;5;123m", "\x1b[12;40H",
                                            "\x1b[?25l", "\x1b[?25h", "\x1b]0;title\x07", "\x1b(B", "\x1b[K"};
    const std::vector<unsigned char> latin1 = latin1_text();
    std::vector<unsigned char> text;
    text.reserve(text_size);
    std::uint32_t lcg_state = 54321;
    std::size_t at = 0;
    while (text.size() < text_size) {
        lcg_state = lcg_state * 1103515245u + 12345u;
        const std::size_t run = 16 + (lcg_state >> 16) % 48;
        for (std::size_t k = 0; k < run && text.size() < text_size; ++k) text.push_back(latin1[at++ % latin1.size()]);
        const char* sequence = sequences[(lcg_state >> 8) % (sizeof sequences / sizeof sequences[0])];
        for (const char* c = sequence; *c && text.size() < text_size; ++c) text.push_back(static_cast<unsigned char>(*c));
    }
    return text;
}

// The filter on text full of sequences, which the font switch's lexer reads.
void filter_output_sequences(benchmark::State& bench) {
    run_filter_on(bench, text_with_sequences(), table_kind::codeset, false, true);
}

// What the relay adds to every read of the shell's output: the modes its
// programs set, followed on the text.
void run_program_modes(benchmark::State& bench, const std::vector<unsigned char>& text) {
    program_modes modes;
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size) {
            const int count = static_cast<int>(std::min<std::size_t>(relay_buffer_size, text.size() - start));
            follow_program_modes(modes, text.data() + start, count);
        }
        benchmark::DoNotOptimize(modes.changed);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void follow_program_modes_sequences(benchmark::State& bench) { run_program_modes(bench, text_with_sequences()); }

// The same text in ISO-2022-JP, written by hand: JIS X 0208 is EUC-JP's
// pairs without their high bits, each run of them between ESC $ B and
// ESC ( B, so every line ends back in ASCII.
std::vector<unsigned char> iso2022_jp_text() {
    const std::vector<unsigned char> euc = euc_jp_text();
    std::vector<unsigned char> text;
    text.reserve(euc.size() + euc.size() / 4);
    bool in_kanji = false;
    for (std::size_t i = 0; i < euc.size(); ++i) {
        const bool pair = euc[i] >= 0x80;
        if (pair != in_kanji) {
            text.insert(text.end(), {0x1B, static_cast<unsigned char>(pair ? '$' : '('), 'B'});
            in_kanji = pair;
        }
        if (pair) {
            text.push_back(euc[i] & 0x7F);
            text.push_back(euc[++i] & 0x7F);
        } else {
            text.push_back(euc[i]);
        }
    }
    if (in_kanji) text.insert(text.end(), {0x1B, '(', 'B'});
    return text;
}

// The streaming path of a multi-byte or stateful codeset, tables made from
// iconv as at start-up. Bytes processed are those of the source text.
void run_codeset_filter(benchmark::State& bench, const char* codeset, const std::vector<unsigned char>& text) {
    auto tables = std::make_unique<translation_tables>();
    shell_codec codec;
    init_tables(*tables);
    if (build_shell_codec(codec, codeset, stderr) != 0 || !decodes_runs(codec)) {
        bench.SkipWithError(codeset);
        return;
    }
    load_tables(*tables, nullptr, nullptr, nullptr);
    overlay_codeset_on_map(*tables, codec,
                           map_fit{.map_file = nullptr, .codeset = codeset, .warn = false, .typed_input = false},
                           stderr);
    auto staging = std::make_unique<staging_area>();
    null_sink sink;
    filter_state state;
    auto plan = std::make_unique<output_plan>();
    plan_output(*tables, *plan);
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size) {
            const int count = static_cast<int>(std::min<std::size_t>(relay_buffer_size, text.size() - start));
            filter_output(state, *plan, *tables, codec, text.data() + start, count, *staging, sink);
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void filter_output_euc_jp(benchmark::State& bench) { run_codeset_filter(bench, "EUC-JP", euc_jp_text()); }

// The modes followed on ISO-2022-JP text, a designation every few
// characters: what -u ISO-2022-JP's relay adds to the filter's time.
void follow_program_modes_iso2022_jp(benchmark::State& bench) { run_program_modes(bench, iso2022_jp_text()); }

// The same characters as above: compare the times, not the bytes per second.
void filter_output_iso2022_jp(benchmark::State& bench) {
    run_codeset_filter(bench, "ISO-2022-JP", iso2022_jp_text());
}

// Under -t EUC-JP with a UTF-8 shell: the same Japanese text as UTF-8
// through the output filter (no table) and into the terminal's codeset.
// Bytes processed are those of the EUC-JP text, so the rate compares with
// filter_output_euc_jp's.
void terminal_output_euc_jp(benchmark::State& bench) {
    const std::vector<unsigned char> euc = euc_jp_text();
    std::shared_ptr<terminal_codeset> terminal;
    if (build_terminal_codeset(terminal, "EUC-JP", stderr) != 0 || !terminal) {
        bench.SkipWithError("no EUC-JP");
        return;
    }
    // The text's pairs that EUC-JP defines (a few rows are not full).
    std::string utf8;
    for (std::size_t i = 0; i < euc.size(); i += euc[i] >= 0x80 ? 2 : 1) {
        try {
            utf8 += testing::convert_whole("UTF8", "EUC-JP",
                                           std::string(euc.begin() + static_cast<std::ptrdiff_t>(i),
                                                       euc.begin() + static_cast<std::ptrdiff_t>(i + (euc[i] >= 0x80 ? 2 : 1))));
        } catch (const std::runtime_error&) {
        }
    }
    auto tables = make_tables(table_kind::trivial);
    auto staging = std::make_unique<staging_area>();
    null_sink sink;
    auto converted = std::make_unique<terminal_output>(*terminal, sink);
    filter_state state;
    auto plan = std::make_unique<output_plan>();
    plan_output(*tables, *plan);
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    for (auto _ : bench) {
        for (std::size_t start = 0; start < utf8.size(); start += relay_buffer_size) {
            const int count = static_cast<int>(std::min<std::size_t>(relay_buffer_size, utf8.size() - start));
            filter_output(state, *plan, *tables, no_codeset, text + start, count, *staging, *converted);
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(euc.size()));
}

// Russian-like KOI8-R text: words of Cyrillic letters (0xC0..0xFF), with
// spaces, a few ASCII letters and newlines.
std::vector<unsigned char> koi8_r_text() {
    std::vector<unsigned char> text(text_size);
    text_random random;
    auto next = [&random] { return random.next(); };
    for (unsigned char& byte : text) {
        const std::uint32_t r = next() % 64;
        if (r < 8)
            byte = ' ';
        else if (r == 8)
            byte = '\n';
        else if (r < 12)
            byte = static_cast<unsigned char>('a' + next() % 26);
        else
            byte = static_cast<unsigned char>(0xC0 + next() % 64);
    }
    return text;
}

// -u and -t together on a live terminal, the shown pipeline as the relay
// builds it: composed (straight from the shell's codeset to the terminal's)
// or, for comparison, in two stages (the shell's codec into UTF-8, then the
// terminal's encoder). Bytes processed are those of the shell's text.
void run_shown(benchmark::State& bench, const char* shell, const char* terminal,
               const std::vector<unsigned char>& text, shown_composition composition) {
    auto tables = std::make_unique<translation_tables>();
    session_codecs codecs;
    init_tables(*tables);
    if (build_shell_codec(codecs.shell, shell, stderr) != 0 ||
        load_tables(*tables, nullptr, nullptr, nullptr) != map_load_result::loaded ||
        build_terminal_codeset(codecs.terminal, terminal, stderr) != 0 || !codecs.terminal) {
        bench.SkipWithError("iconv lacks a codeset");
        return;
    }
    overlay_codeset_on_map(*tables, codecs.shell,
                           map_fit{.map_file = nullptr, .codeset = shell, .warn = false, .typed_input = false},
                           stderr);
    auto staging = std::make_unique<staging_area>();
    null_sink sink;
    auto state = std::make_unique<filter_state>();
    shown_pipeline pipeline(*state, *tables, codecs, sink, shown_reader::live_terminal, composition);
    auto plan = std::make_unique<output_plan>();
    plan_output(pipeline.tables(), *plan);
    const filter_destination out = pipeline.destination();
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size) {
            const int count = static_cast<int>(std::min<std::size_t>(relay_buffer_size, text.size() - start));
            filter_output(*state, *plan, pipeline.tables(), codecs.shell, text.data() + start, count, *staging,
                          out);
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void shown_koi8_r_on_cp1251_composed(benchmark::State& bench) {
    run_shown(bench, "KOI8-R", "CP1251", koi8_r_text(), shown_composition::where_possible);
}
void shown_koi8_r_on_cp1251_two_stages(benchmark::State& bench) {
    run_shown(bench, "KOI8-R", "CP1251", koi8_r_text(), shown_composition::never);
}

// A multi-byte -u: the codec's cells made in the terminal's bytes, against
// its UTF-8 converted again; the Japanese text of filter_output_euc_jp.
void shown_euc_jp_on_shift_jis_composed(benchmark::State& bench) {
    run_shown(bench, "EUC-JP", "SHIFT_JIS", euc_jp_text(), shown_composition::where_possible);
}
void shown_euc_jp_on_shift_jis_two_stages(benchmark::State& bench) {
    run_shown(bench, "EUC-JP", "SHIFT_JIS", euc_jp_text(), shown_composition::never);
}

// An ISO 2022 -u: its cells made in the terminal's bytes and its other
// bytes through the terminal's encoder's rule, against its UTF-8 converted
// again; the ISO-2022-JP text of filter_output_iso2022_jp.
void shown_iso2022_jp_on_euc_jp_composed(benchmark::State& bench) {
    run_shown(bench, "ISO-2022-JP", "EUC-JP", iso2022_jp_text(), shown_composition::where_possible);
}
void shown_iso2022_jp_on_euc_jp_two_stages(benchmark::State& bench) {
    run_shown(bench, "ISO-2022-JP", "EUC-JP", iso2022_jp_text(), shown_composition::never);
}

// For comparison: iconv alone converting the same text, one call per block
// (what the streaming path would cost without its double-byte tables).
void iconv_euc_jp(benchmark::State& bench) {
    const std::vector<unsigned char> text = euc_jp_text();
    if (!testing::iconv_knows("EUC-JP")) {
        bench.SkipWithError("no EUC-JP");
        return;
    }
    iconv_t descriptor = iconv_open("UTF8", "EUC-JP");
    std::vector<char> block(relay_buffer_size);
    std::vector<char> output(relay_buffer_size * 2);
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size) {
            std::copy(text.begin() + static_cast<std::ptrdiff_t>(start),
                      text.begin() + static_cast<std::ptrdiff_t>(start + relay_buffer_size), block.begin());
            char* input_at = block.data();
            std::size_t input_left = block.size();
            char* output_at = output.data();
            std::size_t output_left = output.size();
            // An undefined pair is skipped; a character cut at the end of
            // the block is dropped (one in 32768 bytes).
            while (input_left > 0 &&
                   iconv(descriptor, &input_at, &input_left, &output_at, &output_left) ==
                       static_cast<std::size_t>(-1) &&
                   errno == EILSEQ) {
                ++input_at;
                --input_left;
            }
            benchmark::DoNotOptimize(output.data());
        }
    }
    iconv_close(descriptor);
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// The input walk over typed text: the identity trie of a map file whose
// input section maps nothing, and, under -u, the same text as UTF-8 whose
// characters are assembled and looked up in a codeset-like trie.
std::vector<unsigned char> as_utf8(const std::vector<unsigned char>& latin1) {
    const std::string utf8 = testing::convert_whole("UTF8", "ISO-8859-1", std::string(latin1.begin(), latin1.end()));
    return std::vector<unsigned char>(utf8.begin(), utf8.end());
}

void add_latin1_input_trie(translation_tables& tables) {
    for (unsigned char lead : {0xC2, 0xC3}) {
        input_table* child = tables.new_input_table();
        for (int low = 0; low < 0x40; ++low)
            (*child)[static_cast<unsigned char>(0x80 | low)].out = ((lead & 0x03) << 6) | low;
        tables.root_input_table[lead].next = child;
    }
}

void run_input(benchmark::State& bench, bool codeset) {
    const std::vector<unsigned char> latin1 = latin1_text();
    const std::vector<unsigned char> text = codeset ? as_utf8(latin1) : latin1;
    auto tables = make_tables(table_kind::trivial);
    trie_encoder encoder(*tables);
    input_pipeline pipeline;
    if (codeset) {
        add_latin1_input_trie(*tables);
        pipeline.encoder = &encoder;
    }
    auto staging = std::make_unique<staging_area>();
    null_sink sink;
    for (auto _ : bench) {
        for (std::size_t start = 0; start < text.size(); start += relay_buffer_size) {
            const int count = static_cast<int>(std::min<std::size_t>(relay_buffer_size, text.size() - start));
            translate_input(pipeline, *tables, text.data() + start, count, *staging, sink, sink);
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void translate_input_identity(benchmark::State& bench) { run_input(bench, false); }
void translate_input_utf8_characters(benchmark::State& bench) { run_input(bench, true); }

BENCHMARK(filter_output_codeset);
BENCHMARK(filter_output_trivial);
BENCHMARK(filter_output_codeset_escape_table);
BENCHMARK(filter_output_mapping_off);
BENCHMARK(filter_output_sequences);
BENCHMARK(follow_program_modes_sequences);
BENCHMARK(filter_output_euc_jp);
BENCHMARK(filter_output_iso2022_jp);
BENCHMARK(follow_program_modes_iso2022_jp);
BENCHMARK(terminal_output_euc_jp);
BENCHMARK(shown_koi8_r_on_cp1251_composed);
BENCHMARK(shown_koi8_r_on_cp1251_two_stages);
BENCHMARK(shown_euc_jp_on_shift_jis_composed);
BENCHMARK(shown_euc_jp_on_shift_jis_two_stages);
BENCHMARK(shown_iso2022_jp_on_euc_jp_composed);
BENCHMARK(shown_iso2022_jp_on_euc_jp_two_stages);
BENCHMARK(iconv_euc_jp);
BENCHMARK(translate_input_identity);
BENCHMARK(translate_input_utf8_characters);

}  // namespace
}  // namespace ttyxlat
