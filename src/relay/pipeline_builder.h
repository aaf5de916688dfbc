// The two pipelines, composed from the session's codecs in this one place
// for the relay and for -c:
//   shown: the shell's bytes -> output filter, decoding with the shell's
//          codec -> under -t the terminal's encoder -> the device; where
//          the shell's codec is a per-byte table that composes with the
//          terminal's codeset (codeset/terminal_composition.h), the
//          filter's table holds the terminal's bytes and writes straight
//          to the device; where it is a multi-byte codeset, its cells are
//          made in the terminal's bytes (codeset/multibyte_composition.h,
//          an esc( table composed as for a per-byte table) and the codec
//          writes straight to the device; where it is an ISO 2022 codeset,
//          the same, its other bytes (strings passed as they came)
//          through the terminal's encoder's rule as it writes them
//          (codeset/iso2022_composition.h). The two stages stay for a table
//          that does not compose, an esc( string that is not whole UTF-8,
//          and an ISO 2022 codeset with an esc( table;
//   typed: the user's bytes -> under -t the terminal's decoder -> mouse
//          reports -> under -u UTF-8 assembly and the shell's encoder ->
//          the input trie -> the shell (input/input_walk.h).
#pragma once

#include <memory>
#include <optional>

#include "bytes/staging.h"
#include "codeset/iso2022_composition.h"
#include "codeset/multibyte_composition.h"
#include "codeset/session_codecs.h"
#include "codeset/terminal_output.h"
#include "input/input_walk.h"
#include "input/shell_encoder.h"
#include "output/output_filter.h"
#include "tables/tables.h"

namespace ttyxlat {

// What the shown pipeline writes for: a live terminal (the relay), or text
// for a file or pipe (-c), which gets no ESC ( B that only a live terminal
// needs and iconv's whole transliteration of what the terminal lacks.
enum class shown_reader { live_terminal, text };

// Whether the shown pipeline may fold the terminal's codeset into the
// shell's table. Always in the program; the two-stage form is kept for
// comparing the two (tests, bench).
enum class shown_composition { where_possible, never };

// The end of the shown pipeline: the device, behind the terminal's encoder
// under -t, or the device alone when the tables or the codec's cells were
// composed. It lives as long as the filter writes to it.
class shown_pipeline {
public:
    // Sets the filter's state for `reader` too. `tables` must outlive the
    // pipeline.
    shown_pipeline(filter_state& filter, const translation_tables& tables, const session_codecs& codecs,
                   output_sink& device, shown_reader reader,
                   shown_composition composition = shown_composition::where_possible);
    shown_pipeline(const shown_pipeline&) = delete;
    shown_pipeline& operator=(const shown_pipeline&) = delete;

    // The tables the filter translates with (and the plan is made from):
    // the composed ones, or those given.
    const translation_tables& tables() const { return composed_ ? *composed_ : tables_; }
    // What is shown goes to the device with no terminal's encoder.
    bool composed() const {
        return composed_ != nullptr || composed_cells_ != nullptr || composed_iso2022_ != nullptr;
    }

    // Where the filter writes.
    filter_destination destination();

private:
    // Composes what the filter and the codec write with the terminal's
    // codeset, where the result is byte for byte the two stages'. False,
    // nothing kept, where it is not.
    bool compose(const translation_tables& tables, const session_codecs& codecs);

    const translation_tables& tables_;
    output_sink& device_;
    std::optional<terminal_output> terminal_encoder_;
    // Own the composed strings and cells; made once, before the relay runs.
    std::unique_ptr<translation_tables> composed_;
    std::unique_ptr<multibyte_composition> composed_cells_;
    std::unique_ptr<iso2022_composition> composed_iso2022_;
};

// Sets up `pipeline` (fresh) for the codecs: the shell's encoder, made in
// `encoders`, and under -t the terminal's decoder.
void build_typed_pipeline(input_pipeline& pipeline, shell_encoders& encoders, const translation_tables& tables,
                          const session_codecs& codecs);

}  // namespace ttyxlat
