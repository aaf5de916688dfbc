// read_tty_defaults over a whole defaults file: the input's first line is the
// terminal's device name, the rest the file's contents. The settings it
// leaves are whole strings, the flags are flags, a file without the key
// changes nothing, and the file is closed again on every path.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "main/settings.h"
#include "main/tty_defaults.h"
#include "pty/pty_names.h"

using ttyxlat::fuzzing::check;

namespace {

// One temporary file per run of the fuzzer, written anew for each input.
struct scratch {
    std::string directory;
    std::string defaults_path;

    scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ttyxlat-fuzz-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
        directory = pattern;
        defaults_path = directory + "/default";
    }

    ~scratch() {
        ::unlink(defaults_path.c_str());
        ::rmdir(directory.c_str());
    }
};

scratch& the_scratch() {
    static scratch instance;
    return instance;
}

// The lowest free descriptor: the same before and after the call, or the
// reader left its file open.
int lowest_free_descriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "cannot open /dev/null");
    ::close(fd);
    return fd;
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void check_text(const char* text, const char* what) {
    check(text != nullptr, what);
    (void)std::strlen(text);  // the sanitizer sees a string that is not terminated
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    // A device name is a C string: what follows a NUL in it was never there.
    const std::string terminal_name(input.substr(0, newline).data(),
                                    ::strnlen(input.data(), newline));
    const std::string_view contents = input.substr(newline + 1);

    scratch& files = the_scratch();
    std::FILE* file = std::fopen(files.defaults_path.c_str(), "wb");
    check(file != nullptr, "cannot write the defaults file");
    check(std::fwrite(contents.data(), 1, contents.size(), file) == contents.size(),
          "cannot write the defaults file");
    check(std::fclose(file) == 0, "cannot write the defaults file");

    static const char initial_log_path[] = "/tmp/ttyxlat.log";
    ttyxlat::settings_record settings;
    settings.log_path = initial_log_path;
    ttyxlat::pty_choice choice;
    bool no_tty = false;

    const int free_before = lowest_free_descriptor();
    ttyxlat::read_tty_defaults(settings, choice, no_tty, terminal_name.c_str(),
                               files.defaults_path.c_str());
    check(lowest_free_descriptor() == free_before, "the defaults file was left open");

    check(!no_tty, "a terminal name set no_tty");
    check_text(settings.shell, "no shell");
    check_text(settings.log_path, "no log path");
    if (settings.map_file) check_text(settings.map_file, "a map file that is no string");

    // A line can only match where its key appears in the file.
    const std::string_view key = base_name(terminal_name);
    if (contents.find(key) == std::string_view::npos) {
        check(settings.map_file == nullptr, "a map file set without a matching line");
        check(std::strcmp(settings.shell, "/bin/sh") == 0, "a shell set without a matching line");
        check(settings.log_path == initial_log_path, "a log path set without a matching line");
        check(!settings.quiet && !settings.debug, "a flag set without a matching line");
        check(choice.use_openpty, "a pty choice made without a matching line");
    }
    if (!settings.debug) check(settings.log_path == initial_log_path, "log path taken without debug");
    return 0;
}
