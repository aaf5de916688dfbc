/*
 * Converts UTF-8 text into the terminal's codeset, gathering the result in one buffer that goes to
 * the sink when it is full or when a write is asked for. Bytes reach it through take, which copies
 * them raw or hands them to a conversion that alternates between a fast loop over known table
 * cells and a byte-by-byte path. Both paths append at buffered_, and unfinished_ carries a split
 * character into the next call. A flush leaves that character waiting, so finish has to end the
 * output.
 */
#include "codeset/terminal_output.h"

#include <cstring>

#include "bytes/bytes.h"

namespace ttyxlat {

bool terminal_output::write_buffer() {
    const int count = buffered_;
    // Cleared before the write, so the bytes of a failed write are dropped, not sent again.
    buffered_ = 0;
    return count == 0 || terminal_.write_bytes(buffer_, static_cast<std::size_t>(count));
}

bool terminal_output::make_room() { return buffered_ < buffer_limit || write_buffer(); }

bool terminal_output::put_character(const unsigned char* utf8, int length) {
    if (!make_room()) return false;
    // make_room leaves buffered_ below buffer_limit, and the most_bytes of space past that limit
    // hold whatever one encode writes.
    buffered_ += codeset_.encode(utf8, length, buffer_ + buffered_);
    return true;
}

bool terminal_output::put_replacements(int count) {
    for (int i = 0; i < count; ++i)
        if (!put_character(replacement_character, sizeof replacement_character)) return false;
    return true;
}

int terminal_output::convert_known(const unsigned char* bytes, int i, int n) {
    unsigned char* out = buffer_ + buffered_;
    unsigned char* const full = buffer_ + buffer_limit;
    while (i < n && out < full) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        char32_t code_point;
        const int length = whole_utf8_below_10000(bytes + i, n - i, code_point);
        if (length == 0) break;
        const terminal_cell& cell = codeset_.cell(code_point);
        if (cell.state == 0 || cell.state == terminal_cell_long) break;
        // All 7 bytes are copied whatever the count, and out advances by the real one: state 3
        // keeps 2 bytes and the next character overwrites the rest. The space past the limit takes
        // the excess.
        std::memcpy(out, cell.bytes, sizeof cell.bytes);
        out += cell.state - 1;
        i += length;
    }
    buffered_ = static_cast<int>(out - buffer_);
    return i;
}

bool terminal_output::convert(const unsigned char* bytes, int n) {
    const auto put_byte = [this](unsigned char b) {
        if (!make_room()) return false;
        buffer_[buffered_++] = b;
        return true;
    };
    const auto put = [this](const unsigned char* utf8, int length) { return put_character(utf8, length); };
    int i = 0;
    while (i < n) {
        if (unfinished_.count == 0) {
            // ASCII and characters met before, the bulk of any text, at once.
            i = convert_known(bytes, i, n);
            if (i == n) break;
        }
        // A character met for the first time, beyond U+FFFF, cut by the
        // end of this read, or not UTF-8: byte by byte.
        if (!take_utf8_byte(unfinished_, bytes[i], put_byte, put)) return false;
        ++i;
    }
    return true;
}

bool terminal_output::pass(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        if (!make_room()) return false;
        const std::size_t room = static_cast<std::size_t>(buffer_limit - buffered_);
        const std::size_t taken = count < room ? count : room;
        std::memcpy(buffer_ + buffered_, bytes, taken);
        buffered_ += static_cast<int>(taken);
        bytes += taken;
        count -= taken;
    }
    return true;
}

bool terminal_output::take(const unsigned char* bytes, int count) {
    // Translation off: the bytes go out after what was converted before.
    if (passing_) return pass(bytes, static_cast<std::size_t>(count));
    return convert(bytes, count);
}

bool terminal_output::write_bytes(const unsigned char* bytes, std::size_t count) {
    return take(bytes, static_cast<int>(count)) && write_buffer();
}

bool terminal_output::switch_translation(bool on, staging_area& staging) {
    // passing_ is the opposite of on, so differing values mean the mode is already set.
    if (on != passing_) return true;
    // Staged bytes belong to the old mode, so they are taken before passing_ changes.
    if (!flush_staged(staging, *this)) return false;
    if (!on && unfinished_.count > 0) {
        // The shell's raw bytes must not complete a character begun before.
        const int unfinished = unfinished_.count;
        unfinished_.count = 0;
        // One U+FFFD per byte held: two bytes of a three-byte character give two.
        if (!put_replacements(unfinished) || !write_buffer()) return false;
    }
    passing_ = !on;
    return true;
}

bool terminal_output::finish() {
    const int unfinished = unfinished_.count;
    unfinished_.count = 0;
    return put_replacements(unfinished) && write_buffer();
}

}  // namespace ttyxlat
