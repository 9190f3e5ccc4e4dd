// The bench table: timings captured from Google Benchmark (medians of interleaved repetitions), the
// callgrind counts, a whole render of a scenario timed as a child process, and the rows printed.
#include "bench/table.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/counts.h"
#include "flight/scenario.h"

// Passed to posix_spawn in RunRender, so the render child inherits this process's environment.
extern char** environ;

namespace ehsi::bench {

namespace {

namespace fs = std::filesystem;

// Targets on the release build.
constexpr double SteadyPassInstructions = 2500;
// AddPasses compares both instruction targets with a workload's total count per repetition, host
// and module together.
constexpr double RebuildPassInstructions = 15000;
constexpr double FrameNs = 1e6;             // one frame at the design size
constexpr double FrameOverBackground = 10;  // the same frame over its background-only floor
constexpr double FrameAt2xNs = 20e6;        // a 2x screen's frame, drawn and encoded
// The frames timed: the design size, twice that, and about what the page asks on a 2x screen.
constexpr int FrameSizes[] = {325, 650, 1000};
// AddRender compares this with the scenario's flight seconds over the render's wall seconds.
constexpr double RealTimeFactor = 20;  // the default scenario, everything it writes included

// Nanoseconds per run, converted from the benchmark's own time unit by MedianReporter.
struct Timing {
    double cpu_ns = 0;
    double real_ns = 0;
};

// Keeps the median of each benchmark's repetitions (or its one run), by name ("BM_Frame/325").
class MedianReporter final : public benchmark::BenchmarkReporter {
  public:
    // Returning true lets the run go on; the context is not printed, since only the table is.
    bool ReportContext(const Context&) override { return true; }
    // Called once per benchmark with its runs and aggregates; only the median aggregate, or a lone
    // run when there are no repetitions, becomes a timing, so mean and deviation rows are dropped.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The key is built from the function name and its arguments only, so the median of
            // "BM_Frame" with argument 325 is stored as "BM_Frame/325", the key AddFrames looks
            // up.
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            // A failed run leaves no timing, only a message; PrintTable reports these and returns
            // 1.
            if (run.error_occurred) {
                errors_.push_back(name + ": " + run.error_message);
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool alone = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || alone) {
                // The multiplier is units per second, so a run in milliseconds gives 1e9 / 1e3 =
                // 1e6, and a median of 0.8 ms becomes 800,000 ns.
                const double to_ns = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                timings_[name] = {.cpu_ns = run.GetAdjustedCPUTime() * to_ns,
                                  .real_ns = run.GetAdjustedRealTime() * to_ns};
            }
        }
    }
    const std::map<std::string, Timing>& timings() const { return timings_; }
    const std::vector<std::string>& errors() const { return errors_; }

  private:
    std::map<std::string, Timing> timings_;
    std::vector<std::string> errors_;
};

// RunRender fills the times, memory and frame count from the child; MeasureRender adds the flight
// length.
struct RenderFigures {
    std::string error;  // empty when the render ran and succeeded
    double wall_seconds = 0;
    double cpu_seconds = 0;
    double peak_kib = 0;
    double flight_seconds = 0;
    size_t frames = 0;
};

// For example {2 s, 500000 us} gives 2.5.
double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `ehsi render SCENARIO --out DIR`, its output to DIR.log; wall time, CPU time and peak
// memory from the child's own accounting.
RenderFigures RunRender(const TableOptions& options) {
    RenderFigures figures;
    std::error_code ignored;
    // Clears any earlier render so that only this run's PNGs are counted; a missing folder is not
    // an error.
    fs::remove_all(options.out, ignored);
    const std::string log = options.out + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to DIR.log, truncated each run; the next action points its
    // standard error at the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> args = {options.ehsi, "render", options.scenario, "--out",
                                     options.out};
    // With fps 0 the flag is left out and the renderer chooses.
    if (options.fps > 0) {
        args.insert(args.end(), {"--fps", std::to_string(options.fps)});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // posix_spawn needs argv ended by a null pointer; the pointers point into args, which outlives
    // the spawn.
    argv.push_back(nullptr);
    // Started before the spawn, so the wall time includes the child's start-up.
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so options.ehsi has to be a path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // A failed spawn, a failed wait, a child killed by a signal or a nonzero exit all give only
    // the error; the figures stay zero. wait4 fills usage with this child's own accounting.
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        figures.error = "the render failed; see " + log;
        return figures;
    }
    figures.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // On Linux ru_maxrss is in kilobytes, hence peak_kib.
    figures.peak_kib = static_cast<double>(usage.ru_maxrss);
    // Counts only the .png files in the render's frames folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(options.out + "/frames")) {
        figures.frames += entry.path().extension() == ".png" ? 1 : 0;
    }
    return figures;
}

