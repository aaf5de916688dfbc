#include "codeset/iso2022_encoder.h"

#include <cstring>

namespace ttyxlat {

namespace {

constexpr int converted_room = 64;

// iconv's bytes for a character (or a base and its marks), from the initial
// state and flushed (a converter may hold a character back to see whether a
// combining mark follows): 0 when the codeset does not have it.
int convert_text(const iconv_converter& converter, const unsigned char* utf8, int length, unsigned char* converted) {
    if (length <= 0 || length > max_cluster_bytes) return 0;
    const conversion_result done =
        converter.convert_whole(utf8, static_cast<std::size_t>(length), converted, converted_room);
    return done.stop == conversion_stop::done ? static_cast<int>(done.made) : 0;
}

struct writer {
    unsigned char* out;
    int count = 0;
    bool overflow = false;

    void put(const unsigned char* bytes, int k) {
        if (count + k > max_encoded_character) {
            overflow = true;
            return;
        }
        std::memcpy(out + count, bytes, static_cast<std::size_t>(k));
        count += k;
    }
    void put(const char* bytes) { put(reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(std::strlen(bytes))); }
    void put(unsigned char byte) { put(&byte, 1); }
};

}  // namespace

int iso2022_encoder::encode(const typed_character& character, unsigned char* out) {
    return encode_text(character.bytes, character.length, out);
}

int iso2022_encoder::encode_cluster(const unsigned char* utf8, int length, unsigned char* out) {
    return encode_text(utf8, length, out);
}

int iso2022_encoder::encode_text(const unsigned char* utf8, int utf8_length, unsigned char* out) {
    unsigned char converted[converted_room];
    const int length = convert_text(codeset_.utf8_to_codeset(), utf8, utf8_length, converted);
    if (length <= 0) return 0;

    // Read iconv's bytes as a decoder would, from the initial state, and
    // write each character with only what the shell's side lacks.
    shift_state read;
    shift_state told = shell_side_;
    writer written{out};
    bool any_character = false;
    int i = 0;
    while (i < length) {
        const unsigned char c = converted[i];
        if (c == iso2022::escape) {
            const int index = match_designation(codeset_, converted + i, length - i);
            if (index >= 0) {
                const designation& made = designations[index];
                designate(read, made.slot, made.set);
                i += static_cast<int>(std::strlen(made.bytes));
                continue;
            }
            const single_shift single = i + 1 < length ? single_shift_named(converted[i + 1]) : single_shift::none;
            if (single != single_shift::none) {
                read.single_shift = single;
                i += 2;
                continue;
            }
            return 0;  // nothing the decoder would read back
        }
        if (codeset_.has_locking_shifts() && (c == iso2022::shift_out || c == iso2022::shift_in)) {
            lock_shift(read, c);
            ++i;
            continue;
        }
        const g_slot slot = next_slot(read);
        const int g = static_cast<int>(slot);
        const charset set = active_set(codeset_, read);
        const int width = bytes_per_character(set) > 0 ? bytes_per_character(set) : 1;
        if (i + width > length) return 0;
        if (told.g[g] != set && set != charset::codeset_initial) {
            const designation* made = designation_of(codeset_, slot, set);
            if (!made) return 0;
            written.put(made->bytes);
            designate(told, slot, set);
        }
        if (slot == g_slot::g0 && told.invoked == g_slot::g1) {
            written.put(iso2022::shift_in);
            lock_shift(told, iso2022::shift_in);
        } else if (slot == g_slot::g1 && told.invoked != g_slot::g1) {
            written.put(invocation_of(slot).once);
            lock_shift(told, iso2022::shift_out);
        } else {
            written.put(invocation_of(slot).each);  // a single shift: before each character
        }
        written.put(converted + i, width);
        end_character(read);
        any_character = true;
        i += width;
    }
    if (!any_character || written.overflow) return 0;
    shell_side_ = told;
    return written.count;
}

// Each read's characters end as a line does: G0 ASCII, nothing shifted, and
// only a header's designations kept.
shift_state iso2022_encoder::after_release() const {
    shift_state after = shell_side_;
    begin_line(codeset_, after);
    return after;
}

bool iso2022_encoder::holding() const {
    const shift_state after = after_release();
    for (int g = 0; g < g_slot_count; ++g)
        if (shell_side_.g[g] != after.g[g]) return true;
    return shell_side_.invoked != after.invoked;
}

int iso2022_encoder::release(unsigned char* out) {
    writer written{out};
    if (shell_side_.invoked == g_slot::g1) written.put(iso2022::shift_in);
    if (shell_side_.g[0] != charset::ascii) {
        const designation* ascii = designation_of(codeset_, g_slot::g0, charset::ascii);
        if (ascii) written.put(ascii->bytes);
    }
    shell_side_ = after_release();
    return written.count;
}

}  // namespace ttyxlat
