// Live reload of the native module for a developer's edit-build-look loop: notices when the
// module's file changes, loads each version from a private copy (so a half-written or broken file
// never takes down the one running, and the running one can always be loaded again), and carries
// the variables, the tick and the failures from one host to the next.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/typed_value.h"

namespace ehsi::serve {

// What a file looked like when last seen: a new inode (a file replaced by rename), size or
// modification time (a rebuild, a touch, the same bytes written again) counts as a change.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileStamp Of(const std::string& path);
    bool operator==(const FileStamp& other) const;
};

// The module's file and the private copies loaded from it, in a folder of their own that goes
// with this object.
class ModuleFiles {
  public:
    explicit ModuleFiles(std::string path);
    ~ModuleFiles();
    ModuleFiles(const ModuleFiles&) = delete;
    ModuleFiles& operator=(const ModuleFiles&) = delete;

    const std::string& path() const { return path_; }
    // Whether the file has changed since the last Copy().
    bool Changed() const { return !(FileStamp::Of(path_) == copied_); }
    // A fresh private copy of the file as it stands, checked to be a loadable module that exports
    // what a host needs; empty, and says why, when it is not. The copy of the running module stays.
    std::string Copy(std::string* error);
    // The copy last loaded successfully: the one to fall back on.
    const std::string& running() const { return running_; }
    void set_running(const std::string& copy);

  private:
    std::string path_;
    std::string folder_;
    std::string running_;
    FileStamp copied_;
    uint64_t copies_ = 0;
};

// The variables of the catalogue, the tick and the failures of one host, to hand to the next.
struct HostSnapshot {
    std::vector<std::pair<Token, host::TypedValue>> variables;
    double tick = 0.0;
    std::set<uint32_t> failures;

    static HostSnapshot Of(const host::Host& host);
    void Restore(host::Host& host) const;
};

}  // namespace ehsi::serve
