#include "codeset/single_byte_codeset.h"

#include <cstring>
#include <utility>

#include "bytes/bytes.h"
#include "bytes/utf8.h"

namespace ttyxlat {

namespace {

constexpr int utf8_room = 4;
constexpr std::int32_t asterisk = 0x2A;
constexpr std::int32_t input_table_bytes = 4096;

// A C0 byte that stands for a letter (VISCII's Vietnamese capitals) rather
// than a control: printable, so neither C0, DEL nor C1.
bool is_letter_at_control_byte(const codeset_probe& probe, unsigned char b) {
    if (b >= 0x20 || probe.kinds[b] != lone_byte::character) return false;
    const unsigned char* utf8 = probe.utf8[b];
    if (utf8[0] < 0x80) return false;
    return !(utf8[0] == 0xC2 && utf8[1] < 0xA0);
}

}  // namespace

single_byte_codeset::single_byte_codeset(codeset_conversions conversions, const codeset_probe& probe)
    : writer_(std::move(conversions.utf8_to_codeset)) {
    // The identity root of init_tables, so that an entry the codeset leads
    // on from keeps what it held there.
    for (int b = 0; b < 256; ++b) root_.entries[b] = input_node{nullptr, b};
    root_.entries[0].out = typed_nul_out;
    for (int b = 0; b < 0x20; ++b)
        if (is_letter_at_control_byte(probe, static_cast<unsigned char>(b)))
            add_byte(probe, conversions.codeset_to_utf8, static_cast<unsigned char>(b));
    for (int b = 0x80; b <= 0xFF; ++b) add_byte(probe, conversions.codeset_to_utf8, static_cast<unsigned char>(b));
}

unsigned char* single_byte_codeset::new_buffer(std::size_t size) {
    return buffers_.emplace_back(size, static_cast<unsigned char>(0)).data();
}

void single_byte_codeset::set_root(unsigned char b, input_node node) {
    root_[b] = node;
    root_set_[b] = true;
}

// A byte that stands for several characters (TSCII's Tamil syllables)
// shows all of them: its UTF-8 converted again whole, as the probe keeps
// only single characters.
void single_byte_codeset::add_several_characters(const iconv_converter& codeset_to_utf8, unsigned char b) {
    unsigned char utf8[64];
    const int count = convert_from_initial_state(codeset_to_utf8, &b, 1, utf8, sizeof utf8 - 1);
    // A NUL (ISIRI-3342's 0x80) would end the string: U+FFFD stays.
    if (count <= 0 || std::memchr(utf8, 0, static_cast<std::size_t>(count))) return;
    unsigned char* string = new_buffer(static_cast<std::size_t>(count) + 1);
    std::memcpy(string, utf8, static_cast<std::size_t>(count));
    strings_[b] = make_string(string);
    table_bytes_ += count + 1;
}

// One codeset byte: its output string and its UTF-8 sequence in the trie,
// from what the byte gave when the probe converted it alone (from the
// initial state, flushed): converters that hold a letter back until they see
// whether a combining mark follows give each byte its own character that way.
void single_byte_codeset::add_byte(const codeset_probe& probe, const iconv_converter& codeset_to_utf8,
                                   unsigned char b) {
    // Stored at once as U+FFFD; a byte that is a character replaces it below.
    // U+FFFD never enters the trie: typing it sends nothing.
    unsigned char* string = new_buffer(utf8_room + 1);
    std::memcpy(string, replacement_character, sizeof replacement_character);
    strings_[b] = make_string(string);
    table_bytes_ += static_cast<std::int32_t>(utf8_room + 1);

    switch (probe.kinds[b]) {
    case lone_byte::character:
        break;
    case lone_byte::nothing:
        return;  // converts to nothing: U+FFFD, trie untouched
    case lone_byte::several:
        // Its characters are typed one by one, each as its own byte; the
        // trie is left alone, as TSCII's 0xE0 is also the lead of every
        // Tamil letter's UTF-8.
        add_several_characters(codeset_to_utf8, b);
        return;
    case lone_byte::invalid:
    case lone_byte::lead:
        // Not one character of at most 4 bytes: a raw b typed alone now
        // shows as an asterisk.
        set_root(b, input_node{nullptr, asterisk});
        return;
    }

    const int count = utf8_length(probe.utf8[b][0]);
    std::memset(string, 0, utf8_room);
    input_table* table = &root_;
    for (int j = 0; j < count; ++j) {
        const unsigned char c = probe.utf8[b][j];
        string[j] = c;
        input_node& node = (*table)[c];
        if (table == &root_) root_set_[c] = true;
        if (j + 1 == count) {
            // A later byte with the same sequence overwrites this one.
            node = input_node{nullptr, b};
        } else {
            if (!node.next) {
                node.next = &child_tables_.emplace_back();
                table_bytes_ += input_table_bytes;
            }
            table = node.next;
        }
    }
    // The buffer was zeroed, so the string is already terminated; the entry
    // is made again only to take up its new length.
    strings_[b] = make_string(string);
}

}  // namespace ttyxlat
