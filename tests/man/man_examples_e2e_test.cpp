// The examples of the manual pages, run as written. Each literal block of a
// page is tagged in the page source with a comment
//     .\" example: NAME KIND [FILE]
// where KIND says what the block is: "session" (lines after "$ " are typed
// at a shell prompt, the other lines must appear as whole lines of what the
// terminal then shows), "file" (written as FILE into the example's working
// directory) or "defaults" (the defaults file; its key 0 stands for the
// test's terminal). The pages read here are the copy configured for the
// tests: they name the test configuration directory and the source's
// example maps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

namespace fs = std::filesystem;

const std::string pages_dir = TTYXLAT_TEST_PAGES_DIR;
const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
const std::vector<std::string> pages = {"man1/ttyxlat.1", "man5/ttyxlat.map.5"};
constexpr auto step_timeout = 20s;

// Examples that describe behaviour not built yet; enabled as it arrives.
const std::set<std::string> pending = {};

struct example_block {
    std::string kind;
    std::string file;
    std::vector<std::string> lines;
};

struct example {
    std::string name;  // page:NAME
    std::vector<example_block> blocks;
};

std::ostream& operator<<(std::ostream& out, const example& e) { return out << e.name; }

std::string utf8_of(unsigned code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// What a reader sees of a literal line: the few escapes the pages use. Any
// other escape is a fault of the page or of this reader, never skipped.
std::string rendered(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        const std::string rest = line.substr(i + 1);
        auto starts = [&](const char* text) { return rest.rfind(text, 0) == 0; };
        if (starts("e")) out += '\\', i += 1;
        else if (starts("-")) out += '-', i += 1;
        else if (starts("&")) i += 1;
        else if (starts("(aq")) out += '\'', i += 3;
        else if (starts("(ga")) out += '`', i += 3;
        else if (starts("(dq")) out += '"', i += 3;
        else if (starts("[u") && rest.size() >= 7 && rest[6] == ']') {
            out += utf8_of(static_cast<unsigned>(std::stoul(rest.substr(2, 4), nullptr, 16)));
            i += 7;
        } else {
            throw std::runtime_error("unknown escape in: " + line);
        }
    }
    return out;
}

std::vector<std::string> page_lines(const std::string& page) {
    std::ifstream file(pages_dir + "/" + page);
    if (!file) throw std::runtime_error("cannot read " + pages_dir + "/" + page);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::vector<example> examples_of_pages() {
    std::vector<example> examples;
    for (const auto& page : pages) {
        const std::string page_name = fs::path(page).filename().string();
        const auto lines = page_lines(page);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string tag = ".\\\" example: ";
            if (lines[i].rfind(tag, 0) != 0) continue;
            std::istringstream fields(lines[i].substr(tag.size()));
            std::string name;
            example_block block;
            fields >> name >> block.kind >> block.file;
            if (i + 1 >= lines.size() || lines[i + 1].rfind(".Bd -literal", 0) != 0)
                throw std::runtime_error(page + ": an example tag not followed by a literal block");
            for (i += 2; i < lines.size() && lines[i] != ".Ed"; ++i) block.lines.push_back(rendered(lines[i]));
            const std::string full_name = page_name + ":" + name;
            if (examples.empty() || examples.back().name != full_name) examples.push_back({full_name, {}});
            examples.back().blocks.push_back(block);
        }
    }
    return examples;
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::string test_program_directory() { return fs::path(TTYXLAT_PROGRAM).parent_path().string(); }

enum class locale_source { system, built, missing };

// A locale the example needs, built into `directory` when the system lacks
// it (then LOCPATH must name that directory).
locale_source provide_locale(const std::string& locale, const std::string& input, const std::string& charmap,
                    const std::string& directory) {
    const std::string listed = directory + "/locales";
    // Without a list (no locale program) the locale is built as if unlisted.
    if (std::system(("locale -a > '" + listed + "' 2>/dev/null").c_str()) == 0) {
        std::ifstream list(listed);
        std::string normalised = locale;  // ru_RU.KOI8-R is listed as ru_RU.koi8r
        for (auto& c : normalised) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::erase(normalised, '-');
        for (std::string line; std::getline(list, line);)
            if (line == normalised || line == locale) return locale_source::system;
    }
    // localedef exits with 1 when it only warned, the locale written.
    const int status = std::system(("localedef -i " + input + " -f " + charmap + " '" + directory + "/" + locale +
                                    "' >/dev/null 2>&1")
                                       .c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return locale_source::missing;
    return fs::exists(directory + "/" + locale + "/LC_CTYPE") ? locale_source::built : locale_source::missing;
}

class ManPageExample : public ::testing::TestWithParam<example> {
protected:
    void SetUp() override {
        fs::create_directories(config_dir);
        for (const auto& entry : fs::directory_iterator(config_dir)) config_before.insert(entry.path());
    }

    // Whatever the example put into the configuration directory goes.
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(config_dir))
            if (!config_before.count(entry.path())) fs::remove_all(entry.path(), ignored);
    }

    std::set<fs::path> config_before;
};

