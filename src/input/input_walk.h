// Translation of the bytes the user types, on their way to the shell. Each
// read goes through a short pipeline of stages, each with its own state
// kept from one read to the next:
//   0. under -t, the terminal's codeset: its bytes become UTF-8 (a
//      character split between reads waits for the rest, a byte that is no
//      character is dropped), mouse reports excepted;
//   1. mouse reports: the three bytes after ESC [ M pass unchanged;
//   2. under -u, UTF-8 assembly: bytes gathered into whole characters, each
//      handed to a character_encoder (refused ones ring the user's bell);
//   3. the input trie (step_input): single bytes, dead keys; where the walk
//      stands is the pipeline's, so the tables stay read-only. When a key
//      breaks a sequence (a dead key and a key its table does not map), the
//      held keys are sent as typed and the breaking key is walked again.
#pragma once

#include "input/mouse_report.h"
#include "codeset/stream_decoder.h"
#include "bytes/bytes.h"
#include "bytes/staging.h"
#include "bytes/typed_character.h"
#include "input/utf8_assembly.h"
#include "tables/tables.h"

namespace ttyxlat {

// What a terminal that speaks another codeset types, on its way into UTF-8.
struct terminal_typing {
    mouse_report_state mouse;
    stream_decoder_state decoding;
    staging_area decoded;
};

// The most UTF-8 bytes one byte a terminal types may become.
constexpr std::size_t most_utf8_per_typed_byte = 4;

struct input_pipeline {
    // Set under -t: the terminal's codeset.
    const multibyte_codeset* terminal_codeset = nullptr;
    terminal_typing terminal;
    mouse_report_state mouse;
    // Set under -u: bytes from 0x80 up form UTF-8 characters, which
    // `encoder` turns into the shell's bytes.
    character_encoder* encoder = nullptr;
    utf8_assembly_state assembly;
    input_cursor cursor;
    // The typed bytes that moved the trie walk away from the root, sent as
    // typed when the sequence breaks. A map's sequences are one byte long
    // (a dead key); the room is for deeper tries.
    unsigned char walked_keys[4] = {};
    int walked_length = 0;
    // The encoder holds a character back to see whether the next combines
    // with it; released before any other byte and at the end of the read.
    bool encoder_holds_character = false;
};

// How many typed bytes one read may take so that what they become for the
// shell surely fits in `room` bytes: a byte alone gives at most one byte,
// a character (two bytes at least) at most the encoder's most, and the first
// byte of a read may complete a character begun in the read before.
std::size_t typed_bytes_fitting(const input_pipeline& pipeline, std::size_t room);

// Translates the n typed bytes, stages what the shell gets and writes it to
// `shell` (one write in the common case), then one BEL per refused character
// to `user`. `staged` is 0 on return. False as soon as a write failed; the
// relay ends then.
bool translate_input(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes,
                     int n, staging_area& staging, output_sink& shell, output_sink& user);

// The typed input has ended for good (a file or a pipe): what the pipeline
// still holds (the keys of an unfinished dead-key sequence, a character the
// encoder kept back) is sent as typed, so nothing before the end is lost.
// Written like translate_input's result. False when a write failed.
bool finish_input(input_pipeline& pipeline, staging_area& staging, output_sink& shell, output_sink& user);

}  // namespace ttyxlat
