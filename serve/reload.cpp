// The module's file watched by its stamp, read whole, checked to be a complete ELF object, copied to
// a private folder and checked there with the dynamic loader; and a host's variables, tick and failures carried to the next.
#include "serve/reload.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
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

namespace {

// The whole of a file; false, and why, when it cannot be read.
bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    *bytes = std::move(read).str();
    return true;
}

// Whether the bytes are a whole ELF shared object of this process's class and machine: its
// program and section header tables and every segment's bytes lie within the file, as they do
// only once the linker has written all of it.
bool CheckElf(std::string_view bytes, const std::string& path, std::string* error) {
    const auto fail = [&](const std::string& why) {
        *error = path + " is not a whole module (" + why + ", " + std::to_string(bytes.size()) +
                 " bytes)";
        return false;
    };
    ElfW(Ehdr) header;
    if (bytes.size() < sizeof header) {
        return fail("shorter than an ELF header");
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return fail("no ELF header");
    }
    // The system's own object in every process (the vDSO) says which class and machine that is.
    if (const auto* own = reinterpret_cast<const ElfW(Ehdr)*>(getauxval(AT_SYSINFO_EHDR));
        own && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
                header.e_machine != own->e_machine)) {
        return fail("built for another processor");
    }
    if (header.e_type != ET_DYN) {
        return fail("not a shared object");
    }
    const auto within = [&](uint64_t offset, uint64_t count, uint64_t size) {
        return offset <= bytes.size() &&
               count <= (bytes.size() - offset) / std::max<uint64_t>(size, 1);
    };
    if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
        !within(header.e_phoff, header.e_phnum, header.e_phentsize)) {
        return fail("its program headers run past the end");
    }
    if (header.e_shnum > 0 && !within(header.e_shoff, header.e_shnum, header.e_shentsize)) {
        return fail("its section headers run past the end");
    }
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_filesz > 0 && !within(segment.p_offset, segment.p_filesz, 1)) {
            return fail("segment " + std::to_string(i) + " runs past the end");
        }
    }
    return true;
}

}  // namespace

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
    // The file is read whole and checked before the loader sees it: a file being written meanwhile
    // (a build that has not finished) maps pages that are not there yet, and the loader would
    // fault on them, taking the server with it.
    std::string bytes;
    if (!ReadWhole(path_, &bytes, error) || !CheckElf(bytes, path_, error)) {
        return {};
    }
    if (!(FileStamp::Of(path_) == copied_)) {
        *error = path_ + " changed while it was read; the next pass tries again";
        copied_ = {};
        return {};
    }
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            *error = "cannot copy " + path_ + " to " + copy;
            return {};
        }
    }
    // Loaded beside the running one under its own name, looked at, and let go again: a file that
    // is not a module, or lacks the records a host reaches it by, is refused before anything
    // unloads.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader names the private copy; the person knows their own file.
        const char* why = dlerror();
        std::string said = why ? why : "unknown error";
        for (size_t at; (at = said.find(copy)) != std::string::npos;) {
            said.replace(at, copy.size(), path_);
        }
        *error = "cannot load " + path_ + ": " + said;
    } else if (!dlsym(handle, "Linkage") || !dlsym(handle, "ImportTable")) {
        *error = path_ + " exports no Linkage and ImportTable";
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
