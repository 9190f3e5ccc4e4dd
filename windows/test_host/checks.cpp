// The Windows test host's checks of the DLL as Windows sees it: exports, linkage records, chain,
// entry points, bitmap and version resources, and the gauge cases shared with the native tests.
#include "windows/test_host/checks.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "art/catalogue.h"
#include "hostcore/mouse_list.h"
#include "tests/cases/gauge_cases.h"
#include "tests/cases/run_case.h"
#include "windows/test_host/win_host.h"

namespace ehsi::winhost {

using cases::Format;
using Failures = std::vector<std::string>;

// Records one named check: an empty failure list counts as a pass and prints only in verbose mode,
// while any failure counts as a fail and prints its lines beneath the name. For example, 15
// failures print the first 12 and then "... and 3 more".
void Tally::Record(const std::string& name, const Failures& failures) {
    if (failures.empty()) {
        ++passed_;
        if (verbose_) {
            std::printf("ok   %s\n", name.c_str());
        }
        return;
    }
    ++failed_;
    std::printf("FAIL %s\n", name.c_str());
    // Caps how many failure lines one check prints, so a check that fails on every element cannot
    // flood the output.
    constexpr size_t Shown = 12;
    for (size_t i = 0; i < failures.size() && i < Shown; ++i) {
        std::printf("       %s\n", failures[i].c_str());
    }
    if (failures.size() > Shown) {
        std::printf("       ... and %zu more\n", failures.size() - Shown);
    }
}

namespace {

// The language every resource lookup and comparison here uses; the assertion pins the MAKELANGID
// result to 1033.
constexpr WORD UsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
static_assert(UsEnglish == 1033);

// The module mapped without the test host's services, for looking at the image as loaded.
class Image {
  public:
    // Loads the file with LoadLibraryA, so module_ is null when loading fails. Every caller checks
    // module() before calling base(), headers() or SectionOf(), which all read through the mapped
    // image.
    explicit Image(const std::string& path) : module_(LoadLibraryA(path.c_str())) {}
    // Frees only a module that loaded. Copying is deleted below so that two Images never free the
    // same handle.
    ~Image() {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    HMODULE module() const { return module_; }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(module_); }
    // Finds the NT headers at the offset e_lfanew gives from the start of the mapping, read as the
    // 32-bit layout.
    const IMAGE_NT_HEADERS32* headers() const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base());
        return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base() + dos->e_lfanew);
    }
    // The section that holds an address of the image, or null.
    const IMAGE_SECTION_HEADER* SectionOf(const void* address) const {
        // An address below base wraps round to a huge unsigned value, so it matches no section and
        // the result is null.
        const uintptr_t rva =
            reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base());
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers());
        for (WORD i = 0; i < headers()->FileHeader.NumberOfSections; ++i, ++section) {
            // VirtualSize is the section's size in memory, so data that occupies memory but not
            // the file still counts as inside the section.
            const DWORD size = section->Misc.VirtualSize;
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
                return section;
            }
        }
        return nullptr;
    }

  private:
    HMODULE module_;
};

// Null gives false. Otherwise the section must hold no code, must not be executable, and must be
// writable.
bool IsWritableData(const IMAGE_SECTION_HEADER* section) {
    return section && (section->Characteristics & IMAGE_SCN_CNT_CODE) == 0 &&
           (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0 &&
           (section->Characteristics & IMAGE_SCN_MEM_WRITE) != 0;
}

// A section name fills at most 8 bytes and has no terminator when it is full, so strnlen bounds
// the read.
std::string SectionName(const IMAGE_SECTION_HEADER* section) {
    if (!section) {
        return "no section";
    }
    return std::string(
        reinterpret_cast<const char*>(section->Name),
        strnlen(reinterpret_cast<const char*>(section->Name), IMAGE_SIZEOF_SHORT_NAME));
}

// Whether the module carries a bitmap with this id in US English.
// Windows calls these with its own convention, so they are named functions, not lambdas.
struct FoundBitmaps {
    // The numeric bitmap ids in the order Windows enumerates them.
    std::vector<uint32_t> ids;
    // Set when any bitmap is named by a string instead, which the caller counts as a failure.
    bool named = false;
};

// The enumeration passes either a small integer id or a string pointer as the name, and
// IS_INTRESOURCE tells the two apart. Returning TRUE keeps the enumeration going over every
// bitmap.
BOOL CALLBACK CollectBitmap(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    auto* found = reinterpret_cast<FoundBitmaps*>(param);
    if (IS_INTRESOURCE(name)) {
        found->ids.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)));
    } else {
        found->named = true;
    }
    return TRUE;
}

