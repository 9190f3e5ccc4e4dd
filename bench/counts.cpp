// The counting run under callgrind, and the reading of the profiles it dumps.
#include "bench/counts.h"

#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/workloads.h"

namespace ehsi::bench {

namespace {

namespace fs = std::filesystem;

struct Counted {
    const char* name;
    std::unique_ptr<Workload> (*make)();
    int repetitions;
};

template <typename Work, int... Args>
std::unique_ptr<Workload> Make() {
    return std::make_unique<Work>(Args...);
}

// Frames cost thousands of times a pass; a few of them give a steady figure.
const Counted CountedWork[] = {
    {.name = SteadyPassCount, .make = Make<SteadyPass>, .repetitions = 2000},
    {.name = RebuildPassCount, .make = Make<RebuildPass>, .repetitions = 2000},
    {.name = ClickCount, .make = Make<Click>, .repetitions = 2000},
    {.name = Frame325Count, .make = Make<DrawFrame, 325>, .repetitions = 10},
    {.name = Background325Count, .make = Make<DrawBackground, 325>, .repetitions = 10},
};

// The profile's label: the workload's name and its repetitions, "steady-pass/2000".
bool CountOne(const Counted& counted) {
    std::unique_ptr<Workload> work = counted.make();
    std::string error;
    if (!work->SetUp(&error)) {
        std::fprintf(stderr, "ehsi_bench: %s: %s\n", counted.name, error.c_str());
        return false;
    }
    work->Run();  // anything done once, such as binding the module's calls, stays out
    const std::string label = std::string(counted.name) + "/" + std::to_string(counted.repetitions);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < counted.repetitions; ++i) {
        work->Run();
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    return true;
}

}  // namespace

int RunCounts() {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr,
                     "ehsi_bench: --count runs under valgrind --tool=callgrind "
                     "--collect-atstart=no\n");
        return 2;
    }
    for (const Counted& counted : CountedWork) {
        if (!CountOne(counted)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace ehsi::bench

// ---------------------------------------------------------------------------------------------
// Reading the profiles

namespace ehsi::bench {

namespace {

// One profile in callgrind's format, line by line. Object names are compressed: "(id) name" the
// first time, "(id)" after. A function's cost lines follow its fn= line; a call's cob=, cfn= and
// calls= lines are followed by one cost line, the call's inclusive cost. Every cost line here
// holds a position and the instruction count, the last field.
class ProfileReader {
  public:
    ProfileReader(std::string module_file, std::string host_file)
        : module_file_(std::move(module_file)), host_file_(std::move(host_file)) {}

    void Read(const std::string& line) {
        constexpr std::string_view Trigger = "desc: Trigger: Client Request: ";
        if (line.starts_with(Trigger)) {
            label_ = line.substr(Trigger.size());
        } else if (line.starts_with("ob=")) {
            object_ = FileOf(line.substr(3));
        } else if (line.starts_with("fn=")) {
            in_module_ = object_ == module_file_;
        } else if (line.starts_with("cob=")) {
            called_object_ = FileOf(line.substr(4));
        } else if (line.starts_with("calls=")) {
            in_call_ = true;
        } else if (line.starts_with("totals:") || line.starts_with("summary:")) {
            count_.total = std::stod(line.substr(line.find(':') + 1));
        } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) ||
                                     line[0] == '+' || line[0] == '-' || line[0] == '*')) {
            Cost(line);
        }
    }
    const std::string& label() const { return label_; }
    const Count& count() const { return count_; }

  private:
    // The file name of an object, its path and id dropped; an id alone names the one seen before.
    std::string FileOf(const std::string& named) {
        const size_t close = named.find(')');
        const std::string id = named.substr(0, close + 1);
        if (close + 1 < named.size()) {
            names_[id] = fs::path(named.substr(close + 2)).filename().string();
        }
        return names_[id];
    }

    void Cost(const std::string& line) {
        const double cost = std::stod(line.substr(line.find_last_of(' ') + 1));
        if (in_call_) {
            const std::string& target = called_object_.empty() ? object_ : called_object_;
            if (in_module_ && target != module_file_ && target != host_file_) {
                count_.module += cost;  // a C library routine the module calls
            }
            in_call_ = false;
            called_object_.clear();
        } else if (in_module_) {
            count_.module += cost;
        }
    }

    std::string module_file_;
    std::string host_file_;
    std::map<std::string, std::string> names_;
    std::string object_;
    std::string called_object_;
    bool in_module_ = false;
    bool in_call_ = false;
    std::string label_;
    Count count_;
};

}  // namespace

std::map<std::string, Count> ReadCounts(const std::string& folder, const std::string& module_file,
                                        std::string* error) {
    std::map<std::string, Count> counts;
    std::error_code fs_error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, fs_error)) {
        if (!entry.path().filename().string().starts_with("callgrind.out")) {
            continue;
        }
        std::ifstream in(entry.path());
        ProfileReader reader(fs::path(module_file).filename().string(),
                             fs::read_symlink("/proc/self/exe").filename().string());
        for (std::string line; std::getline(in, line);) {
            reader.Read(line);
        }
        const size_t slash = reader.label().rfind('/');
        if (slash == std::string::npos) {
            continue;  // the profile of the program's end, with nothing collected
        }
        const double repetitions = std::stod(reader.label().substr(slash + 1));
        counts[reader.label().substr(0, slash)] = {.total = reader.count().total / repetitions,
                                                   .module = reader.count().module / repetitions};
    }
    if (fs_error) {
        *error = "cannot read " + folder + ": " + fs_error.message();
    }
    return counts;
}

}  // namespace ehsi::bench
