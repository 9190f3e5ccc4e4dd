// `ehsi serve`: the interactive bench page on this machine's loopback address, where a person
// drives the gauge from a browser.
#include <CLI/CLI.hpp>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "draw/render.h"
#include "tools/commands.h"
#include "serve/server.h"

namespace ehsi::tools {

using serve::BenchAddress;
using serve::BenchOptions;
using serve::BenchServer;
using serve::DefaultBenchPort;

namespace {

struct ServeSettings {
    int port = DefaultBenchPort;
    BenchOptions bench;
};

// Runs the server until Ctrl-C or SIGTERM; returns the exit status.
int RunServer(const ServeSettings& settings) {
    // Ctrl-C and SIGTERM are taken by one thread that stops the server; every other thread,
    // the server's too, has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // The C library gives each thread that allocates an arena of its own and keeps what is freed
    // there: the server's 32 workers, each encoding a PNG now and then, grew the process by some
    // 30 MB a minute that it never gave back. Two arenas keep it flat.
    mallopt(M_ARENA_MAX, 2);

    std::string error;
    std::unique_ptr<BenchServer> server = BenchServer::Create(settings.bench, &error);
    if (!server) {
        std::fprintf(stderr, "ehsi serve: %s\n", error.c_str());
        return 1;
    }
    const int bound = server->Bind(settings.port);
    if (bound < 0) {
        std::fprintf(stderr,
                     "ehsi serve: cannot listen on %s:%d (is another server there?); "
                     "choose another port with --port\n",
                     BenchAddress, settings.port);
        return 1;
    }
    std::thread stopper([&server, &stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        server->Stop();
    });
    std::printf("ehsi serve: the bench page is at http://%s:%d/ (Ctrl-C stops it)\n", BenchAddress,
                bound);
    std::fflush(stdout);
    const bool served = server->Listen();
    // Wakes the stopper if no signal came (the server ended on its own).
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    server.reset();
    std::printf("ehsi serve: stopped\n");
    return served ? 0 : 1;
}

void DescribeServe(CLI::App* command, ServeSettings* settings) {
    command->footer(std::string("Serves the bench page at http://") + BenchAddress +
                    ":PORT/: the gauge drawn large, clickable like the\n"
                    "real bezel, beside a moving map of the world it flies, with the flight's\n"
                    "controls and every variable it reads. The simulation runs at 18 ticks a\n"
                    "second. When the module's file changes (a rebuild), the next pass loads it\n"
                    "and keeps the world and the variables. Ctrl-C stops the server.");
    settings->bench.module = EHSI_MODULE_PATH;
    settings->bench.art = EHSI_ART_DIR;
    command
        ->add_option("--port", settings->port,
                     "the TCP port to listen on, 0 to 65535; 0 picks a free one")
        ->type_name("N")
        ->check(CLI::Range(0, 65535).description(""))
        ->capture_default_str();
    command
        ->add_option("--scenario", settings->bench.scenario,
                     "a scenario (a TOML file, as for `ehsi render`) to play from the\n"
                     "start, after which the gauge runs on (default: the bench's own\nflight)")
        ->type_name("FILE");
    command
        ->add_option("--world", settings->bench.world,
                     "a TOML file whose [world] table the bench flies (default: its own\n"
                     "world of a VOR-DME, a VOR, an ILS, an NDB and two waypoints)")
        ->type_name("FILE")
        ->excludes("--scenario");
    // A callback rather than a negated flag, whose help would read "--no-reload{false}".
    command->add_flag_callback(
        "--no-reload", [bench = &settings->bench] { bench->watch_module = false; },
        "keep the module loaded at the start, even when its file changes");
    command->add_option("--art", settings->bench.art, "the folder of the gauge's bitmaps")
        ->type_name("DIR")
        ->capture_default_str();
    command->add_option("--module", settings->bench.module, "the gauge module to load")
        ->type_name("PATH")
        ->capture_default_str();
    command
        ->add_option("--web", settings->bench.web,
                     "serve the page's files from this folder (such as serve/web) instead\n"
                     "of the copies built in, so that a change to the page shows at the\n"
                     "browser's next reload")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory);
}

}  // namespace

CommandRun AddServe(CLI::App* command) {
    auto settings = std::make_shared<ServeSettings>();
    DescribeServe(command, settings.get());
    return [settings] {
        const int status = RunServer(*settings);
        draw::ReleaseFontCaches();
        return status;
    };
}

}  // namespace ehsi::tools
