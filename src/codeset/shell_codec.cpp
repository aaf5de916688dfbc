/*
 * Passes each decoding call on to the decoder of the codec's kind. Every call builds a short-lived
 * view over the caller's shell_decoder, so whatever must outlast the call, such as a character
 * begun in one read and finished in the next, lives in shell_codec_state. The byte_table kind
 * holds nothing between bytes, so it answers true wherever there is something to cut or end. A
 * false, or -1 from a run, comes back unchanged from the decoder underneath.
 */
#include "codeset/shell_codec.h"

#include "bytes/bytes.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

namespace {

// Dereferences codec.multi_byte, which is set for the multi_byte kind alone, so the kind must be
// known first. The `true` makes invalid bytes show as U+FFFD instead of vanishing.
stream_decoder stream_of(shell_decoder& decoder) {
    return stream_decoder{decoder.state.stream, *decoder.codec.multi_byte, decoder.staging, decoder.out, true,
                          decoder.composed_cells};
}

iso2022_output iso2022_of(shell_decoder& decoder) {
    return iso2022_output{decoder.state.iso2022, *decoder.codec.iso2022, decoder.staging, decoder.out,
                          decoder.composed_iso2022};
}

}  // namespace

bool cut_codeset_character_before(shell_decoder& decoder, unsigned char c, int off_byte) {
    switch (decoder.codec.kind) {
    case shell_codec_kind::byte_table:
        return true;
    case shell_codec_kind::multi_byte: {
        if (!holding_character(decoder.state.stream)) return true;
        // With a lead byte held, a letter passes uncut, as it may be the trail; ESC cuts. An
        // off_byte of -1 equals no unsigned char, so control bytes alone cut then.
        if (!is_control(c) && c != off_byte) return true;
        stream_decoder converter = stream_of(decoder);
        return cut_character(converter);
    }
    case shell_codec_kind::iso2022: {
        if (c != off_byte || !partial_character_held(decoder.state.iso2022)) return true;
        iso2022_output iso2022 = iso2022_of(decoder);
        return cut_partial_character(iso2022);
    }
    }
    return true;
}

bool decode_codeset_byte(shell_decoder& decoder, unsigned char c, lexer_state before, lexer_event event,
                         const sequence_lexer& lexer) {
    switch (decoder.codec.kind) {
    case shell_codec_kind::byte_table:
        break;  // inline in the header
    case shell_codec_kind::multi_byte: {
        stream_decoder converter = stream_of(decoder);
        return decode_stream_byte(converter, c);
    }
    case shell_codec_kind::iso2022: {
        iso2022_output iso2022 = iso2022_of(decoder);
        return decode_output_byte(iso2022, c, before, event, lexer);
    }
    }
    return true;
}

int decode_shell_run(shell_decoder& decoder, const unsigned char* bytes, int i, int end, sequence_lexer* lexer) {
    if (decoder.codec.kind == shell_codec_kind::iso2022) {
        iso2022_output iso2022 = iso2022_of(decoder);
        return decode_output_text(iso2022, bytes, i, end, lexer);
    }
    // Any kind but iso2022 lands here, so decodes_runs must hold for the codec: a byte_table codec
    // has a null multi_byte.
    stream_decoder converter = stream_of(decoder);
    return decode_stream_run(converter, bytes, i, end);
}

bool cut_shell_character(shell_decoder& decoder) {
    switch (decoder.codec.kind) {
    case shell_codec_kind::byte_table:
        return true;
    case shell_codec_kind::multi_byte: {
        stream_decoder converter = stream_of(decoder);
        return cut_character(converter);
    }
    case shell_codec_kind::iso2022: {
        iso2022_output iso2022 = iso2022_of(decoder);
        return cut_partial_character(iso2022);
    }
    }
    return true;
}

bool finish_shell_decoding(shell_decoder& decoder) {
    // Without escape sequences to keep pending, the other kinds end with the plain cut.
    if (decoder.codec.kind != shell_codec_kind::iso2022) return cut_shell_character(decoder);
    iso2022_output iso2022 = iso2022_of(decoder);
    return finish_iso2022_output(iso2022);
}

bool end_composed_character(shell_decoder& decoder) {
    if (decoder.codec.kind != shell_codec_kind::iso2022) return true;
    iso2022_output iso2022 = iso2022_of(decoder);
    return end_terminal_character(iso2022);
}

}  // namespace ttyxlat
