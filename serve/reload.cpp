// The module's file watched by its stamp, copied to a private folder before each load and checked
// there with the dynamic loader; and a host's variables, tick and failures carried to the next.
#include "serve/reload.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace ehsi::serve {

namespace fs = std::filesystem;

FileStamp FileStamp::Of(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {.exists = true,
            .device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .modified = status.st_mtim};
}

bool FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

ModuleFiles::ModuleFiles(std::string path) : path_(std::move(path)) {
    std::string pattern = (fs::temp_directory_path() / "ehsi-serve-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        folder_ = pattern;
    }
}

ModuleFiles::~ModuleFiles() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

void ModuleFiles::set_running(const std::string& copy) {
    std::error_code ignored;
    if (!running_.empty() && running_ != copy) {
        fs::remove(running_, ignored);
    }
    running_ = copy;
}

std::string ModuleFiles::Copy(std::string* error) {
    error->clear();
    if (folder_.empty()) {
        *error = "no private folder for the module's copies";
        return {};
    }
    copied_ = FileStamp::Of(path_);
    const std::string copy = folder_ + "/module-" + std::to_string(++copies_) + ".so";
    std::error_code failed;
    fs::copy_file(path_, copy, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        *error = "cannot copy " + path_ + ": " + failed.message();
        return {};
    }
    // Loaded beside the running one under its own name, looked at, and let go again: a file that
    // is not a module, or lacks the records a host reaches it by, is refused before anything
    // unloads.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = std::string("cannot load it: ") + (why ? why : "unknown error");
    } else if (!dlsym(handle, "Linkage") || !dlsym(handle, "ImportTable")) {
        *error = "it exports no Linkage and ImportTable";
    }
    if (handle) {
        dlclose(handle);
    }
    if (!error->empty()) {
        fs::remove(copy, failed);
        return {};
    }
    return copy;
}

HostSnapshot HostSnapshot::Of(const host::Host& host) {
    HostSnapshot snapshot{.variables = {}, .tick = host.tick(), .failures = host.failures()};
    const host::VariableStore& variables = host.variables();
    for (const CatalogueEntry& entry : Catalogue) {
        switch (entry.kind) {
            case VariableKind::Numeric:
                snapshot.variables.emplace_back(entry.token, variables.Number(entry.token));
                break;
            case VariableKind::Integer:
            case VariableKind::BitSet:
                snapshot.variables.emplace_back(entry.token, variables.Integer(entry.token));
                break;
            case VariableKind::Text:
                if (const char* text = variables.Text(entry.token)) {
                    snapshot.variables.emplace_back(entry.token, std::string(text));
                }
                break;
        }
    }
    return snapshot;
}

void HostSnapshot::Restore(host::Host& host) const {
    for (const auto& [token, value] : variables) {
        host.variables().Set(token, value);
    }
    host.SetTick(tick);
    for (uint32_t key : failures) {
        host.SetFailure(key, true);
    }
}

}  // namespace ehsi::serve