// Appends each language the resource exists in to the vector that param points at.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
    return TRUE;
}

// When the resource is missing, nothing is appended, so the result is empty and fails any
// comparison with {UsEnglish}.
std::vector<WORD> Languages(HMODULE module, LPCSTR type, uint32_t id) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, type, MAKEINTRESOURCEA(id), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// The exit code 7 lets the caller tell that the thread really ran its body to the end.
DWORD WINAPI SevenThread(void*) {
    return 7;
}

// Looks only for the US English copy, so a bitmap present in another language alone counts as
// absent.
bool HasBitmap(HMODULE module, uint32_t id) {
    return FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_BITMAP), MAKEINTRESOURCEA(id),
                           UsEnglish) != nullptr;
}

}  // namespace

// Both records by name and by ordinal, nothing else, in writable data; the export directory
// names the module.
void CheckExports(const std::string& gau, Tally& tally) {
    // This mapping is separate from the test host's, so it shows the module as Windows loaded it.
    Image image(gau);
    if (!image.module()) {
        tally.Record("exports", {Format("LoadLibrary failed with error %lu", GetLastError())});
        return;
    }
    HMODULE module = image.module();
    Failures by_name;
    // The two addresses are kept so that the ordinal lookups below can be compared against them.
    const FARPROC import_table = GetProcAddress(module, "ImportTable");
    const FARPROC linkage = GetProcAddress(module, "Linkage");
    if (!import_table || !linkage) {
        by_name.push_back("ImportTable or Linkage not found by name");
    }
    // Plain and decorated spellings of names that must not be exported. Any of them resolving adds
    // a failure.
    for (const char* name : {"DllMain", "DllMain@12", "GaugeQuery", "ModuleStartup", "_ImportTable",
                             "_Linkage", "ImportTable@0", "EhsiGauge"}) {
        if (GetProcAddress(module, name)) {
            by_name.push_back(Format("%s is exported", name));
        }
    }
    tally.Record("exports: ImportTable and Linkage by name, nothing else", by_name);

    Failures by_ordinal;
    // A null ImportTable fails even when ordinal 1 is also missing; otherwise two nulls would
    // compare equal and pass.
    if (GetProcAddress(module, MAKEINTRESOURCEA(1)) != import_table || !import_table) {
        by_ordinal.push_back("ordinal 1 is not ImportTable");
    }
    if (GetProcAddress(module, MAKEINTRESOURCEA(2)) != linkage || !linkage) {
        by_ordinal.push_back("ordinal 2 is not Linkage");
    }
    if (GetProcAddress(module, MAKEINTRESOURCEA(3))) {
        by_ordinal.push_back("ordinal 3 exists");
    }
    tally.Record("exports: ordinal 1 ImportTable, ordinal 2 Linkage", by_ordinal);

    Failures directory;
    // The export directory is found through the export data-directory entry. Its Name field is an
    // offset from the image base, not a pointer.
    const IMAGE_DATA_DIRECTORY& entry =
        image.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image.base() + entry.VirtualAddress);
    const char* name = reinterpret_cast<const char*>(image.base() + exports->Name);
    if (std::strcmp(name, "qvd_kx2207a.gau") != 0) {
        directory.push_back(Format("the export directory names the module \"%s\"", name));
    }
    // Exactly two entries are expected: ordinals 1 and 2, each also reachable by name.
    if (exports->Base != 1 || exports->NumberOfFunctions != 2 || exports->NumberOfNames != 2) {
        directory.push_back(Format("base %lu, %lu addresses, %lu names", exports->Base,
                                   exports->NumberOfFunctions, exports->NumberOfNames));
    }
    // Both are data the host reads, and the host writes its service table into ImportTable.
    for (auto [label, address] : {std::pair{"ImportTable", import_table}, {"Linkage", linkage}}) {
        // If an export resolved to null, the wrapped address matches no section, and the report
        // reads "no section".
        const IMAGE_SECTION_HEADER* section =
            image.SectionOf(reinterpret_cast<const void*>(address));
        if (!IsWritableData(section)) {
            directory.push_back(
                Format("%s lies in %s, not in writable data", label, SectionName(section).c_str()));
        }
    }
    tally.Record("exports: module named qvd_kx2207a.gau, both records writable data", directory);
}

