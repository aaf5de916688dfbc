#include "input/input_walk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bytes/utf8.h"
#include "input/character_cluster.h"

namespace ttyxlat {

namespace {

enum class character_outcome { sent, refused, write_failed };

character_outcome encode(input_pipeline& pipeline, const typed_character& character, staging_area& staging,
                         output_sink& shell) {
    unsigned char encoded[max_encoded_character];
    const int count = pipeline.encoder->encode(character, encoded);
    pipeline.encoder_holds_character = pipeline.encoder->holding();
    if (count == 0) return character_outcome::refused;
    if (count > 0 && !stage_bytes(staging, shell, encoded, std::min(count, max_encoded_character)))
        return character_outcome::write_failed;
    return character_outcome::sent;
}

bool count_outcome(character_outcome outcome, int& refused) {
    if (outcome == character_outcome::refused) ++refused;
    return outcome != character_outcome::write_failed;
}

// A sequence broke: the bytes held for it are sent as they would be with no
// map, so a dead key never eats a key. Under -u they go as the characters
// they make; an incomplete one is dropped, as when typed alone.
bool release_walked_keys(input_pipeline& pipeline, staging_area& staging, output_sink& shell, int& refused) {
    pipeline.cursor = input_cursor{};
    const int length = pipeline.walked_length;
    pipeline.walked_length = 0;
    if (!pipeline.encoder) return stage_bytes(staging, shell, pipeline.walked_keys, length);
    utf8_assembly_state assembly;
    for (int i = 0; i < length; ++i) {
        const unsigned char b = pipeline.walked_keys[i];
        switch (assemble_utf8(assembly, b, false)) {
        case utf8_assembly_result::single_byte:
            if (!stage_byte(staging, shell, b)) return false;
            break;
        case utf8_assembly_result::incomplete:
            break;
        case utf8_assembly_result::character_complete:
            if (!count_outcome(encode(pipeline, assembly.character, staging, shell), refused)) return false;
            break;
        }
    }
    return true;
}

bool walk_byte(input_pipeline& pipeline, const translation_tables& tables, unsigned char b,
               staging_area& staging, output_sink& shell, int& refused) {
    if (breaks_sequence(pipeline.cursor, b) && !release_walked_keys(pipeline, staging, shell, refused)) return false;
    const int result = step_input(tables, pipeline.cursor, b);
    if (!pipeline.cursor.at_root()) {
        if (pipeline.walked_length < static_cast<int>(sizeof pipeline.walked_keys)) pipeline.walked_keys[pipeline.walked_length++] = b;
        return true;
    }
    pipeline.walked_length = 0;
    if (result == 0) return true;  // mapped to nothing
    return stage_byte(staging, shell, static_cast<unsigned char>(result & 0xFF));
}

// Dead-key tables map single bytes: a character after a dead key ends that
// sequence, and the dead key goes first.
bool encode_character(input_pipeline& pipeline, staging_area& staging, output_sink& shell, int& refused) {
    if (!pipeline.cursor.at_root() && !release_walked_keys(pipeline, staging, shell, refused)) return false;
    return count_outcome(encode(pipeline, pipeline.assembly.character, staging, shell), refused);
}

bool release_held_character(input_pipeline& pipeline, staging_area& staging, output_sink& shell) {
    if (!pipeline.encoder_holds_character) return true;
    pipeline.encoder_holds_character = false;
    unsigned char encoded[max_encoded_character];
    const int count = pipeline.encoder->release(encoded);
    return count <= 0 || stage_bytes(staging, shell, encoded, std::min(count, max_encoded_character));
}

// The end of the combining marks typed right after `from` in this read,
// each a whole UTF-8 character no map keeps out, together at most `room`
// bytes; `from` when none follows. A mark cut by the end of the read is not
// counted: it goes as the next read's own.
int end_of_marks(const translation_tables& tables, const unsigned char* bytes, int from, int n, int room) {
    int at = from;
    while (at < n && may_begin_mark(bytes[at])) {
        utf8_assembly_state scan;
        utf8_assembly_result result = utf8_assembly_result::single_byte;
        int end = at;
        while (end < n) {
            result = assemble_utf8(scan, bytes[end], tables.input_set_by_map[bytes[end]]);
            ++end;
            if (result != utf8_assembly_result::incomplete) break;
        }
        // The span must be exactly one character: an assembly cut short and
        // begun again would leave bytes that are no character of their own.
        if (result != utf8_assembly_result::character_complete || end - at > room ||
            end - at != utf8_length(bytes[at]) ||
            !is_combining_mark(decode_utf8(scan.character.bytes, scan.character.length)))
            break;
        room -= end - at;
        at = end;
    }
    return at;
}

// A typed ASCII byte that a combining mark may follow as its base: printable,
// and neither a map's byte nor part of a dead-key walk.
bool may_be_base(const input_pipeline& pipeline, const translation_tables& tables, unsigned char b) {
    return b > 0x20 && b < 0x7F && !tables.input_set_by_map[b] && pipeline.cursor.at_root();
}

// A base and the marks typed after it, as the codeset writes the composed
// text, else the text as typed; when it writes neither whole, each character
// goes as it would alone.
bool encode_cluster(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* cluster,
                    int length, staging_area& staging, output_sink& shell, int& refused) {
    if (!release_held_character(pipeline, staging, shell)) return false;
    if (!pipeline.cursor.at_root() && !release_walked_keys(pipeline, staging, shell, refused)) return false;
    unsigned char composed[max_cluster_bytes];
    const int composed_length = compose_cluster(cluster, length, composed);
    unsigned char encoded[max_encoded_character];
    int count = pipeline.encoder->encode_cluster(composed, composed_length, encoded);
    const bool composed_differs =
        composed_length != length || std::memcmp(composed, cluster, static_cast<std::size_t>(length)) != 0;
    if (count == 0 && composed_differs) count = pipeline.encoder->encode_cluster(cluster, length, encoded);
    if (count > 0) {
        pipeline.encoder_holds_character = pipeline.encoder->holding();
        return stage_bytes(staging, shell, encoded, std::min(count, max_encoded_character));
    }
    for (int at = 0; at < length;) {
        typed_character character;
        // Never zero or past the end, so the walk always moves on.
        character.length = std::clamp(utf8_length(cluster[at]), 1, length - at);
        std::memcpy(character.bytes, cluster + at, static_cast<std::size_t>(character.length));
        at += character.length;
        if (character.length == 1) {
            if (!release_held_character(pipeline, staging, shell) ||
                !walk_byte(pipeline, tables, character.bytes[0], staging, shell, refused))
                return false;
        } else if (!count_outcome(encode(pipeline, character, staging, shell), refused)) {
            return false;
        }
    }
    return true;
}

constexpr auto bell_run = [] {
    std::array<unsigned char, 64> bells{};
    bells.fill(bell_byte);
    return bells;
}();

bool ring_bells(output_sink& user, int bells) {
    while (bells > 0) {
        const int count = std::min(bells, static_cast<int>(bell_run.size()));
        if (!user.write_bytes(bell_run.data(), static_cast<std::size_t>(count))) return false;
        bells -= count;
    }
    return true;
}

// Without a codeset: each byte walks the trie on its own.
bool walk_bytes(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes,
                int n, staging_area& staging, output_sink& shell) {
    int no_refusals = 0;  // without an encoder nothing is refused
    for (int i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (pass_mouse_report_byte(pipeline.mouse, b)) {
            if (!stage_byte(staging, shell, b)) return false;
        } else if (!walk_byte(pipeline, tables, b, staging, shell, no_refusals)) {
            return false;
        }
    }
    return true;
}

// Under -u: bytes from 0x80 up are gathered into characters first. Counts
// the characters refused in `refused`.
bool assemble_and_walk(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes,
                       int n, staging_area& staging, output_sink& shell, int& refused) {
    for (int i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (pass_mouse_report_byte(pipeline.mouse, b)) {
            if (!release_held_character(pipeline, staging, shell) || !stage_byte(staging, shell, b)) return false;
            continue;
        }
        switch (assemble_utf8(pipeline.assembly, b, tables.input_set_by_map[b])) {
        case utf8_assembly_result::single_byte: {
            const bool mark_next = i + 1 < n && may_begin_mark(bytes[i + 1]);
            const int marks_end = mark_next && may_be_base(pipeline, tables, b)
                                      ? end_of_marks(tables, bytes, i + 1, n, max_cluster_bytes - 1)
                                      : i + 1;
            if (marks_end > i + 1) {
                if (!encode_cluster(pipeline, tables, bytes + i, marks_end - i, staging, shell, refused))
                    return false;
                i = marks_end - 1;
                break;
            }
            if (!release_held_character(pipeline, staging, shell) ||
                !walk_byte(pipeline, tables, b, staging, shell, refused))
                return false;
            break;
        }
        case utf8_assembly_result::incomplete:
            break;
        case utf8_assembly_result::character_complete: {
            const typed_character& base = pipeline.assembly.character;
            const bool mark_next = i + 1 < n && may_begin_mark(bytes[i + 1]);
            const int marks_end = mark_next ? end_of_marks(tables, bytes, i + 1, n, max_cluster_bytes - base.length)
                                            : i + 1;
            if (marks_end > i + 1) {
                unsigned char cluster[max_cluster_bytes];
                std::memcpy(cluster, base.bytes, static_cast<std::size_t>(base.length));
                std::memcpy(cluster + base.length, bytes + i + 1, static_cast<std::size_t>(marks_end - i - 1));
                if (!encode_cluster(pipeline, tables, cluster, base.length + marks_end - i - 1, staging, shell,
                                    refused))
                    return false;
                i = marks_end - 1;
                break;
            }
            if (!encode_character(pipeline, staging, shell, refused)) return false;
            break;
        }
        }
    }
    // A keystroke never waits for the next one.
    return release_held_character(pipeline, staging, shell);
}

// The stages after the terminal's codeset, on UTF-8.
bool walk_typed(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes, int n,
                staging_area& staging, output_sink& shell, int& refused) {
    return pipeline.encoder ? assemble_and_walk(pipeline, tables, bytes, n, staging, shell, refused)
                            : walk_bytes(pipeline, tables, bytes, n, staging, shell);
}

// Where the terminal's decoded bytes go: on through the other stages.
class decoded_typing final : public output_sink {
public:
    decoded_typing(input_pipeline& pipeline, const translation_tables& tables, staging_area& staging,
                   output_sink& shell, int& refused)
        : pipeline_(pipeline), tables_(tables), staging_(staging), shell_(shell), refused_(refused) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        return walk_typed(pipeline_, tables_, bytes, static_cast<int>(count), staging_, shell_, refused_);
    }

private:
    input_pipeline& pipeline_;
    const translation_tables& tables_;
    staging_area& staging_;
    output_sink& shell_;
    int& refused_;
};

// A typed byte that goes on as it is: a mouse report's three bytes are
// numbers, not characters, and a byte from 0x80 up that a map file's input
// section maps is the terminal's own byte, which the map names.
bool passes_undecoded(terminal_typing& terminal, const translation_tables& tables, unsigned char b) {
    if (pass_mouse_report_byte(terminal.mouse, b)) return true;
    return b >= 0x80 && tables.input_set_by_map[b];
}

// Under -t: the terminal's bytes decoded into UTF-8 for the other stages.
bool decode_typed(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes, int n,
                  staging_area& staging, output_sink& shell, int& refused) {
    terminal_typing& terminal = pipeline.terminal;
    decoded_typing next(pipeline, tables, staging, shell, refused);
    stream_decoder decoder{terminal.decoding, *pipeline.terminal_codeset, terminal.decoded, next, false};
    const bool map_keys = tables.input_mapping || tables.dead_key != 0;
    int i = 0;
    while (i < n) {
        if (mouse_report_idle(terminal.mouse) && !map_keys) {
            // Up to the next ESC, which may begin a mouse report.
            i = decode_stream_run(decoder, bytes, i, n);
            if (i < 0) return false;
            if (i == n) break;
        }
        const unsigned char b = bytes[i++];
        // A character begun before an undecoded byte is cut (and dropped).
        const bool decoded = passes_undecoded(terminal, tables, b)
                                 ? cut_character(decoder) && stage_byte(terminal.decoded, next, b)
                                 : decode_stream_byte(decoder, b);
        if (!decoded) return false;
    }
    return flush_staged(terminal.decoded, next);
}

}  // namespace

