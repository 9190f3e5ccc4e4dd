// ehsi_bench: the Google Benchmark timings of the update pass, a click and the drawing; with
// --count the instruction counts under callgrind; with --table the one table of `./ehsi bench`.
#include <benchmark/benchmark.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "bench/counts.h"
#include "bench/table.h"
#include "draw/render.h"

namespace {

// The table's timings: medians of repetitions interleaved at random, so that a slow moment of a
// shared machine spreads over every benchmark rather than landing on one.
const char* const TableTimingFlags[] = {
    "--benchmark_repetitions=5",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
    "--benchmark_min_time=0.2",
};

int RunBenchmarks(const std::string& program, const std::vector<std::string>& flags,
                  const ehsi::bench::TableOptions* table) {
    std::vector<std::string> args = {program};
    if (table) {
        args.insert(args.end(), std::begin(TableTimingFlags), std::end(TableTimingFlags));
    }
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    int argc = static_cast<int>(argv.size());
    benchmark::Initialize(&argc, argv.data());
    if (benchmark::ReportUnrecognizedArguments(argc, argv.data())) {
        return 2;
    }
    int status = 0;
    if (table) {
        status = ehsi::bench::PrintTable(*table);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The gauge's benchmarks: Google Benchmark flags are passed on."};
    bool count = false;
    bool table = false;
    ehsi::bench::TableOptions options;
    app.add_flag("--count", count, "count instructions; run under callgrind --collect-atstart=no");
    app.add_flag("--table", table, "time everything and print the table with its targets");
    app.add_option("--counts", options.counts, "folder of a counting run's profiles (--table)");
    app.add_option("--render", options.ehsi, "the ehsi command, to time a render (--table)");
    app.add_option("--scenario", options.scenario, "the scenario it renders (--table)");
    app.add_option("--fps", options.fps,
                   "its frames a second (--table); the renderer's own if none")
        ->check(CLI::PositiveNumber);
    app.add_option("--out", options.out, "where the render goes (--table)");
    app.allow_extras();
    CLI11_PARSE(app, argc, argv);
    int status = 0;
    if (count) {
        status = ehsi::bench::RunCounts();
    } else {
        status = RunBenchmarks(argv[0], app.remaining(), table ? &options : nullptr);
    }
    ehsi::draw::ReleaseFontCaches();
    return status;
}
