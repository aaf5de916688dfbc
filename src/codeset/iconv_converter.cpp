/*
 * Moves, opens and closes an owned iconv handle, and builds the whole-text conversion from the
 * header's reset, run and flush.
 */
#include "codeset/iconv_converter.h"

#include <utility>

namespace ttyxlat {

iconv_converter& iconv_converter::operator=(iconv_converter&& other) noexcept {
    if (this != &other) {
        close();
        // Leaves `other` closed, so its destructor cannot close the same handle again.
        handle_ = std::exchange(other.handle_, closed_handle());
    }
    return *this;
}

bool iconv_converter::open(const char* to, const char* from) {
    // Without this, reopening would overwrite a live handle and leak it.
    close();
    handle_ = iconv_open(to, from);
    return is_open();
}

void iconv_converter::close() {
    if (!is_open()) return;
    const int error = errno;
    iconv_close(handle_);
    handle_ = closed_handle();
    errno = error;
}

conversion_result iconv_converter::convert_whole(const void* input, std::size_t count, void* output,
                                                 std::size_t room) const {
    reset();
    conversion_result whole = convert_run(input, count, output, room);
    if (whole.stop != conversion_stop::done) return whole;
    // The flush appends: with room 64 and 10 bytes made, it gets 54 bytes from offset 10.
    const conversion_result shift_back = flush(static_cast<char*>(output) + whole.made, room - whole.made);
    whole.made += shift_back.made;
    whole.flushed = shift_back.made;
    whole.stop = shift_back.stop;
    return whole;
}

}  // namespace ttyxlat
