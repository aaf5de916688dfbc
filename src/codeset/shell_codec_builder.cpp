/*
 * Turns a codeset name into a codec: iconv is opened both ways, the conversion to UTF-8 is probed,
 * and the probed path picks the class that takes over the conversions. A failure at any step
 * prints one line and leaves the codec at its default, never half built.
 */
#include "codeset/shell_codec_builder.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "codeset/codeset_path.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/single_byte_codeset.h"
#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

// The UTF-8 side is always named this way, whatever the codeset is called.
constexpr const char* utf8_name = "UTF8";

}  // namespace

int open_codeset(codeset_conversions& conversions, const char* codeset) {
    // open takes the target first, as iconv_open does, so the two calls mirror each other.
    if (!conversions.codeset_to_utf8.open(utf8_name, codeset)) return 1;
    if (!conversions.utf8_to_codeset.open(codeset, utf8_name)) {
        conversions.codeset_to_utf8.close();  // keeps errno for the caller's message
        return 1;
    }
    return 0;
}

void report_open_failure(const char* codeset, int open_error, std::FILE* messages) {
    // iconv_open gives EINVAL for a conversion it lacks; other codes, such as EMFILE, say nothing
    // about the name.
    if (open_error == EINVAL)
        warn_on(messages, "Unknown codeset %s: `ttyxlat --list-codesets` or `iconv -l` lists the known ones",
                codeset);
    else
        warn_error_on(messages, open_error, "codeset %s: Can't init iconv", codeset);
}

bool open_usable_codeset(usable_codeset& opened, const char* codeset, std::FILE* messages) {
    if (open_codeset(opened.conversions, codeset) != 0) {
        // errno must be read before any other library call can overwrite it.
        report_open_failure(codeset, errno, messages);
        return false;
    }
    opened.probe = probe_codeset(opened.conversions.codeset_to_utf8);
    if (opened.probe.path != codeset_path::refused) return true;
    char line[512];
    describe_refusal(opened.probe, codeset, line, sizeof line);
    warn_on(messages, "%s", line);
    // The caller owns `opened` and may keep it, so the conversions are dropped here rather than
    // left to its destructor.
    opened.conversions = codeset_conversions{};
    return false;
}

int build_shell_codec(shell_codec& codec, const char* codeset, std::FILE* messages) {
    // Clears tables left from an earlier codeset, and is the whole result when `codeset` is null.
    codec = shell_codec{};
    if (!codeset) return 0;
    usable_codeset opened;
    if (!open_usable_codeset(opened, codeset, messages)) return 1;
    codeset_conversions& conversions = opened.conversions;
    const codeset_probe& probe = opened.probe;
    switch (probe.path) {
    case codeset_path::multi_byte:
        codec.multi_byte = std::make_shared<multibyte_codeset>(std::move(conversions), probe);
        codec.kind = shell_codec_kind::multi_byte;
        break;
    case codeset_path::stateful:
        codec.iso2022 = std::make_shared<iso2022_codeset>(std::move(conversions), probe);
        codec.kind = shell_codec_kind::iso2022;
        break;
    case codeset_path::single_byte:
    case codeset_path::refused:  // open_usable_codeset let none through
        // kind keeps the byte_table of the reset above.
        codec.single_byte = std::make_shared<single_byte_codeset>(std::move(conversions), probe);
        break;
    }
    // Tells a single-byte codeset from no codeset, as both have the byte_table kind.
    codec.codeset_given = true;
    return 0;
}

}  // namespace ttyxlat