// The records as the host finds them before it writes anything, and the chain behind them.
void CheckRecordsAndChain(const std::string& gau, Tally& tally) {
    {
        // The inner scope frees this mapping before the test host loads the module below.
        Image image(gau);
        if (!image.module()) {
            tally.Record("records: ImportTable and Linkage as loaded",
                         {Format("LoadLibrary failed with error %lu", GetLastError())});
            return;
        }
        Failures records;
        const auto* imports =
            reinterpret_cast<const ImportList*>(GetProcAddress(image.module(), "ImportTable"));
        const auto* linkage =
            reinterpret_cast<const ModuleLinkage*>(GetProcAddress(image.module(), "Linkage"));
        if (!imports || !linkage) {
            tally.Record("records: ImportTable and Linkage as loaded", {"exports missing"});
            return;
        }
        // ImportTable must still carry its initial values, with a null service table that the host
        // fills in later.
        if (imports->panel.service_id != 0x0F || imports->panel.table != nullptr ||
            imports->end.service_id != 0 || imports->end.table != nullptr) {
            records.push_back("ImportTable is not {0x0F, null, 0, null}");
        }
        if (linkage->module_id != 0x13 || linkage->flags != 0 || linkage->priority != 0 ||
            linkage->module_version != 0x800 || !linkage->startup || !linkage->shutdown) {
            records.push_back("Linkage's words are not 0x13, routines, 0, 0, 0x800");
        }
        // The gauge list ends at a null entry: a first entry with a null second one means exactly
        // one gauge. Likewise, elements[1] being null means there is one root element.
        const GaugeHeader* gauge = linkage->gauges[0];
        if (!gauge || linkage->gauges[1] != nullptr) {
            records.push_back("Linkage does not list exactly one gauge");
        } else if (gauge->header_version != 800 || std::strcmp(gauge->name, "ehsi") != 0 ||
                   gauge->design_size != 325 || !gauge->mouse_list || !gauge->service_callback ||
                   gauge->elements[1] != nullptr) {
            records.push_back("the gauge header is not version 800 \"ehsi\", 325, one root");
        }
        tally.Record("records: ImportTable and Linkage as loaded", records);
    }

    std::string error;
    std::unique_ptr<WinHost> host = WinHost::Load(gau, &error);
    if (!host) {
        tally.Record("chain: 24 elements as the cases expect, every picture present", {error});
        return;
    }
    Failures chain;
    // The per-link checks run only when the count matches, because each link indexes the host's
    // chain by its element number.
    if (host->element_count() != std::size(cases::Chain)) {
        chain.push_back(Format("%zu elements in the chain", host->element_count()));
    } else {
        for (const cases::Link& link : cases::Chain) {
            // link.element doubles as the index into the host's chain.
            const ElementHeader* element = host->element(static_cast<size_t>(link.element));
            const char* name = design::ElementName(link.element);
            if (element->kind != link.kind || element->artwork != link.artwork) {
                chain.push_back(Format("%s: kind %u artwork 0x%X", name,
                                       static_cast<unsigned>(element->kind), element->artwork));
            }
            // Every element must point back at the same gauge header that the host holds.
            if (element->gauge != &host->gauge()) {
                chain.push_back(Format("%s does not point at the gauge header", name));
            }
            // Only icons carry an image count, which is why the header is reinterpreted only for
            // that kind.
            if (link.kind == ElementKind::Icon &&
                reinterpret_cast<const IconElement*>(element)->image_count != link.images) {
                chain.push_back(Format("%s: not %u images", name, link.images));
            }
            // Every picture an element names is in the module, an icon's consecutive ids too.
            for (uint32_t i = 0; i < link.images; ++i) {
                // Each element's pictures are consecutive ids starting at its artwork id; an icon
                // with 3 images at 0x100 needs 0x100, 0x101 and 0x102.
                if (!HasBitmap(host->module(), link.artwork + i)) {
                    chain.push_back(Format("%s: no bitmap 0x%X", name, link.artwork + i));
                }
            }
        }
    }
    tally.Record("chain: 24 elements as the cases expect, every picture present", chain);
}

