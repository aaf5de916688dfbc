// What reaches a terminal that does not speak UTF-8 (-t): the last stage of
// the shown pipeline, the output filter's UTF-8 converted into the
// terminal's codeset on its way out, one write per read of the shell's
// output. Bytes below 0x80 pass unchanged, so control bytes and escape
// sequences reach the terminal as sent; a character split between reads
// waits for its rest; each byte that is not part of a valid UTF-8 character
// shows as the terminal's form of U+FFFD. The filter drives it directly
// (output/output_filter.h): it hands it runs of text without staging them,
// and says where the shell switched translation off, after which the bytes
// pass as they are.
#pragma once

#include "bytes/bytes.h"
#include "bytes/staging.h"
#include "bytes/utf8.h"
#include "codeset/terminal_codeset.h"

namespace ttyxlat {

// The rule by which the terminal's encoder reads what it is given, one byte
// at a time, `unfinished` carried across calls: a byte below 0x80 passes
// (`put_byte`), a whole valid character is encoded (`put_character`), and
// each byte that cannot be part of one shows as U+FFFD; a byte that cannot
// continue the character begun is taken afresh. Shared by terminal_output
// and the ISO 2022 decoder composed with the terminal's codeset
// (codeset/iso2022_composition.h), so that the two write the same bytes.
// False when a put failed.
template <typename PutByte, typename PutCharacter>
bool take_utf8_byte(utf8_gathering& unfinished, unsigned char b, PutByte put_byte, PutCharacter put_character) {
    if (unfinished.count > 0) {
        if (gather_utf8_byte(unfinished, b)) {
            if (!utf8_gathered_whole(unfinished)) return true;
            unfinished.count = 0;
            return put_character(unfinished.bytes, unfinished.length);
        }
        const int gathered = unfinished.count;
        unfinished.count = 0;
        for (int i = 0; i < gathered; ++i)
            if (!put_character(replacement_character, static_cast<int>(sizeof replacement_character))) return false;
    }
    if (b < 0x80) return put_byte(b);
    const utf8_lead lead = classify_utf8_lead(b);
    if (lead.length == 0) return put_character(replacement_character, static_cast<int>(sizeof replacement_character));
    begin_utf8_character(unfinished, b, lead);
    return true;
}

class terminal_output final : public output_sink {
public:
    terminal_output(terminal_codeset& codeset, output_sink& terminal) : codeset_(codeset), terminal_(terminal) {}
    terminal_output(const terminal_output&) = delete;
    terminal_output& operator=(const terminal_output&) = delete;

    // Converts the bytes and writes them with whatever was taken before.
    bool write_bytes(const unsigned char* bytes, std::size_t count) override;
    // Converts the bytes, writing only when the buffer fills; flush writes
    // the rest. False when a write failed.
    bool take(const unsigned char* bytes, int count);
    bool flush() { return write_buffer(); }
    // The shell switched translation on or off: what `staging` holds from
    // before the switch is taken first; a character begun when it goes off
    // shows as U+FFFD, and the bytes after pass as they are. False when a
    // write failed.
    bool switch_translation(bool on, staging_area& staging);
    // The output ends: a character begun but never finished shows as U+FFFD.
    bool finish();

private:
    // Room for a read whose characters double in length (a double-byte
    // codeset's four-byte characters, most transliterations), so that
    // each read still costs one write.
    static constexpr int buffer_limit = 2 * relay_buffer_size;

    bool convert(const unsigned char* bytes, int n);
    // ASCII and whole two- and three-byte characters whose bytes the table
    // holds, from `i` on while the buffer has room; returns where it stopped.
    int convert_known(const unsigned char* bytes, int i, int n);
    bool pass(const unsigned char* bytes, std::size_t count);
    bool put_character(const unsigned char* utf8, int length);
    bool put_replacements(int count);
    bool make_room();
    bool write_buffer();

    terminal_codeset& codeset_;
    output_sink& terminal_;
    bool passing_ = false;  // translation off
    // A character begun in an earlier read.
    utf8_gathering unfinished_;
    unsigned char buffer_[buffer_limit + terminal_codeset::most_bytes];
    int buffered_ = 0;
};

}  // namespace ttyxlat
