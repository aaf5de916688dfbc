#include "pty/safe_messages.h"

#include <unistd.h>

#include <cstring>

namespace ttyxlat {

void write_text(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

void report_error_safely(const char* prefix, int error) {
    // strerrordesc_np neither allocates nor consults the locale, unlike
    // strerror, so it may be called from a signal handler.
    const char* description = strerrordesc_np(error);
    write_text(prefix);
    write_text(": ");
    write_text(description ? description : "Unknown error");
    write_text("\n");
}

}  // namespace ttyxlat
