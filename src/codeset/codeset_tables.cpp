#include "codeset/codeset_tables.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "codeset/codeset_path.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

namespace {

// The UTF-8 side is always named this way, whatever the codeset is called.
constexpr const char* utf8_name = "UTF8";
constexpr std::size_t utf8_room = 4;
constexpr std::int32_t asterisk = 0x2A;
// U+FFFD, shown for a byte that converts to nothing, so that nothing the
// shell printed disappears without a trace. Never entered into the trie:
// typing it sends nothing.
constexpr unsigned char replacement_character[] = {0xEF, 0xBF, 0xBD};

const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

// One codeset byte: its output string and its UTF-8 sequence in the trie.
// The descriptor is never reset between bytes, not even after a failure.
void add_codeset_byte(translation_tables& tables, iconv_t codeset_to_utf8, unsigned char b) {
    // Stored at once as U+FFFD; a conversion that gives a character
    // replaces it below.
    unsigned char* string = tables.new_buffer(utf8_room + 1);
    std::memcpy(string, replacement_character, sizeof replacement_character);
    (*tables.output_table)[b] = make_string(string);
    tables.table_bytes += static_cast<std::int32_t>(utf8_room + 1);

    char input = static_cast<char>(b);
    char* input_at = &input;
    std::size_t input_left = 1;
    char converted[utf8_room];
    char* output_at = converted;
    std::size_t output_left = utf8_room;
    if (iconv(codeset_to_utf8, &input_at, &input_left, &output_at, &output_left) ==
        static_cast<std::size_t>(-1)) {
        // Whatever went wrong, a raw b typed alone now shows as an asterisk;
        // the string stays U+FFFD.
        tables.root_input_table[b] = input_node{nullptr, asterisk};
        return;
    }

    const std::size_t count = utf8_room - output_left;
    if (count == 0) return;  // converts to nothing: U+FFFD, trie untouched
    std::memset(string, 0, utf8_room);
    input_table* table = &tables.root_input_table;
    for (std::size_t j = 0; j < count; ++j) {
        const unsigned char c = static_cast<unsigned char>(converted[j]);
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

}  // namespace

int open_codeset(codeset_descriptors& descriptors, const char* codeset) {
    descriptors.codeset_to_utf8 = iconv_open(utf8_name, codeset);
    if (descriptors.codeset_to_utf8 == no_descriptor) return 1;
    descriptors.utf8_to_codeset = iconv_open(codeset, utf8_name);
    if (descriptors.utf8_to_codeset == no_descriptor) {
        // The caller reports this errno, so the close must not disturb it.
        const int open_error = errno;
        iconv_close(descriptors.codeset_to_utf8);
        descriptors.codeset_to_utf8 = no_descriptor;
        errno = open_error;
        return 1;
    }
    return 0;
}

int build_codeset_tables(translation_tables& tables, const char* codeset, std::FILE* messages) {
    if (!codeset) return 0;
    codeset_descriptors descriptors;
    if (open_codeset(descriptors, codeset) != 0) {
        const int open_error = errno;
        if (open_error == EINVAL)
            std::fprintf(messages,
                         "Unknown codeset %s: `ttyxlat --list-codesets` or `iconv -l` lists the known ones\n",
                         codeset);
        else
            std::fprintf(messages, "Can't init iconv: %s\n", std::strerror(open_error));
        return 1;
    }
    const codeset_probe probe = probe_codeset(descriptors.codeset_to_utf8);
    switch (probe.path) {
    case codeset_path::refused: {
        char line[512];
        describe_refusal(probe, codeset, line, sizeof line);
        std::fputs(line, messages);
        iconv_close(descriptors.codeset_to_utf8);
        iconv_close(descriptors.utf8_to_codeset);
        return 1;
    }
    case codeset_path::multi_byte:
        // The per-byte tables stay as they are; the converters take over.
        tables.multibyte = std::make_shared<multibyte_codeset>(descriptors.codeset_to_utf8,
                                                               descriptors.utf8_to_codeset, probe);
        tables.table_bytes += tables.multibyte->table_bytes();
        return 0;
    case codeset_path::single_byte:
        break;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        add_codeset_byte(tables, descriptors.codeset_to_utf8, static_cast<unsigned char>(b));
    }
    iconv_close(descriptors.codeset_to_utf8);
    iconv_close(descriptors.utf8_to_codeset);
    return 0;
}

}  // namespace ttyxlat
