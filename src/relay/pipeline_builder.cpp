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
    if (composition == shown_composition::where_possible && codecs.shell.kind == shell_codec_kind::byte_table) {
        auto composed = std::make_unique<translation_tables>();
        if (compose_terminal_tables(tables, *codecs.terminal, *composed)) {
            composed_ = std::move(composed);
            return;
        }
    }
    terminal_encoder_.emplace(*codecs.terminal, device);
}

filter_destination shown_pipeline::destination() {
    if (terminal_encoder_) return filter_destination(*terminal_encoder_);
    return filter_destination(device_);
}

void build_typed_pipeline(input_pipeline& pipeline, shell_encoders& encoders, const translation_tables& tables,
                          const session_codecs& codecs) {
    pipeline = input_pipeline{};
    pipeline.encoder = make_shell_encoder(encoders, tables, codecs.shell);
    if (codecs.terminal) pipeline.terminal_codeset = &codecs.terminal->decoding();
}

}  // namespace ttyxlat
