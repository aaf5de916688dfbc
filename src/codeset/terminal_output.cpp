#include "codeset/terminal_output.h"

#include <cstring>

#include "bytes/bytes.h"
#include "bytes/utf8.h"

namespace ttyxlat {

namespace {

// The bytes after the first of a character whose lead is `lead`, all in hand.
bool valid_rest(const unsigned char* character, const utf8_lead& lead) {
    if (character[1] < lead.next_low || character[1] > lead.next_high) return false;
    for (int j = 2; j < lead.length; ++j)
        if (character[j] < 0x80 || character[j] > 0xBF) return false;
    return true;
}

}  // namespace

bool terminal_output::write_buffer() {
    const int count = buffered_;
    buffered_ = 0;
    return count == 0 || terminal_.write_bytes(buffer_, static_cast<std::size_t>(count));
}

bool terminal_output::make_room() { return buffered_ < buffer_limit || write_buffer(); }

bool terminal_output::put_character(const unsigned char* utf8, int length) {
    if (!make_room()) return false;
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
        std::uint32_t code_point;
        int length;
        if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
            const unsigned char second = bytes[i + 1];
            const unsigned char third = bytes[i + 2];
            code_point = (b & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (third & 0x3Fu);
            // Continuation bytes, no overlong form, no surrogate.
            if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80 || code_point < 0x800 ||
                (code_point >= 0xD800 && code_point <= 0xDFFF))
                break;
            length = 3;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (bytes[i + 1] & 0xC0) == 0x80) {
            code_point = (b & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
            length = 2;
        } else {
            break;
        }
        const terminal_cell& cell = codeset_.cell(code_point);
        if (cell.state == 0 || cell.state == terminal_cell_long) break;
        std::memcpy(out, cell.bytes, sizeof cell.bytes);
        out += cell.state - 1;
        i += length;
    }
    buffered_ = static_cast<int>(out - buffer_);
    return i;
}

bool terminal_output::convert(const unsigned char* bytes, int n) {
    int i = 0;
    while (i < n) {
        if (unfinished_count_ == 0) {
            // ASCII and characters met before, the bulk of any text, at once.
            i = convert_known(bytes, i, n);
            if (i == n) break;
        }
        const unsigned char b = bytes[i];
        if (unfinished_count_ > 0) {
            if (b < next_low_ || b > next_high_) {
                // Not UTF-8: each byte gathered shows, and b is taken afresh.
                if (!put_replacements(unfinished_count_)) return false;
                unfinished_count_ = 0;
                continue;
            }
            unfinished_[unfinished_count_++] = b;
            next_low_ = 0x80;
            next_high_ = 0xBF;
            ++i;
            if (unfinished_count_ == expected_length_) {
                unfinished_count_ = 0;
                if (!put_character(unfinished_, expected_length_)) return false;
            }
            continue;
        }
        if (!make_room()) return false;
        if (b < 0x80) {
            buffer_[buffered_++] = b;
            ++i;
            continue;
        }
        const utf8_lead lead = classify_utf8_lead(b);
        if (lead.length == 0) {
            if (!put_replacements(1)) return false;
            ++i;
            continue;
        }
        if (i + lead.length <= n && valid_rest(bytes + i, lead)) {
            // A whole character met for the first time, or beyond U+FFFF.
            if (!put_character(bytes + i, lead.length)) return false;
            i += lead.length;
            continue;
        }
        // Cut by the end of this flush, or invalid: byte by byte.
        unfinished_[0] = b;
        unfinished_count_ = 1;
        expected_length_ = lead.length;
        next_low_ = lead.next_low;
        next_high_ = lead.next_high;
        ++i;
    }
    return true;
}

bool terminal_output::write_bytes(const unsigned char* bytes, std::size_t count) {
    if (!passing_) return convert(bytes, static_cast<int>(count)) && write_buffer();
    // Translation off: the bytes go out after what was converted before.
    while (count > 0) {
        if (!make_room()) return false;
        const std::size_t room = static_cast<std::size_t>(buffer_limit - buffered_);
        const std::size_t taken = count < room ? count : room;
        std::memcpy(buffer_ + buffered_, bytes, taken);
        buffered_ += static_cast<int>(taken);
        bytes += taken;
        count -= taken;
    }
    return write_buffer();
}

bool terminal_output::translation_switched(bool on, staging_area& staging) {
    if (on != passing_) return true;
    if (!flush_staged(staging, *this)) return false;
    if (!on && unfinished_count_ > 0) {
        // The shell's raw bytes must not complete a character begun before.
        const int unfinished = unfinished_count_;
        unfinished_count_ = 0;
        if (!put_replacements(unfinished) || !write_buffer()) return false;
    }
    passing_ = !on;
    return true;
}

bool terminal_output::finish() {
    const int unfinished = unfinished_count_;
    unfinished_count_ = 0;
    return put_replacements(unfinished) && write_buffer();
}

}  // namespace ttyxlat
