#include "codeset/codeset_tables.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "bytes/bytes.h"
#include "codeset/codeset_encoder.h"
#include "codeset/codeset_path.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

// The UTF-8 side is always named this way, whatever the codeset is called.
constexpr const char* utf8_name = "UTF8";
constexpr int utf8_room = 4;
constexpr std::int32_t asterisk = 0x2A;

// A byte that stands for several characters (TSCII's Tamil syllables)
// shows all of them: its UTF-8 converted again whole, as the probe keeps
// only single characters.
void add_several_characters(translation_tables& tables, const iconv_converter& codeset_to_utf8, unsigned char b) {
    unsigned char utf8[64];
    const int count = convert_from_initial_state(codeset_to_utf8, &b, 1, utf8, sizeof utf8 - 1);
    // A NUL (ISIRI-3342's 0x80) would end the string: U+FFFD stays.
    if (count <= 0 || std::memchr(utf8, 0, static_cast<std::size_t>(count))) return;
    utf8[count] = 0;
    (*tables.output_table)[b] = tables.new_string(utf8, static_cast<std::size_t>(count));
    tables.table_bytes += count + 1;
}

// One codeset byte: its output string and its UTF-8 sequence in the trie,
// from what the byte gave when the probe converted it alone (from the
// initial state, flushed): converters that hold a letter back until they see
// whether a combining mark follows give each byte its own character that way.
void add_codeset_byte(translation_tables& tables, const codeset_probe& probe,
                      const iconv_converter& codeset_to_utf8, unsigned char b) {
    // Stored at once as U+FFFD; a byte that is a character replaces it below.
    // U+FFFD never enters the trie: typing it sends nothing.
    unsigned char* string = tables.new_buffer(utf8_room + 1);
    std::memcpy(string, replacement_character, sizeof replacement_character);
    (*tables.output_table)[b] = make_string(string);
    tables.table_bytes += static_cast<std::int32_t>(utf8_room + 1);

    switch (probe.kinds[b]) {
    case lone_byte::character:
        break;
    case lone_byte::nothing:
        return;  // converts to nothing: U+FFFD, trie untouched
    case lone_byte::several:
        // Its characters are typed one by one, each as its own byte; the
        // trie is left alone, as TSCII's 0xE0 is also the lead of every
        // Tamil letter's UTF-8.
        add_several_characters(tables, codeset_to_utf8, b);
        return;
    case lone_byte::invalid:
    case lone_byte::lead:
        // Not one character of at most 4 bytes: a raw b typed alone now
        // shows as an asterisk.
        tables.root_input_table[b] = input_node{nullptr, asterisk};
        return;
    }

    const int count = utf8_length(probe.utf8[b][0]);
    std::memset(string, 0, utf8_room);
    input_table* table = &tables.root_input_table;
    for (int j = 0; j < count; ++j) {
        const unsigned char c = probe.utf8[b][j];
        string[j] = c;
        input_node& node = (*table)[c];
        if (j + 1 == count) {
            // A later byte with the same sequence overwrites this one.
            node = input_node{nullptr, b};
        } else {
            if (!node.next) {
                node.next = tables.new_input_table();
                tables.table_bytes += 4096;
            }
            table = node.next;
        }
    }
    // The buffer was zeroed, so the string is already terminated; the entry
    // is made again only to take up its new length.
    (*tables.output_table)[b] = make_string(string);
}

// A C0 byte that stands for a letter (VISCII's Vietnamese capitals) rather
// than a control: printable, so neither C0, DEL nor C1.
bool is_letter_at_control_byte(const codeset_probe& probe, unsigned char b) {
    if (b >= 0x20 || probe.kinds[b] != lone_byte::character) return false;
    const unsigned char* utf8 = probe.utf8[b];
    if (utf8[0] < 0x80) return false;
    return !(utf8[0] == 0xC2 && utf8[1] < 0xA0);
}

}  // namespace

int open_codeset(codeset_conversions& conversions, const char* codeset) {
    if (!conversions.codeset_to_utf8.open(utf8_name, codeset)) return 1;
    if (!conversions.utf8_to_codeset.open(codeset, utf8_name)) {
        conversions.codeset_to_utf8.close();  // keeps errno for the caller's message
        return 1;
    }
    return 0;
}

void report_open_failure(const char* codeset, int open_error, std::FILE* messages) {
    if (open_error == EINVAL)
        warn_on(messages, "Unknown codeset %s: `ttyxlat --list-codesets` or `iconv -l` lists the known ones",
                codeset);
    else
        warn_error_on(messages, open_error, "codeset %s: Can't init iconv", codeset);
}

bool open_usable_codeset(usable_codeset& opened, const char* codeset, std::FILE* messages) {
    if (open_codeset(opened.conversions, codeset) != 0) {
        report_open_failure(codeset, errno, messages);
        return false;
    }
    opened.probe = probe_codeset(opened.conversions.codeset_to_utf8);
    if (opened.probe.path != codeset_path::refused) return true;
    char line[512];
    describe_refusal(opened.probe, codeset, line, sizeof line);
    warn_on(messages, "%s", line);
    opened.conversions = codeset_conversions{};
    return false;
}

int build_codeset_tables(translation_tables& tables, shell_codec& codec, const char* codeset,
                         std::FILE* messages) {
    codec = shell_codec{};
    if (!codeset) return 0;
    usable_codeset opened;
    if (!open_usable_codeset(opened, codeset, messages)) return 1;
    codeset_conversions& conversions = opened.conversions;
    const codeset_probe& probe = opened.probe;
    if (probe.path == codeset_path::multi_byte) {
        // The per-byte tables stay as they are; the converters take over.
        codec.multi_byte = std::make_shared<multibyte_codeset>(std::move(conversions), probe);
        codec.kind = shell_codec_kind::multi_byte;
        codec.codeset_given = true;
        tables.table_bytes += codec.multi_byte->table_bytes();
        return 0;
    }
    if (probe.path == codeset_path::stateful) {
        codec.iso2022 = std::make_shared<iso2022_codeset>(std::move(conversions), probe);
        codec.kind = shell_codec_kind::iso2022;
        codec.codeset_given = true;
        tables.table_bytes += codec.iso2022->table_bytes();
        return 0;
    }
    for (int b = 0; b < 0x20; ++b)
        if (is_letter_at_control_byte(probe, static_cast<unsigned char>(b)))
            add_codeset_byte(tables, probe, conversions.codeset_to_utf8, static_cast<unsigned char>(b));
    for (int b = 0x80; b <= 0xFF; ++b)
        add_codeset_byte(tables, probe, conversions.codeset_to_utf8, static_cast<unsigned char>(b));
    conversions.codeset_to_utf8.close();
    // Kept for characters typed that no byte stands for alone but iconv
    // writes as several bytes (a letter and a combining mark).
    codec.single_byte_writer = std::make_shared<codeset_writer>(std::move(conversions.utf8_to_codeset));
    codec.codeset_given = true;
    return 0;
}

}  // namespace ttyxlat