std::size_t typed_bytes_fitting(const input_pipeline& pipeline, std::size_t room) {
    const std::size_t most =
        pipeline.encoder ? static_cast<std::size_t>(pipeline.encoder->most_bytes_per_character()) : 1;
    std::size_t fitting = room;
    if (most > 1) {
        if (room < most) return 0;
        const std::size_t per_byte = (most + 1) / 2;
        fitting = (room - most) / per_byte + 1;
    }
    return pipeline.terminal_codeset ? fitting / most_utf8_per_typed_byte : fitting;
}

bool translate_input(input_pipeline& pipeline, const translation_tables& tables, const unsigned char* bytes,
                     int n, staging_area& staging, output_sink& shell, output_sink& user) {
    int refused = 0;
    const bool walked = pipeline.terminal_codeset
                            ? decode_typed(pipeline, tables, bytes, n, staging, shell, refused)
                            : walk_typed(pipeline, tables, bytes, n, staging, shell, refused);
    if (!walked) return false;
    if (staging.staged > 0 && !flush_staged(staging, shell)) return false;
    return ring_bells(user, refused);
}

bool finish_input(input_pipeline& pipeline, staging_area& staging, output_sink& shell, output_sink& user) {
    int refused = 0;
    if (pipeline.walked_length > 0 && !release_walked_keys(pipeline, staging, shell, refused)) return false;
    if (pipeline.encoder && !release_held_character(pipeline, staging, shell)) return false;
    if (staging.staged > 0 && !flush_staged(staging, shell)) return false;
    return ring_bells(user, refused);
}

}  // namespace ttyxlat
