// A navigation world read from the [world] table of a TOML file and checked once, where it enters:
// every key known, every number finite and within its bounds, every identifier the radios and the
// flight plan name standing in the table; a failure names the key and where it stands.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>

#include "world/toml_file.h"
#include "world/world.h"

namespace ehsi::world {

// The most stations a world may hold: each is found by its identifier in a map, so a world this
// large loads in about two seconds, nearly all of them the TOML library's parse of its 7 MB.
inline constexpr size_t MostStations = 100000;

struct WorldError {
    int line = 0;  // from 1; 0 when the text has no place for it
    int column = 0;
    std::string message;  // begins with the key's path, e.g. "world.stations[2].lat: ..."

    std::string ToString() const;  // "line:column: message"
};

// Reads the [world] table itself (not the document around it). On failure returns false, says
// why in error and leaves out unspecified.
bool ReadWorld(const toml::table& table, World* out, WorldError* error);

// Parses a TOML text and reads its [world] table, which must be there. The text is held to the
// world file's limits of size and nesting first.
bool ParseWorld(std::string_view text, World* out, WorldError* error);

// Reads a world file (a regular file of at most WorldFileLimits' size) and parses it as above.
bool LoadWorld(const std::string& path, World* out, WorldError* error);

}  // namespace ehsi::world