// The module's own entry points do nothing and follow the host's convention; the load entry
// answers 1 to thread notifications as well.
void CheckEntryPoints(const std::string& gau, Tally& tally) {
    std::string error;
    std::unique_ptr<WinHost> host = WinHost::Load(gau, &error);
    if (!host) {
        tally.Record("entry points: start-up, shutdown and service callback do nothing", {error});
        return;
    }
    // Everything the module holds that the host can see, before and after.
    auto snapshot = [&] {
        // The snapshot concatenates the raw bytes of every record into one buffer, so a single
        // vector comparison detects a change anywhere in them.
        std::vector<uint8_t> bytes;
        auto add = [&](const void* data, size_t size) {
            const size_t at = bytes.size();
            bytes.resize(at + size);
            std::memcpy(bytes.data() + at, data, size);
        };
        add(&host->import_table(), sizeof(ImportList));
        add(&host->linkage(), sizeof(ModuleLinkage));
        add(&host->gauge(), sizeof(GaugeHeader));
        // The mouse list's length comes from MouseListLength, and that many MouseArea records are
        // copied.
        add(host->gauge().mouse_list,
            sizeof(MouseArea) * hostcore::MouseListLength(host->gauge().mouse_list));
        for (size_t i = 0; i < host->element_count(); ++i) {
            add(host->element(i), sizeof(ElementHeader));
        }
        return bytes;
    };
    const std::vector<uint8_t> before = snapshot();
    // Boundary words: zero, one, the largest positive 32-bit signed value and all bits set. The 16
    // pairs each send a third word a^b; for example, 1 and 0xFFFFFFFF give 0xFFFFFFFE.
    const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t a : values) {
        for (uint32_t b : values) {
            host->Routine(host->gauge().service_callback, {a, b, a ^ b}, "service callback");
        }
    }
    host->Routine(host->linkage().startup, {}, "module start-up");
    host->Routine(host->linkage().shutdown, {}, "module shutdown");
    // Starts from whatever faults the host recorded during the calls; any service call the module
    // made is added as a failure too.
    Failures nothing = host->Faults();
    if (host->all_service_calls() != 0) {
        nothing.push_back(Format("%zu service calls", host->all_service_calls()));
    }
    if (snapshot() != before) {
        nothing.push_back("the module's records changed");
    }
    tally.Record("entry points: start-up, shutdown and service callback do nothing", nothing);

    // The loader's entry (the run-time library's, which calls DllMain) for thread notifications,
    // and a real thread that makes the loader deliver them.
    Failures load_entry;
    // A plain mapping, so that the entry point is reached through the image header rather than
    // through the host.
    const Image image(gau);
    if (!image.module()) {
        tally.Record("load entry: 1 for thread attach and detach", {"LoadLibrary failed"});
        return;
    }
    // The header's entry-point offset, added to the base, gives the loader's entry address.
    const DWORD entry_rva = image.headers()->OptionalHeader.AddressOfEntryPoint;
    const void* entry = image.base() + entry_rva;
    // Calls the entry with the module handle, the notification code and 0. A result other than 1,
    // or anything reported in left, fails.
    for (uint32_t reason : {uint32_t{DLL_THREAD_ATTACH}, uint32_t{DLL_THREAD_DETACH}}) {
        std::string left;
        const uint32_t result = CallInt(
            entry, {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image.module())), reason, 0},
            &left);
        if (result != 1 || !left.empty()) {
            load_entry.push_back(
                Format("notification %u: result %u, left%s", reason, result, left.c_str()));
        }
    }
    // Starting and ending a real thread makes Windows deliver thread attach and detach to the
    // loaded module. The thread gets at most 10 seconds, and its exit code must be 7.
    HANDLE thread = CreateThread(nullptr, 0, SevenThread, nullptr, 0, nullptr);
    DWORD code = 0;
    if (!thread || WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0 ||
        !GetExitCodeThread(thread, &code) || code != 7) {
        load_entry.push_back("a thread did not run to its end with the module loaded");
    }
    // The handle is closed whether or not the wait succeeded.
    if (thread) {
        CloseHandle(thread);
    }
    tally.Record("load entry: 1 for thread attach and detach", load_entry);
}