RenderFigures MeasureRender(const TableOptions& options) {
    flight::Scenario scenario;
    flight::ScenarioError error;
    // The scenario is read here only for its length; if it does not load, no render runs.
    if (!flight::LoadScenario(options.scenario, &scenario, &error)) {
        return {.error = error.ToString()};
    }
    RenderFigures figures = RunRender(options);
    // The scenario's duration is in ticks, turned into seconds for the real-time factor.
    figures.flight_seconds = static_cast<double>(scenario.duration) / design::TicksPerSecond;
    return figures;
}

// ---------------------------------------------------------------------------------------------
// Printing

std::string Format(const char* format, double value) {
    // Text longer than 63 characters is cut off by snprintf.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A count with thousands separated: 12,345.
std::string Thousands(double value) {
    std::string digits = Format("%.0f", value);
    // Commas go in from the right: "1234567" gets one at 4, giving "1234,567", then at 1, giving
    // "1,234,567".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

// For example 1.5e6 ns prints "1.50 ms" and 2500 ns prints "2.5 us".
std::string Time(double ns) {
    if (ns >= 1e6) {
        return Format("%.2f ms", ns / 1e6);
    }
    if (ns >= 1e3) {
        return Format("%.1f us", ns / 1e3);
    }
    return Format("%.0f ns", ns);
}

// Within the target, or by how much the figure misses it.
std::string Verdict(double figure, double target) {
    // For example a count of 3000 against 2500 gives "missed by 20%".
    if (figure <= target) {
        return "met";
    }
    return Format("missed by %.0f%%", 100 * (figure - target) / target);
}

struct Row {
    // Every column defaults to empty, so rows built with designated initialisers may leave any
    // out.
    std::string what = "";
    std::string measured = "";
    std::string target = "";
    std::string floor = "";  // the floor measured in the same run, or the split of a count
    std::string verdict = "";
};

// Columns as wide as their widest entry.
void Print(const std::vector<Row>& rows) {
    // The header row goes in first so that its titles count toward the column widths.
    std::vector<Row> all = {{.what = "what",
                             .measured = "measured",
                             .target = "target",
                             .floor = "floor / split, same run",
                             .verdict = ""}};
    all.insert(all.end(), rows.begin(), rows.end());
    size_t what = 0, measured = 0, target = 0, floor = 0;
    for (const Row& row : all) {
        what = std::max(what, row.what.size());
        measured = std::max(measured, row.measured.size());
        target = std::max(target, row.target.size());
        floor = std::max(floor, row.floor.size());
    }
    for (const Row& row : all) {
        // Each column is left-justified to its width; the verdict comes last and is not padded.
        std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(what), row.what.c_str(),
                    static_cast<int>(measured), row.measured.c_str(), static_cast<int>(target),
                    row.target.c_str(), static_cast<int>(floor), row.floor.c_str(),
                    row.verdict.c_str());
    }
}

// rendered tells "no render asked for" apart from a render that failed, whose message is in
// render.error.
struct Figures {
    std::map<std::string, Timing> timings;
    std::map<std::string, Count> counts;
    RenderFigures render;
    bool rendered = false;
};

// Returns a pointer into the map, or null when the name is absent; it stays valid while the map
// does.
template <typename Value>
const Value* Find(const std::map<std::string, Value>& values, const std::string& name) {
    auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

struct PassRow {
    const char* what;
    const char* timing;
    const char* count;
    // With a target of 0 the row shows neither a target nor a verdict.
    double target;  // instructions; 0 for none
};

constexpr PassRow PassRows[] = {
    {.what = "steady update pass (no readout due)",
     .timing = "BM_SteadyPass",
     .count = SteadyPassCount,
     .target = SteadyPassInstructions},
    {.what = "pass with all eleven readouts rebuilding",
     .timing = "BM_RebuildPass",
     .count = RebuildPassCount,
     .target = RebuildPassInstructions},
    {.what = "click: hit test, handler, key event",
     .timing = "BM_Click",
     .count = ClickCount,
     .target = 0},
};

// The time row and the count row are added independently; without --counts only the time rows
// appear.
void AddPasses(const Figures& figures, std::vector<Row>* rows) {
    for (const PassRow& pass : PassRows) {
        // The time row shows CPU time and has no target.
        if (const Timing* time = Find(figures.timings, pass.timing)) {
            rows->push_back(
                {.what = std::string(pass.what) + ", time", .measured = Time(time->cpu_ns)});
        }
        if (const Count* count = Find(figures.counts, pass.count)) {
            rows->push_back({
                .what = std::string(pass.what) + ", instructions",
                .measured = Thousands(count->total),
                .target = pass.target > 0 ? "<= " + Thousands(pass.target) : "",
                .floor =
                    "module " + Thousands(count->module) + ", host " + Thousands(count->host()),
                .verdict = pass.target > 0 ? Verdict(count->total, pass.target) : "",
            });
        }
    }
}

void AddFrames(const Figures& figures, std::vector<Row>* rows) {
    for (const int size : FrameSizes) {
        const std::string arg = "/" + std::to_string(size);
        // A size is skipped unless both the frame and its background-only floor were timed.
        const Timing* frame = Find(figures.timings, "BM_Frame" + arg);
        const Timing* floor = Find(figures.timings, "BM_Background" + arg);
        if (!frame || !floor) {
            continue;
        }
        // For example 900 us over a 100 us background gives x9.0.
        const double ratio = frame->cpu_ns / floor->cpu_ns;
        Row row{.what = "one frame at " + std::to_string(size) + " px, median",
                .measured = Time(frame->cpu_ns),
                .floor = "background alone " + Time(floor->cpu_ns) + Format(", x%.1f", ratio)};
        // Only the design size has targets, and both must hold for "met"; otherwise both verdicts
        // are shown, such as "time met; x10 missed by 20%".
        if (size == 325) {
            row.target = "<= 1 ms, <= x10";
            const std::string time = Verdict(frame->cpu_ns, FrameNs);
            const std::string times = Verdict(ratio, FrameOverBackground);
            row.verdict =
                time == "met" && times == "met" ? "met" : "time " + time + "; x10 " + times;
        }
        rows->push_back(row);
    }
    // The instruction counts exist for the 325 px frame and its background only, and carry no
    // target.
    const Count* frame = Find(figures.counts, Frame325Count);
    const Count* floor = Find(figures.counts, Background325Count);
    if (frame && floor) {
        rows->push_back({.what = "one frame at 325 px, instructions",
                         .measured = Thousands(frame->total),
                         .floor = "background alone " + Thousands(floor->total) +
                                  Format(", x%.1f", frame->total / floor->total)});
    }
    for (const int size : FrameSizes) {
        // Elapsed time is shown beside CPU time because the encoding's CPU time covers every
        // thread and can exceed it.
        if (const Timing* png = Find(figures.timings, "BM_EncodePng/" + std::to_string(size))) {
            rows->push_back({.what = "PNG of one frame at " + std::to_string(size) + " px",
                             .measured = Time(png->cpu_ns),
                             .floor = "all threads; " + Time(png->real_ns) + " elapsed"});
        }
    }
    // What the page at 2x asks of the server every pass, in processor time.
    const Timing* frame2x = Find(figures.timings, "BM_Frame/1000");
    // The sum of two medians stands for one pass of the 2x page; both must have been timed.
    const Timing* png2x = Find(figures.timings, "BM_EncodePng/1000");
    if (frame2x && png2x) {
        const double both = frame2x->cpu_ns + png2x->cpu_ns;
        rows->push_back({.what = "one frame at 1000 px drawn and encoded",
                         .measured = Time(both),
                         .target = "<= 20 ms",
                         .verdict = Verdict(both, FrameAt2xNs)});
    }
}

void AddRender(const Figures& figures, const TableOptions& options, std::vector<Row>* rows) {
    const RenderFigures& render = figures.render;
    const std::string what = "render of " + fs::path(options.scenario).filename().string();
    // A failed render gives a single row with its error and no further figures.
    if (!render.error.empty()) {
        rows->push_back({.what = what, .measured = "failed", .floor = render.error});
        return;
    }
    // For example a 600 s flight rendered in 20 s gives x30, which meets x20.
    const double factor = render.flight_seconds / render.wall_seconds;
    rows->push_back({.what = what + ", frames a second",
                     .measured = Format("%.0f", render.frames / render.wall_seconds),
                     .floor = Thousands(static_cast<double>(render.frames)) + " frames in " +
                              Format("%.2f s", render.wall_seconds)});
    // A shortfall is measured against the target: x15 against x20 is "missed by 25%".
    rows->push_back(
        {.what = what + ", faster than real time",
         .measured = Format("x%.1f", factor),
         .target = Format(">= x%.0f", RealTimeFactor),
         .floor = Format("x%.1f on CPU time", render.flight_seconds / render.cpu_seconds),
         .verdict =
             factor >= RealTimeFactor
                 ? "met"
                 : Format("missed by %.0f%%", 100 * (RealTimeFactor - factor) / RealTimeFactor)});
    // The peak in KiB, divided by 1024, gives MiB.
    rows->push_back(
        {.what = what + ", peak memory", .measured = Format("%.1f MiB", render.peak_kib / 1024)});
}

// The CPU is named from the first "model name" line, taken after its ": "; the load is the first
// field of /proc/loadavg.
std::string Machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string model = "unknown CPU";
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    loadavg >> load;
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, load " + load;
}

}  // namespace

