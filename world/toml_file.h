// The one way a TOML file comes in, for the world and for scenarios alike: a regular file only
// (a FIFO, a device or a folder is refused by what it is, without waiting on it), no larger than
// the kind of file allows (checked before a byte is read, and again while reading), and nested no
// deeper than the TOML library can recurse safely and with no more values than it can hold in
// reasonable memory (both checked before the library sees the text).
#pragma once

#include <toml++/toml.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ehsi::world {

// What a kind of file may hold. `what` names the kind in messages ("a scenario").
struct FileLimits {
    const char* what;
    size_t largest_bytes;
    int deepest_nesting;  // dotted key parts, nested tables and arrays, counted together
    size_t most_values;   // keys, tables and array elements: each a node of the library's
};

// The toml++ parser recurses once per level of nesting, without a limit of its own.
inline constexpr int DeepestTomlNesting = 32;
// The library keeps some 80 bytes for each value: a million keeps a file's tree near 100 MB,
// where a 16 MB array of small numbers would take 700 MB.
inline constexpr size_t MostTomlValues = 1'000'000;

inline constexpr FileLimits ScenarioFileLimits{.what = "a scenario",
                                               .largest_bytes = size_t{4} << 20,
                                               .deepest_nesting = DeepestTomlNesting,
                                               .most_values = MostTomlValues};
// Room for the largest world (MostStations stations in the long [[world.stations]] form).
inline constexpr FileLimits WorldFileLimits{.what = "a world",
                                            .largest_bytes = size_t{16} << 20,
                                            .deepest_nesting = DeepestTomlNesting,
                                            .most_values = MostTomlValues};

// Where a refusal stands, and why. `line` is 0 for a refusal of the file as a whole.
struct TomlFailure {
    int line = 0;
    int column = 0;
    std::string message;
};

// "4 MB", "512 KB", "123 bytes": a size as the messages give it.
std::string SizeText(size_t bytes);

// Reads the whole of a regular file of at most `limits.largest_bytes`. On failure returns false
// with a message that says what the path is or how large it is ("is a FIFO, not a file", "is
// larger than 4 MB, the most a scenario may hold").
bool ReadTomlFile(const std::string& path, const FileLimits& limits, std::string* text,
                  TomlFailure* failure);

// Checks the text's size and nesting, then parses it; `source` names it in the library's places.
bool ParseTomlText(std::string_view text, const std::string& source, const FileLimits& limits,
                   toml::table* root, TomlFailure* failure);

}  // namespace ehsi::world
