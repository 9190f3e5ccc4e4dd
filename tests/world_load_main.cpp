// ehsi_world_load FILE: reads one world file as `ehsi serve --world` does and says whether it was
// taken, for the reliability run over hostile world files, which watches each load from outside
// (its time, its memory, how it ended).
#include <cstdio>
#include <cstring>

#include "world/world_toml.h"

// Distinct from what a sanitizer or a signal leaves, so that any other ending is a fault.
constexpr int Taken = 10;
constexpr int Refused = 11;

// The most memory this process held, from the kernel's own count, for the watcher to read: the
// figure it could take from outside also counts the process it was started from.
void SayPeak() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::fprintf(stderr, "peak %s", line + 6);
        }
    }
    if (status) {
        std::fclose(status);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ehsi_world_load FILE\n");
        return 2;
    }
    ehsi::world::World world;
    ehsi::world::WorldError error;
    if (!ehsi::world::LoadWorld(argv[1], &world, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.ToString().c_str());
        SayPeak();
        return Refused;
    }
    std::printf("%zu stations\n", world.stations.size());
    SayPeak();
    return Taken;
}
