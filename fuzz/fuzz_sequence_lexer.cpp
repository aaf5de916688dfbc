// The sequence lexer on any bytes, cut into blocks at points taken from the
// input and read as its consumers read it (text in ground skipped to the
// next ESC, the rest byte by byte): the events and the state after the
// blocks must be those of the whole stream read byte by byte, and the
// modes a program leaves set must be the same. Where reads split the
// stream never changes what a sequence is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "output/program_modes.h"
#include "sequence/sequence_lexer.h"

using ttyxlat::fuzzing::check;

namespace {

// An event with the lexer's data for it, as text.
void record(std::string& events, const ttyxlat::sequence_lexer& lexer, ttyxlat::lexer_event event) {
    events += static_cast<char>('0' + static_cast<int>(event));
    switch (event) {
    case ttyxlat::lexer_event::csi_parameter:
        events += std::to_string(lexer.parameter);
        break;
    case ttyxlat::lexer_event::csi_dispatch:
        events += std::to_string(lexer.parameter);
        events += static_cast<char>(lexer.private_marker);
        [[fallthrough]];
    case ttyxlat::lexer_event::escape_dispatch:
        events += std::to_string(lexer.intermediate_count);
        events += static_cast<char>(lexer.final_byte);
        break;
    default:
        break;
    }
    events += ' ';
}

void check_invariants(const ttyxlat::sequence_lexer& lexer, ttyxlat::lexer_event event, unsigned char c) {
    check(lexer.parameter >= 0 && lexer.parameter <= ttyxlat::sequence_lexer::largest_parameter,
          "a parameter outside its range");
    check(lexer.reading >= 0 && lexer.reading <= ttyxlat::sequence_lexer::largest_parameter,
          "a parameter being read outside its range");
    if (c == 0x18 || c == 0x1A) check(ttyxlat::in_ground(lexer), "CAN or SUB left a sequence open");
    if (c == 0x1B && event == ttyxlat::lexer_event::none)
        check(!ttyxlat::in_ground(lexer), "ESC began no sequence");
    if (event == ttyxlat::lexer_event::csi_dispatch || event == ttyxlat::lexer_event::escape_dispatch)
        check(ttyxlat::in_ground(lexer), "a dispatched sequence stayed open");
}

// A control acting in ground is the one event the consumers' skipping of
// text leaves out: it changes no state.
bool recorded(ttyxlat::lexer_event event, bool was_in_ground) {
    return event != ttyxlat::lexer_event::none && !(was_in_ground && event == ttyxlat::lexer_event::control);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::sequence_lexer whole;
    std::string whole_events;
    for (unsigned char c : stream) {
        const bool was_in_ground = ttyxlat::in_ground(whole);
        const ttyxlat::lexer_event event = ttyxlat::lex_byte(whole, c);
        check_invariants(whole, event, c);
        if (recorded(event, was_in_ground)) record(whole_events, whole, event);
    }

    ttyxlat::sequence_lexer in_blocks;
    std::string block_events;
    ttyxlat::program_modes block_modes;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        ttyxlat::follow_program_modes(block_modes, bytes, n);
        int i = 0;
        while (i < n) {
            if (ttyxlat::in_ground(in_blocks)) {
                const int end = ttyxlat::end_of_ground_text(bytes, i, n);
                check(end >= i && end <= n, "a text run outside the block");
                for (int k = i; k < end; ++k) check(bytes[k] != 0x1B, "a text run holds ESC");
                i = end;
                if (i == n) break;
            }
            const bool was_in_ground = ttyxlat::in_ground(in_blocks);
            const ttyxlat::lexer_event event = ttyxlat::lex_byte(in_blocks, bytes[i++]);
            if (recorded(event, was_in_ground)) record(block_events, in_blocks, event);
        }
    });
    check(block_events == whole_events, "splitting the stream changed the events");
    check(ttyxlat::fuzzing::same_lexer_state(in_blocks, whole), "splitting the stream changed the lexer's state");

    ttyxlat::program_modes whole_modes;
    ttyxlat::follow_program_modes(whole_modes, stream.data(), static_cast<int>(stream.size()));
    check(whole_modes.changed == block_modes.changed, "splitting the stream changed the modes followed");
    unsigned char undo[ttyxlat::most_mode_undo_bytes];
    const int length = ttyxlat::undo_program_modes(whole_modes, undo);
    check(length >= 0 && length <= ttyxlat::most_mode_undo_bytes, "the undo sequences overflow their room");
    ttyxlat::program_modes after_undo = whole_modes;
    ttyxlat::follow_program_modes(after_undo, undo, length);
    if (ttyxlat::in_ground(whole_modes.sequences))
        check(after_undo.changed == 0, "the undo sequences leave a mode set");
    return 0;
}
