#include "codeset/terminal_codeset.h"

#include <wchar.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "codeset/codeset_path.h"
#include "codeset/shell_codec_builder.h"
#include "codeset/transliteration_fit.h"
#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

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

terminal_codeset::terminal_codeset(std::unique_ptr<multibyte_codeset> decoding, iconv_converter to_terminal)
    : decoding_(std::move(decoding)),
      to_terminal_(std::move(to_terminal)),
      fixed_locale_(open_fixed_locale()),
      cells_(static_cast<terminal_cell*>(std::calloc(cells_count, sizeof(terminal_cell))), &std::free) {
    if (!cells_) throw std::bad_alloc();
}

terminal_codeset::~terminal_codeset() {
    if (fixed_locale_) freelocale(fixed_locale_);
}

int terminal_codeset::convert(const unsigned char* utf8, int length, unsigned char* out) {
    const locale_t previous = fixed_locale_ ? uselocale(fixed_locale_) : static_cast<locale_t>(nullptr);
    unsigned char text[most_bytes];
    const conversion_result done =
        to_terminal_.convert_whole(utf8, static_cast<std::size_t>(length), text, sizeof text);
    const bool converted = done.stop == conversion_stop::done;
    // iconv counts a transliteration as an irreversible conversion.
    const std::size_t irreversible = done.irreversible;
    int count = static_cast<int>(done.made);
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
    usable_codeset opened;
    if (!open_usable_codeset(opened, codeset, messages)) return 1;
    if (opened.probe.path == codeset_path::stateful) {
        // Its text would need the terminal to follow designations and
        // shifts that the shell's own escape sequences pass between.
        warn_on(messages, "Codeset %s refused: a terminal's codeset (-t) cannot keep a shift state in ESC sequences",
                codeset);
        return 1;
    }
    const std::string transliterating = std::string(codeset) + "//TRANSLIT";
    iconv_converter to_terminal;
    if (!to_terminal.open(transliterating.c_str(), "UTF8")) {
        report_open_failure(codeset, errno, messages);
        return 1;
    }
    auto decoding = std::make_unique<multibyte_codeset>(std::move(opened.conversions), opened.probe);
    if (decoding->is_utf8()) return 0;
    terminal = std::make_shared<terminal_codeset>(std::move(decoding), std::move(to_terminal));
    return 0;
}

}  // namespace ttyxlat
