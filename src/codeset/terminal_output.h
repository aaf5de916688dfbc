// What reaches a terminal that does not speak UTF-8 (-t): the output
// filter's UTF-8 converted into the terminal's codeset on its way out, one
// write per flush. Bytes below 0x80 pass unchanged, so control bytes and
// escape sequences reach the terminal as sent; a character split between
// flushes waits for its rest; each byte that is not part of a valid UTF-8
// character shows as the terminal's form of U+FFFD. While the shell has
// switched translation off its bytes pass as they are.
#pragma once

#include "bytes/staging.h"
#include "codeset/terminal_codeset.h"

namespace ttyxlat {

class terminal_output final : public output_sink {
public:
    terminal_output(terminal_codeset& codeset, output_sink& terminal) : codeset_(codeset), terminal_(terminal) {}
    terminal_output(const terminal_output&) = delete;
    terminal_output& operator=(const terminal_output&) = delete;

    bool write_bytes(const unsigned char* bytes, std::size_t count) override;
    bool translation_switched(bool on, staging_area& staging) override;
    // The output ends: a character begun but never finished shows as U+FFFD.
    bool finish();

private:
    // Room for a flush whose characters double in length (a double-byte
    // codeset's four-byte characters, most transliterations), so that
    // each flush still costs one write.
    static constexpr int buffer_limit = 2 * relay_buffer_size;

    bool convert(const unsigned char* bytes, int n);
    // ASCII and whole two- and three-byte characters whose bytes the table
    // holds, from `i` on while the buffer has room; returns where it stopped.
    int convert_known(const unsigned char* bytes, int i, int n);
    bool take_held_byte(unsigned char b);
    bool put_character(const unsigned char* utf8, int length);
    bool put_replacements(int count);
    bool make_room();
    bool write_buffer();

    terminal_codeset& codeset_;
    output_sink& terminal_;
    bool passing_ = false;  // translation off
    // A character begun in an earlier flush.
    unsigned char unfinished_[4] = {};
    int unfinished_count_ = 0;
    int expected_length_ = 0;
    unsigned char next_low_ = 0x80;
    unsigned char next_high_ = 0xBF;
    unsigned char buffer_[buffer_limit + terminal_codeset::most_bytes];
    int buffered_ = 0;
};

}  // namespace ttyxlat