// The machine line is read before any timing, so its load is the load before the benchmarks ran.
// The exit status is 1 only for failed benchmarks; an unreadable counts folder or a failed render
// is reported but leaves it 0.
int PrintTable(const TableOptions& options) {
    const std::string machine = Machine();
    Figures figures;
    MedianReporter reporter;
    std::fprintf(stderr, "ehsi_bench: timing (medians of interleaved repetitions)\n");
    // Runs the benchmarks under the flags the caller already gave benchmark::Initialize, reporting
    // only to the reporter.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    figures.timings = reporter.timings();
    for (const std::string& error : reporter.errors()) {
        std::fprintf(stderr, "ehsi_bench: %s\n", error.c_str());
    }
    if (!options.counts.empty()) {
        std::string error;
        figures.counts = ReadCounts(options.counts, EHSI_MODULE_PATH, &error);
        if (!error.empty()) {
            std::fprintf(stderr, "ehsi_bench: %s\n", error.c_str());
        }
    }
    if (!options.ehsi.empty()) {
        std::fprintf(stderr, "ehsi_bench: rendering %s\n", options.scenario.c_str());
        figures.render = MeasureRender(options);
        figures.rendered = true;
    }
    std::vector<Row> rows;
    AddPasses(figures, &rows);
    AddFrames(figures, &rows);
    if (figures.rendered) {
        AddRender(figures, options, &rows);
    }
    // The header says CPU time because every timing row uses cpu_ns, except the render rows, which
    // use wall time.
    std::printf("Release build on %s. Times are CPU time per run.\n\n", machine.c_str());
    Print(rows);
    return reporter.errors().empty() ? 0 : 1;
}

}  // namespace ehsi::bench