// Every catalogued bitmap, in US English, as an 8-bit device-independent bitmap without file
// header; byte for byte the generator's file after its 14-byte header when the folder is given.
void CheckBitmaps(const std::string& gau, const std::string& art_dir, Tally& tally) {
    Image image(gau);
    HMODULE module = image.module();
    if (!module) {
        tally.Record("bitmaps: the 29 catalogued ids, US English only",
                     {Format("LoadLibrary failed with error %lu", GetLastError())});
        return;
    }

    FoundBitmaps found;
    // Lists every bitmap the module carries, in any language.
    EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_BITMAP), CollectBitmap,
                       reinterpret_cast<LONG_PTR>(&found));
    Failures set;
    // The module must carry the catalogue's number of bitmaps, all numbered and none named.
    if (found.named || found.ids.size() != art::kBitmapCount) {
        set.push_back(Format("%zu bitmaps by number%s", found.ids.size(),
                             found.named ? " and some by name" : ""));
    }
    for (uint32_t id : found.ids) {
        if (!art::FindBitmap(id)) {
            set.push_back(Format("bitmap 0x%X is not in the catalogue", id));
        }
        // Each bitmap must exist in US English and in no other language.
        if (Languages(module, reinterpret_cast<LPCSTR>(RT_BITMAP), id) !=
            std::vector<WORD>{UsEnglish}) {
            set.push_back(Format("bitmap 0x%X is not in US English alone", id));
        }
    }
    tally.Record("bitmaps: the 29 catalogued ids, US English only", set);

    // Each catalogued bitmap is recorded as its own check, named by its id and name.
    for (const art::BitmapInfo& info : art::kBitmaps) {
        Failures bitmap;
        // Each step runs only if the one before succeeded, so a missing resource ends in a single
        // "not found" record.
        HRSRC found_resource = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_BITMAP),
                                               MAKEINTRESOURCEA(info.id), UsEnglish);
        HGLOBAL loaded = found_resource ? LoadResource(module, found_resource) : nullptr;
        const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
        const DWORD size = found_resource ? SizeofResource(module, found_resource) : 0;
        // Requiring at least a full info header keeps the copy below within the resource.
        if (!data || size < sizeof(BITMAPINFOHEADER)) {
            tally.Record(Format("bitmap 0x%X %s", info.id, info.name), {"not found"});
            continue;
        }
        BITMAPINFOHEADER header;
        // Copying into a local avoids reading the header through a pointer that may not be
        // aligned.
        std::memcpy(&header, data, sizeof header);
        // Rows of 8-bit pixels are padded to a multiple of 4 bytes: width 13 gives 16, and width
        // 16 stays 16.
        const uint32_t stride = (info.width + 3u) & ~3u;
        // A 40-byte header, 4 bytes per palette entry, then the rows. Width 13, height 10 and 16
        // colours give 40 + 64 + 160 = 264.
        const uint32_t expected_size = 40 + 4u * info.palette_size + stride * info.height;
        // A full 256-colour palette is recorded as 0 in biClrUsed; smaller palettes give their
        // count.
        const uint32_t colours_field = info.palette_size == 256 ? 0 : info.palette_size;
        if (header.biSize != 40 || header.biWidth != info.width || header.biHeight != info.height ||
            header.biPlanes != 1 || header.biBitCount != 8 || header.biCompression != BI_RGB ||
            header.biClrUsed != colours_field) {
            bitmap.push_back(Format("header: %ldx%ld, %u bits, compression %lu, %lu colours",
                                    header.biWidth, header.biHeight, header.biBitCount,
                                    header.biCompression, header.biClrUsed));
        }
        if (size != expected_size) {
            bitmap.push_back(Format("%lu bytes, expected %u", size, expected_size));
        }
        if (!art_dir.empty()) {
            // The generator's files are named by the id in lowercase hex.
            const std::string path = art_dir + Format("/%x.bmp", info.id);
            std::ifstream file(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
            // A BMP file begins with a 14-byte file header starting with "BM". What follows must
            // match the resource byte for byte.
            if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
                bitmap.push_back("cannot read " + path);
            } else if (bytes.size() - 14 != size ||
                       std::memcmp(bytes.data() + 14, data, size) != 0) {
                bitmap.push_back("differs from " + path + " after its file header");
            }
        }
        tally.Record(Format("bitmap 0x%X %s", info.id, info.name), bitmap);
    }
}

