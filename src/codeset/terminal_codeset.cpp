#include "codeset/terminal_codeset.h"

#include <wchar.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "codeset/codeset_path.h"
#include "codeset/codeset_tables.h"
#include "codeset/transliteration_fit.h"

namespace ttyxlat {

namespace {

const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

constexpr std::uint32_t cells_count = 0x10000;
constexpr unsigned char missing_character = '?';

// glibc transliterates by the LC_CTYPE of the thread at each conversion:
// under "C" é becomes "?", under C.UTF-8 "e". The program itself never
// selects a locale, so C.UTF-8 is taken for the conversions alone, and "C"
// where it is missing.
locale_t open_fixed_locale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!locale) locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

terminal_codeset::terminal_codeset(std::unique_ptr<multibyte_codeset> decoding, iconv_t to_terminal)
    : decoding_(std::move(decoding)),
      to_terminal_(to_terminal),
      fixed_locale_(open_fixed_locale()),
      cells_(static_cast<terminal_cell*>(std::calloc(cells_count, sizeof(terminal_cell))), &std::free) {
    if (!cells_) throw std::bad_alloc();
}

terminal_codeset::~terminal_codeset() {
    iconv_close(to_terminal_);
    if (fixed_locale_) freelocale(fixed_locale_);
}

int terminal_codeset::convert(const unsigned char* utf8, int length, unsigned char* out) {
    const locale_t previous = fixed_locale_ ? uselocale(fixed_locale_) : static_cast<locale_t>(nullptr);
    iconv(to_terminal_, nullptr, nullptr, nullptr, nullptr);
    char input[4];
    std::memcpy(input, utf8, static_cast<std::size_t>(length));
    char* input_at = input;
    std::size_t input_left = static_cast<std::size_t>(length);
    unsigned char text[most_bytes];
    char* output_at = reinterpret_cast<char*>(text);
    std::size_t output_left = most_bytes;
    // iconv counts a transliteration as an irreversible conversion.
    const std::size_t irreversible = iconv(to_terminal_, &input_at, &input_left, &output_at, &output_left);
    const bool converted = irreversible != static_cast<std::size_t>(-1) &&
                           iconv(to_terminal_, nullptr, nullptr, &output_at, &output_left) !=
                               static_cast<std::size_t>(-1) &&
                           input_left == 0;
    int count = most_bytes - static_cast<int>(output_left);
    if (!converted) {
        // No transliteration either (or one too long): never dropped, and
        // never a partial sequence the terminal would misread.
        text[0] = missing_character;
        count = 1;
    }
    if (fit_columns_ && (!converted || irreversible > 0)) {
        // The columns the programs inside counted, as the C library counts
        // them under C.UTF-8.
        const int columns = wcwidth(static_cast<wchar_t>(decode_utf8(utf8, length)));
        count = fit_transliteration(text, count, columns < 0 ? 1 : columns, *decoding_, out);
    } else {
        std::memcpy(out, text, static_cast<std::size_t>(count));
    }
    if (previous) uselocale(previous);
    return count;
}

int terminal_codeset::encode(const unsigned char* utf8, int length, unsigned char* out) {
    const std::uint32_t code_point = decode_utf8(utf8, length);
    if (code_point >= cells_count) return convert(utf8, length, out);
    terminal_cell& cell = cells_[code_point];
    if (cell.state == 0) {
        const int count = convert(utf8, length, out);
        if (count <= static_cast<int>(sizeof cell.bytes)) {
            std::memcpy(cell.bytes, out, static_cast<std::size_t>(count));
            cell.state = static_cast<unsigned char>(count + 1);
        } else {
            cell.state = terminal_cell_long;
        }
        return count;
    }
    if (cell.state == terminal_cell_long) return convert(utf8, length, out);
    const int count = cell.state - 1;
    std::memcpy(out, cell.bytes, static_cast<std::size_t>(count));
    return count;
}

int build_terminal_codeset(std::shared_ptr<terminal_codeset>& terminal, const char* codeset,
                           std::FILE* messages) {
    terminal.reset();
    if (!codeset) return 0;
    codeset_descriptors descriptors;
    codeset_probe probe;
    if (!open_usable_codeset(descriptors, probe, codeset, messages)) return 1;
    switch (probe.path) {
    case codeset_path::refused:
        return 1;  // said and closed already
    case codeset_path::stateful:
        // Its text would need the terminal to follow designations and
        // shifts that the shell's own escape sequences pass between.
        std::fprintf(messages, "ttyxlat: Codeset %s refused: a terminal's codeset (-t) cannot keep a shift state in ESC "
                               "sequences\n",
                     codeset);
        close_codeset(descriptors);
        return 1;
    case codeset_path::single_byte:
    case codeset_path::multi_byte:
        break;
    }
    const std::string transliterating = std::string(codeset) + "//TRANSLIT";
    const iconv_t to_terminal = iconv_open(transliterating.c_str(), "UTF8");
    if (to_terminal == no_descriptor) {
        report_open_failure(codeset, errno, messages);
        close_codeset(descriptors);
        return 1;
    }
    auto decoding = std::make_unique<multibyte_codeset>(descriptors.codeset_to_utf8,
                                                        descriptors.utf8_to_codeset, probe);
    if (decoding->is_utf8()) {
        iconv_close(to_terminal);
        return 0;
    }
    terminal = std::make_shared<terminal_codeset>(std::move(decoding), to_terminal);
    return 0;
}

}  // namespace ttyxlat
