#include "relay/pipeline_builder.h"

#include "codeset/terminal_composition.h"

namespace ttyxlat {

shown_pipeline::shown_pipeline(filter_state& filter, const translation_tables& tables, const session_codecs& codecs,
                               output_sink& device, shown_reader reader, shown_composition composition)
    : tables_(tables), device_(device) {
    const bool live = reader == shown_reader::live_terminal;
    filter.codec.iso2022.live_terminal = live;
    if (!codecs.terminal) return;
    // Set before the first character is encoded, composed ones included.
    codecs.terminal->fit_columns(live);
    if (composition == shown_composition::where_possible && compose(tables, codecs)) return;
    terminal_encoder_.emplace(*codecs.terminal, device);
}

bool shown_pipeline::compose(const translation_tables& tables, const session_codecs& codecs) {
    terminal_codeset& terminal = *codecs.terminal;
    switch (codecs.shell.kind) {
    case shell_codec_kind::byte_table: {
        auto composed = std::make_unique<translation_tables>();
        if (!compose_terminal_tables(tables, terminal, *composed)) return false;
        composed_ = std::move(composed);
        return true;
    }
    case shell_codec_kind::multi_byte: {
        // The esc( table's strings are the only ones the filter writes
        // beside the codec's text.
        if (tables.escape_table) {
            auto composed = std::make_unique<translation_tables>();
            if (!compose_escape_table(tables, terminal, *composed)) return false;
            composed_ = std::move(composed);
        }
        composed_cells_ = std::make_unique<multibyte_composition>(*codecs.shell.multi_byte, terminal);
        return true;
    }
    case shell_codec_kind::iso2022:
        // Its decoder passes the bytes of the terminal's strings (an OSC
        // title) as they came, which the terminal's encoder reads as UTF-8
        // gathered across its writes: the composition applies that same
        // rule to them. The overlay sets an esc( table aside for such a
        // codeset; were one there, its strings would bypass the decoder.
        if (tables.escape_table) return false;
        composed_iso2022_ = std::make_unique<iso2022_composition>(*codecs.shell.iso2022, terminal);
        return true;
    }
    return false;
}

filter_destination shown_pipeline::destination() {
    if (terminal_encoder_) return filter_destination(*terminal_encoder_);
    return filter_destination(device_, composed_cells_.get(), composed_iso2022_.get());
}

void build_typed_pipeline(input_pipeline& pipeline, shell_encoders& encoders, const translation_tables& tables,
                          const session_codecs& codecs) {
    pipeline = input_pipeline{};
    pipeline.encoder = make_shell_encoder(encoders, tables, codecs.shell);
    if (codecs.terminal) pipeline.terminal_codeset = &codecs.terminal->decoding();
}

}  // namespace ttyxlat