std::string defaults_for(const std::vector<std::string>& lines, const std::string& key) {
    std::string text;
    for (const auto& line : lines) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        text += (first == "0" ? key + line.substr(line.find('0') + 1) : line) + "\n";
    }
    return text;
}

void run_session(const example_block& block, const std::string& directory,
                 const std::vector<std::string>& defaults_lines,
                 std::vector<std::pair<std::string, std::string>> environment) {
    run_options options;
    // An interactive shell with its standard error on the terminal, as a
    // user has it: dash writes its prompt there.
    options.program = "/bin/sh";
    options.argument0 = "sh";
    options.arguments = {"-c", "exec /bin/sh -i 2>&1"};
    options.working_directory = directory;
    const char* path = std::getenv("PATH");
    environment.push_back({"PATH", test_program_directory() + ":" + (path ? path : "/usr/bin:/bin")});
    environment.push_back({"PS1", "$ "});
    environment.push_back({"LANG", "C.UTF-8"});
    options.environment = environment;
    options.unset_environment = {"LC_ALL", "ENV", "TMPDIR"};
    options.before_start = [&](const std::string& terminal_name) {
        if (defaults_lines.empty()) return;
        std::ofstream(config_dir + "/default")
            << defaults_for(defaults_lines, terminal_name.substr(terminal_name.rfind('/') + 1));
    };
    pty_session session(options);
    std::size_t position = 0;
    auto shown = [&] { return ::testing::PrintToString(session.output().substr(position)); };
    auto wait_for_prompt = [&] {
        ASSERT_TRUE(session.wait_for("$ ", step_timeout, position)) << "no prompt; " << shown();
        position = session.output().find("$ ", position) + 2;
    };
    for (const auto& line : block.lines) {
        if (line.empty()) continue;
        if (starts_with(line, "$ ")) {
            ASSERT_NO_FATAL_FAILURE(wait_for_prompt());
            position = session.output().size();
            session.send(line.substr(2) + "\r");
            continue;
        }
        // A whole line of output, not a part of the echo of what was typed.
        const std::string needle = "\n" + line + "\r";
        ASSERT_TRUE(session.wait_for(needle, step_timeout, position))
            << "expected " << ::testing::PrintToString(line) << " in " << shown()
            << "\nstandard error: " << session.error_output();
        position = session.output().find(needle, position) + needle.size();
    }
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt());
    session.send("exit\r");
    EXPECT_TRUE(session.wait_exit(step_timeout).exited) << shown();
}

TEST_P(ManPageExample, WorksAsWritten) {
    const example& e = GetParam();
    if (pending.count(e.name)) GTEST_SKIP() << "describes behaviour not yet built";
    temporary_directory directory;
    temporary_directory locales;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> defaults_lines;
    for (const auto& block : e.blocks) {
        if (block.kind == "file") {
            std::string text;
            for (const auto& line : block.lines) text += line + "\n";
            directory.write_file(block.file, text);
        } else if (block.kind == "defaults") {
            ASSERT_FALSE(fs::exists(config_dir + "/default")) << "left over from another run";
            defaults_lines = block.lines;
        } else if (block.kind == "session") {
            for (const auto& line : block.lines) {
                // ttyxlat gives the programs this locale when it is there.
                if (line.find("ttyxlat -u KOI8-R") == std::string::npos) continue;
                switch (provide_locale("ru_RU.KOI8-R", "ru_RU", "KOI8-R", locales.path())) {
                case locale_source::system: break;
                case locale_source::built: environment.push_back({"LOCPATH", locales.path()}); break;
                case locale_source::missing:
                    GTEST_SKIP() << "the locale ru_RU.KOI8-R is not available and cannot be built here";
                }
            }
            ASSERT_NO_FATAL_FAILURE(run_session(block, directory.path(), defaults_lines, environment));
        } else {
            FAIL() << "unknown kind of example block: " << block.kind;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageExample, ::testing::ValuesIn(examples_of_pages()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A shell session shown in a page without a tag would go untested.
TEST(ManPages, EveryShellSessionInThePagesIsATaggedExample) {
    for (const auto& page : pages) {
        const auto lines = page_lines(page);
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            if (!starts_with(lines[i], ".Bd -literal") || !starts_with(lines[i + 1], "$ ")) continue;
            EXPECT_TRUE(starts_with(lines[i - 1], ".\\\" example: ")) << page << " line " << i + 1;
        }
    }
}

}  // namespace
}  // namespace ttyxlat::testing
