// read_field with any line, field number, extent and size limit, into a buffer of
// exactly max + 1 bytes; parse_pty_spec and the pair names on any writable
// text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "main/tty_defaults.h"
#include "pty/pty_names.h"

using ttyxlat::fuzzing::check;

namespace {

// Exactly the bytes up to the first NUL and a terminator, so a read or
// write past the end is caught.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
    const std::size_t length = std::strlen(text.c_str());
    // The length stops at the first NUL, so text holding a, b, NUL, c becomes a three-byte
    // allocation: a, b and the terminator.
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text.c_str(), length + 1);
    return copy;
}

// Spelled out rather than left to isspace, whose answer depends on the locale.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The draws from the provider must keep their order: changing it gives every saved input another
// meaning. An exhausted provider yields the lowest values, so an empty input runs with the
// smallest int as field, extent word, max -4, no default and an empty line.
void fuzz_read_field(FuzzedDataProvider& provider) {
    const int field = provider.ConsumeIntegral<int>();
    const ttyxlat::field_extent extent =
        provider.ConsumeBool() ? ttyxlat::field_extent::rest_of_line : ttyxlat::field_extent::word;
    // Small limits cut fields short; large ones never do.
    const int max = provider.ConsumeBool() ? provider.ConsumeIntegralInRange(-4, 20)
                                           : provider.ConsumeIntegralInRange(-4, 40000);
    const bool has_default = provider.ConsumeBool();
    // Drawn even when has_default is false, so that flag does not shift where the line begins in
    // the input.
    const std::unique_ptr<char[]> default_value =
        exact_copy(provider.ConsumeRandomLengthString(64));
    const std::unique_ptr<char[]> line = exact_copy(provider.ConsumeRandomLengthString(4096));

    // A negative limit stores nothing but the terminator.
    const std::size_t room = static_cast<std::size_t>(max < 0 ? 0 : max);
    std::unique_ptr<char[]> out(new char[room + 1]);
    const char* fallback = has_default ? default_value.get() : nullptr;
    const bool plus = ttyxlat::read_field(line.get(), out.get(), fallback, field, max, extent);

    const std::size_t length = std::strlen(out.get());
    check(length <= room, "read_field stored more than max bytes");
    check(plus == (std::strcmp(out.get(), "+") == 0), "read_field's result is not 'out is +'");
    // An empty result counts as found here, since strstr finds the empty string in any line.
    const bool from_line = std::strstr(line.get(), out.get()) != nullptr;
    // The default may be cut at room bytes but not sooner: with room 3 and "/bin/sh", "/bi" passes
    // and "/b" fails, its terminator differing from 'i'.
    const bool from_default =
        fallback && std::strncmp(out.get(), fallback, room) == 0;
    check(from_line || from_default, "read_field stored bytes found in neither line nor default");
    // The rest of a line may hold inner blanks, and so may a default, so neither is held to this.
    if (!fallback && extent == ttyxlat::field_extent::word) {
        for (std::size_t i = 0; i < length; ++i)
            check(!is_white_space(out[i]), "a single field holds white space");
    }
}

// Takes all the input that is left, so it has to run last.
void fuzz_pty_spec(FuzzedDataProvider& provider) {
    const std::string text = provider.ConsumeRemainingBytesAsString();

    const std::unique_ptr<char[]> name = exact_copy(text);
    const int index = ttyxlat::candidate_index(name.get());
    check(index >= -1 && index < ttyxlat::pty_candidate_count, "candidate_index out of range");
    if (index >= 0) {
        const char* slave = ttyxlat::slave_name(index);
        // The round trip must return to the same index, which also shows that candidate_index
        // accepts slave names.
        check(slave != nullptr && ttyxlat::candidate_index(slave) == index,
              "slave_name does not name its pair");
    }
    const char* master = ttyxlat::master_name(name.get());
    check(master == nullptr || std::strlen(master) == 10, "master_name is not /dev/ptyXY");

    // A fresh copy, because parse_pty_spec gets writable text.
    const std::unique_ptr<char[]> spec = exact_copy(text);
    ttyxlat::pty_choice choice;
    const int result = ttyxlat::parse_pty_spec(choice, spec.get());
    check(result == 0 || result == 1, "parse_pty_spec returned neither 0 nor 1");
    check(choice.use_openpty == 0 || choice.use_openpty == 1, "use_openpty is not a flag");
    // Checked whichever result came back.
    for (unsigned char marked : choice.pty_candidates)
        check(marked == 0 || marked == 1, "a candidate mark is not a flag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    fuzz_read_field(provider);
    fuzz_pty_spec(provider);
    return 0;
}
