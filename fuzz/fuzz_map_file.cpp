// load_map_file over any file contents, then a walk of the tables it built:
// the input trie leads back to the root from everywhere (so a walk of typed
// bytes never sticks inside it), and every string has the length it claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tables/map_loader.h"

using ttyxlat::fuzzing::check;

namespace {

constexpr char map_name[] = "ttyxlat-fuzz-input.map";

// One temporary directory per run of the fuzzer, serving as the
// configuration directory; the map file in it is written anew for each input.
struct scratch {
    std::string config_dir;
    std::string map_path;
    std::FILE* messages = nullptr;

    scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ttyxlat-fuzz-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
        config_dir = pattern;
        map_path = config_dir + "/" + map_name;
        messages = std::fopen("/dev/null", "w");
        check(messages != nullptr, "cannot open /dev/null");
    }

    ~scratch() {
        std::fclose(messages);
        ::unlink(map_path.c_str());
        ::rmdir(config_dir.c_str());
    }
};

// The name the file is loaded by, from the input's length so the contents
// stay free: the full path; the bare name, found only under the
// configuration directory; or the full path with trailing bytes that the
// loader cuts off at the first non-graphic one.
std::string name_to_load(const scratch& files, std::size_t size) {
    switch (size % 3) {
    case 0: return files.map_path;
    case 1: return map_name;
    default: return files.map_path + "\t-junk";
    }
}

scratch& the_scratch() {
    static scratch instance;
    return instance;
}

void check_strings(const ttyxlat::string_table* table) {
    if (!table) return;
    for (const ttyxlat::table_string& string : *table) {
        if (!string.present()) continue;
        check(std::strlen(reinterpret_cast<const char*>(string.bytes)) == string.length,
              "a table string is not as long as it claims");
    }
}

// Depth-first through the trie; a table met again on the path down would
// be a loop that a walk of typed bytes could stay in for ever.
void check_trie(const ttyxlat::input_table& table, std::vector<const ttyxlat::input_table*>& path,
                std::set<const ttyxlat::input_table*>& seen) {
    path.push_back(&table);
    seen.insert(&table);
    for (const ttyxlat::input_node& node : table.entries) {
        if (!node.next) continue;
        for (const ttyxlat::input_table* above : path)
            check(above != node.next, "the input trie has a loop");
        if (!seen.count(node.next)) check_trie(*node.next, path, seen);
    }
    path.pop_back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scratch& files = the_scratch();
    std::FILE* file = std::fopen(files.map_path.c_str(), "wb");
    check(file != nullptr, "cannot write the map file");
    check(std::fwrite(data, 1, size, file) == size, "cannot write the map file");
    check(std::fclose(file) == 0, "cannot write the map file");

    ttyxlat::translation_tables tables;
    ttyxlat::init_tables(tables);
    const std::string name = name_to_load(files, size);
    const ttyxlat::map_load_result result =
        ttyxlat::load_map_file(tables, name.c_str(), files.config_dir.c_str(), files.messages);
    check(result != ttyxlat::map_load_result::not_found, "a missing file reported as not found unasked");

    check_strings(tables.output_table);
    check_strings(tables.escape_table);

    std::vector<const ttyxlat::input_table*> path;
    std::set<const ttyxlat::input_table*> seen;
    check_trie(tables.root_input_table, path, seen);

    // The file's own bytes typed through the trie: the cursor never leaves
    // the tables reachable from the root. (A dead key typed again and again
    // keeps it in the dead key's table, as a byte that breaks a sequence is
    // walked again from the root.)
    ttyxlat::input_cursor cursor;
    for (std::size_t i = 0; i < size; ++i) {
        ttyxlat::step_input(tables, cursor, data[i]);
        check(cursor.at_root() || seen.count(cursor.table) > 0,
              "a walk of typed bytes leaves the trie");
    }
    return 0;
}
