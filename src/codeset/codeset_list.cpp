/*
 * Splits a codeset listing into names and reports how each name can be used. For each name
 * list_codesets has codeset_line word the answer of kind_of_codeset, which opens and probes the
 * codeset afresh with conversions local to the call, so one name's result does not depend on
 * another's.
 */
#include "codeset/codeset_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codeset/shell_codec_builder.h"

namespace ttyxlat {

std::vector<std::string> iconv_list_names(std::string_view listing) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < listing.size()) {
        const std::size_t start = listing.find_first_not_of(" \t\r\n,", i);
        if (start == std::string_view::npos) break;
        std::size_t end = listing.find_first_of(" \t\r\n,", start);
        // The last name may end with the text itself, with no separator after it.
        if (end == std::string_view::npos) end = listing.size();
        std::string_view name = listing.substr(start, end - start);
        while (!name.empty() && name.back() == '/') name.remove_suffix(1);
        // An entry made of slashes alone is empty by now and is dropped.
        if (!name.empty()) names.emplace_back(name);
        i = end;
    }
    // unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

codeset_kind kind_of_codeset(const char* name) {
    codeset_kind kind;
    codeset_conversions conversions;
    if (open_codeset(conversions, name) != 0) {
        // The path keeps its default, refused. errno must be read before another call can change
        // it; open_codeset preserves it when it closes the first conversion after the second
        // fails.
        kind.reason = std::string("Can't init iconv: ") + std::strerror(errno);
        return kind;
    }
    const codeset_probe probe = probe_codeset(conversions.codeset_to_utf8);
    kind.path = probe.path;
    if (probe.path == codeset_path::refused) {
        char reason[400];
        refusal_reason(probe, reason, sizeof reason);
        kind.reason = reason;
    }
    return kind;
}

std::string codeset_line(const char* name) {
    const codeset_kind kind = kind_of_codeset(name);
    std::string line = name;
    // A kind of codeset the relay learns to handle gets its word here.
    switch (kind.path) {
    case codeset_path::single_byte:
        return line + " single-byte";
    case codeset_path::multi_byte:
        return line + " multi-byte";
    case codeset_path::stateful:
        // A terminal's codeset (-t) cannot keep a shift state.
        return line + " stateful (-u only)";
    case codeset_path::refused:
        break;
    }
    return line + " refused: " + kind.reason;
}

bool list_codesets(const std::vector<std::string>& names, std::FILE* out) {
    for (const std::string& name : names) {
        const std::string line = codeset_line(name.c_str()) + "\n";
        if (std::fputs(line.c_str(), out) == EOF) return false;
    }
    // fputs may only fill the buffer, so a full disk can first show at the flush.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace ttyxlat
