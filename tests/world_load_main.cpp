// ehsi_world_load FILE: reads one world file as `ehsi serve --world` does and says whether it was
// taken, for the reliability run over hostile world files, which watches each load from outside
// (its time, its memory, how it ended).
#include <cstdio>

#include "world/world_toml.h"

// Distinct from what a sanitizer or a signal leaves, so that any other ending is a fault.
constexpr int Taken = 10;
constexpr int Refused = 11;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ehsi_world_load FILE\n");
        return 2;
    }
    ehsi::world::World world;
    ehsi::world::WorldError error;
    if (!ehsi::world::LoadWorld(argv[1], &world, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.ToString().c_str());
        return Refused;
    }
    std::printf("%zu stations\n", world.stations.size());
    return Taken;
}
