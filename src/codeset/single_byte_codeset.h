// A single-byte codeset spoken by the shell while the user's terminal speaks
// UTF-8: the byte_table kind of the shell's codec (codeset/shell_codec.h).
// It owns what iconv says of its bytes, apart from any map file: the UTF-8
// string each byte from 0x80 up (and each C0 byte that stands for a letter)
// shows as, the input trie's UTF-8 branches that send those bytes when their
// characters are typed, and iconv's conversion for characters no byte stands
// for alone. codeset/codeset_overlay.h puts the map's tables over these once
// at start-up; the relay reads only the result.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "codeset/codeset_encoder.h"
#include "codeset/codeset_path.h"
#include "codeset/iconv_converter.h"
#include "tables/tables.h"

namespace ttyxlat {

class single_byte_codeset {
public:
    // From a codeset opened both ways and probed (codeset_path.h) on the
    // single-byte path; keeps the conversion from UTF-8, closes the other.
    single_byte_codeset(codeset_conversions conversions, const codeset_probe& probe);
    single_byte_codeset(const single_byte_codeset&) = delete;
    single_byte_codeset& operator=(const single_byte_codeset&) = delete;

    // Present for the bytes the codeset gives a string: every byte from 0x80
    // up (U+FFFD where it converts to nothing) and the C0 letters.
    const string_table& strings() const { return strings_; }
    // The root of the codeset's trie, begun as init_tables' identity root;
    // only the entries root_set names differ from it.
    const input_table& root() const { return root_; }
    // Root entries the codeset wrote: the first byte of a typed character's
    // UTF-8 (a branch, or the character's byte when it is one UTF-8 byte
    // long) and the bytes that are no character alone (they send '*').
    bool root_set(unsigned char b) const { return root_set_[b]; }
    // What the banner counts for these tables.
    std::int32_t table_bytes() const { return table_bytes_; }
    // iconv's conversion of a typed character the trie lacks (a letter and a
    // combining mark the codeset writes as two bytes).
    const codeset_writer& writer() const { return writer_; }

private:
    void add_byte(const codeset_probe& probe, const iconv_converter& codeset_to_utf8, unsigned char b);
    void add_several_characters(const iconv_converter& codeset_to_utf8, unsigned char b);
    void set_root(unsigned char b, input_node node);
    unsigned char* new_buffer(std::size_t size);

    string_table strings_{};
    input_table root_{};
    std::array<bool, 256> root_set_{};
    std::int32_t table_bytes_ = 0;
    codeset_writer writer_;
    std::deque<input_table> child_tables_;
    std::deque<std::vector<unsigned char>> buffers_;
};

}  // namespace ttyxlat