// The version the build gives the module, as the fixed part of its record holds it: major and
// minor in the high word, patch and 0 in the low.
constexpr DWORD VersionHigh = (DWORD{EHSI_VERSION_MAJOR} << 16) | EHSI_VERSION_MINOR;
// For version 1.2.3, VersionHigh is 0x00010002 and VersionLow is 0x00030000.
constexpr DWORD VersionLow = DWORD{EHSI_VERSION_PATCH} << 16;

// The version record through the version functions, as Windows shows it in a file's properties.
void CheckVersion(const std::string& gau, Tally& tally) {
    DWORD ignored = 0;
    // A size of 0 means the file has no version record; the zero-length block is then never read.
    const DWORD size = GetFileVersionInfoSizeA(gau.c_str(), &ignored);
    std::vector<uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoA(gau.c_str(), 0, size, block.data())) {
        tally.Record("version: fixed part", {"no version record"});
        return;
    }
    Failures fixed;
    void* value = nullptr;
    UINT length = 0;
    // The root path "\\" gives the fixed part, which must be at least a whole VS_FIXEDFILEINFO
    // long.
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        fixed.push_back("no fixed part");
    } else {
        const auto& f = *static_cast<const VS_FIXEDFILEINFO*>(value);
        const struct {
            const char* field;
            DWORD got;
            DWORD expected;
        } fields[] = {
            {"signature", f.dwSignature, 0xFEEF04BD},
            {"file version high", f.dwFileVersionMS, VersionHigh},
            {"file version low", f.dwFileVersionLS, VersionLow},
            {"product version high", f.dwProductVersionMS, VersionHigh},
            {"product version low", f.dwProductVersionLS, VersionLow},
            {"flags mask", f.dwFileFlagsMask, 0x3F},
            {"flags", f.dwFileFlags, 0},
            {"operating system", f.dwFileOS, 0x10004},
            {"file type", f.dwFileType, 1},
            {"subtype", f.dwFileSubtype, 0},
            {"date high", f.dwFileDateMS, 0},
            {"date low", f.dwFileDateLS, 0},
        };
        // Every mismatched field is reported, not just the first.
        for (const auto& field : fields) {
            if (field.got != field.expected) {
                fixed.push_back(
                    Format("%s 0x%lX, expected 0x%lX", field.field, field.got, field.expected));
            }
        }
    }
    tally.Record("version: fixed block " EHSI_VERSION_TEXT ".0, flags, OS 0x10004, type 1, date 0",
                 fixed);

    Failures translation;
    // Four bytes hold exactly one language and code-page pair, so a second pair would fail the
    // length test.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) ||
        length != 4 || static_cast<const WORD*>(value)[0] != 0x0409 ||
        static_cast<const WORD*>(value)[1] != 0x04B0) {
        translation.push_back("the translation is not exactly 0x0409, 0x04B0");
    }
    tally.Record("version: translation 0x0409, 0x04B0", translation);

    Failures strings;
    const struct {
        const char* key;
        const char* expected;  // null: any text but an empty one
    } entries[] = {
        {"CompanyName", "Verrano"},         {"FileDescription", "FS2002 Gauges"},
        {"FileVersion", EHSI_VERSION_TEXT}, {"LegalCopyright", nullptr},
        {"ProductName1", "KX2207a EHSI"},   {"ProductVersion", EHSI_VERSION_TEXT},
    };
    for (const auto& entry : entries) {
        // The string block's name combines the same language and code page that the translation
        // entry declares.
        const std::string path = std::string("\\StringFileInfo\\040904b0\\") + entry.key;
        if (!VerQueryValueA(block.data(), path.c_str(), &value, &length)) {
            strings.push_back(Format("no %s", entry.key));
            continue;
        }
        const char* text = static_cast<const char*>(value);
        // With an expected text, the match must be exact; without one, only an empty text fails.
        if (entry.expected ? std::strcmp(text, entry.expected) != 0 : *text == '\0') {
            strings.push_back(Format("%s is \"%s\"", entry.key, text));
        }
    }
    // The product name must appear only under ProductName1, so finding a ProductName entry as well
    // is a failure.
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\ProductName", &value, &length)) {
        strings.push_back("the product name stands under ProductName");
    }
    tally.Record("version: the six strings of block 040904b0", strings);

    Image image(gau);
    if (!image.module()) {
        tally.Record("version: one record, US English", {"LoadLibrary failed"});
        return;
    }
    const std::vector<WORD> languages =
        Languages(image.module(), reinterpret_cast<LPCSTR>(RT_VERSION), 1);
    tally.Record("version: one record, US English",
                 languages == std::vector<WORD>{UsEnglish}
                     ? Failures{}
                     : Failures{Format("%zu version records in US English", languages.size())});
}

// The table shared with the native tests, each case on a fresh load of the module.
void RunGaugeCases(const std::string& gau, Tally& tally) {
    // Each case gets a freshly loaded host, so no state carries over from one case to the next.
    for (const cases::Case& c : cases::Cases) {
        Failures failures;
        {
            std::string error;
            std::unique_ptr<WinHost> host = WinHost::Load(gau, &error);
            if (!host) {
                tally.Record(std::string("case ") + c.name, {error});
                continue;
            }
            // The inner scope destroys the host here, before the unload check below.
            failures = cases::RunCase(c, *host);
        }
        // A non-null handle means the module is still mapped in the process after the host that
        // loaded it is gone.
        if (GetModuleHandleA("qvd_kx2207a.gau")) {
            failures.push_back("the module stayed loaded after its last FreeLibrary");
        }
        tally.Record(std::string("case ") + c.name, failures);
    }
}

}  // namespace ehsi::winhost
