// Finds the gauge module's writable data in the loaded image and puts its initial bytes back.
#include "fuzz/module_image.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ehsi::fuzz {

namespace {

// The module's globals sit between redzones that AddressSanitizer poisons, so a copy of the whole
// range must not be checked; nor is it the module's behaviour, so it counts as no coverage.
__attribute__((no_sanitize("address", "coverage"))) void CopyUnchecked(uint8_t* to,
                                                                       const uint8_t* from,
                                                                       size_t size) {
    volatile uint8_t* out = to;
    const volatile uint8_t* in = from;
    for (size_t i = 0; i < size; ++i) {
        out[i] = in[i];
    }
}

struct Search {
    ElfW(Addr) base;
    std::vector<std::pair<uint8_t*, size_t>> ranges;
    bool found = false;
};

// The writable load segments of the object at the base, less the part the loader made read-only
// after relocation (whole pages up to the end of the RELRO range).
int CollectWritable(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    if (info->dlpi_addr != search.base) {
        return 0;
    }
    search.found = true;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t relro_end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_GNU_RELRO) {
            relro_end = (info->dlpi_addr + header.p_vaddr + header.p_memsz) & ~(page - 1);
        }
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_W)) {
            continue;
        }
        uintptr_t start = info->dlpi_addr + header.p_vaddr;
        const uintptr_t end = start + header.p_memsz;
        if (relro_end > start) {
            start = relro_end < end ? relro_end : end;
        }
        if (end > start) {
            search.ranges.emplace_back(reinterpret_cast<uint8_t*>(start), end - start);
        }
    }
    return 1;
}

}  // namespace

std::unique_ptr<ModuleImage> ModuleImage::Open(const std::string& path, std::string* error) {
    std::unique_ptr<ModuleImage> image(new ModuleImage());
    image->path_ = path;
    image->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!image->handle_) {
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    if (!image->FindSpans(error)) {
        return nullptr;
    }
    return image;
}

bool ModuleImage::FindSpans(std::string* error) {
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        *error = "no link map for " + path_;
        return false;
    }
    Search search{.base = map->l_addr, .ranges = {}};
    dl_iterate_phdr(CollectWritable, &search);
    if (!search.found || search.ranges.empty()) {
        *error = "no writable data found in " + path_;
        return false;
    }
    for (const auto& [start, size] : search.ranges) {
        Span span{.start = start, .initial = std::vector<uint8_t>(size)};
        CopyUnchecked(span.initial.data(), start, size);
        spans_.push_back(std::move(span));
    }
    return true;
}

ModuleImage::~ModuleImage() {
    if (handle_) {
        dlclose(handle_);
    }
}

void ModuleImage::Restore() const {
    for (const Span& span : spans_) {
        CopyUnchecked(span.start, span.initial.data(), span.initial.size());
    }
}

ModuleImage& TheModule() {
    static const std::unique_ptr<ModuleImage> module = [] {
        std::string error;
        std::unique_ptr<ModuleImage> opened = ModuleImage::Open(EHSI_MODULE_PATH, &error);
        if (!opened) {
            std::fprintf(stderr, "fuzz: %s\n", error.c_str());
            std::abort();
        }
        return opened;
    }();
    return *module;
}

std::unique_ptr<host::Host> FreshHost() {
    ModuleImage& module = TheModule();
    module.Restore();
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::Load(module.path(), &error);
    if (!host) {
        std::fprintf(stderr, "fuzz: %s\n", error.c_str());
        std::abort();
    }
    host->set_call_log(false);
    return host;
}

}  // namespace ehsi::fuzz
