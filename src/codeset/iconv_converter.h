// One iconv conversion, owned: opened from two codeset names, closed when
// destroyed, and driven through a few thin calls that name what each iconv
// call is for (reset, a run, the flush, a whole text from the initial state)
// and say why a run stopped. Every use of iconv in the program goes through
// it; the decoders' text loops never do (they read the tables built with it).
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace ttyxlat {

// Why a conversion stopped.
enum class conversion_stop : std::uint8_t {
    done,              // all of the input was taken (and, for a whole text, flushed)
    incomplete_input,  // the input ends inside a character (iconv: EINVAL)
    invalid_input,     // a byte sequence the conversion refuses (EILSEQ)
    output_full,       // no room for the next character (E2BIG)
};

struct conversion_result {
    std::size_t taken = 0;         // input bytes converted
    std::size_t made = 0;          // output bytes written, the flush's included
    std::size_t flushed = 0;       // of `made`, those the flush wrote
    std::size_t irreversible = 0;  // characters iconv wrote otherwise (transliterated)
    conversion_stop stop = conversion_stop::done;
};

class iconv_converter {
public:
    iconv_converter() = default;  // closed
    ~iconv_converter() { close(); }
    iconv_converter(iconv_converter&& other) noexcept : handle_(other.handle_) { other.handle_ = closed_handle(); }
    iconv_converter& operator=(iconv_converter&& other) noexcept;
    iconv_converter(const iconv_converter&) = delete;
    iconv_converter& operator=(const iconv_converter&) = delete;

    // Opens the conversion from codeset `from` to codeset `to`. False, with
    // errno from iconv_open, when iconv does not have it; the converter is
    // closed then.
    bool open(const char* to, const char* from);
    bool is_open() const { return handle_ != closed_handle(); }
    // Closes the conversion if it is open; errno is left as it was, so a
    // failure being reported keeps its reason.
    void close();

    // The shift state lives behind the handle, in iconv: converting changes
    // it, not this object, so a const converter converts.

    // Back to the initial state, writing nothing.
    void reset() const { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

    // One iconv call on `count` bytes from the current state into `output`
    // (room for `room` bytes).
    conversion_result convert_run(const void* input, std::size_t count, void* output, std::size_t room) const {
        char* input_at = static_cast<char*>(const_cast<void*>(input));
        std::size_t input_left = count;
        char* output_at = static_cast<char*>(output);
        std::size_t output_left = room;
        const std::size_t result = iconv(handle_, &input_at, &input_left, &output_at, &output_left);
        conversion_result run;
        run.taken = count - input_left;
        run.made = room - output_left;
        if (result == static_cast<std::size_t>(-1)) run.stop = stop_for(errno);
        else run.irreversible = result;
        return run;
    }

    // The bytes that return the output to its initial state (a shift back
    // to ASCII), into `output`; the state is initial afterwards.
    conversion_result flush(void* output, std::size_t room) const {
        char* output_at = static_cast<char*>(output);
        std::size_t output_left = room;
        conversion_result run;
        if (iconv(handle_, nullptr, nullptr, &output_at, &output_left) == static_cast<std::size_t>(-1))
            run.stop = stop_for(errno);
        run.made = room - output_left;
        run.flushed = run.made;
        return run;
    }

    // A whole text from the initial state: reset, one run and, when the run
    // took everything, the flush (a converter that holds a character back
    // to see whether a combining mark follows hands it over then). `stop`
    // is the run's, or the flush's when the run was done.
    conversion_result convert_whole(const void* input, std::size_t count, void* output, std::size_t room) const;

private:
    static iconv_t closed_handle() { return reinterpret_cast<iconv_t>(-1); }
    static conversion_stop stop_for(int error) {
        if (error == EINVAL) return conversion_stop::incomplete_input;
        if (error == E2BIG) return conversion_stop::output_full;
        return conversion_stop::invalid_input;
    }

    iconv_t handle_ = closed_handle();
};

// The two conversions between a codeset and UTF-8.
struct codeset_conversions {
    iconv_converter codeset_to_utf8;
    iconv_converter utf8_to_codeset;
};

}  // namespace ttyxlat
