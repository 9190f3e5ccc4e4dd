// The gauge module held loaded for a whole fuzzing run, with a copy of its writable data as loading
// left it: libFuzzer reads the module's coverage counters at one address for the whole run, and
// every input still starts from the module's initial data, as after a fresh load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace ehsi::fuzz {

class ModuleImage {
  public:
    // Loads the module and copies its writable data; null, and says why, on failure.
    static std::unique_ptr<ModuleImage> Open(const std::string& path, std::string* error);
    ~ModuleImage();

    ModuleImage(const ModuleImage&) = delete;
    ModuleImage& operator=(const ModuleImage&) = delete;

    // Puts the copy back: every module-wide value, deadline and record as at load. Only while no
    // host holds the module.
    void Restore() const;

    const std::string& path() const { return path_; }

  private:
    // A writable range of the loaded image and what it held after loading.
    struct Span {
        uint8_t* start;
        std::vector<uint8_t> initial;
    };

    ModuleImage() = default;
    bool FindSpans(std::string* error);

    std::string path_;
    void* handle_ = nullptr;
    std::vector<Span> spans_;
};

// The module every target drives, opened once per process; aborts when it cannot be loaded.
ModuleImage& TheModule();

// A host holding the module as a fresh load leaves it, its call log off; aborts on failure.
std::unique_ptr<host::Host> FreshHost();

}  // namespace ehsi::fuzz
