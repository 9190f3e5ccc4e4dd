// `ehsi serve`: the interactive bench page on this machine's loopback address, where a person drives the gauge from a browser; used by people and by ./ehsi serve.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/render.h"
#include "tools/commands.h"
#include "serve/server.h"

namespace ehsi::tools {

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: ehsi serve [--port N] [--scenario FILE] [--art DIR] [--module PATH]\n"
                 "\n"
                 "Serves the bench page at http://%s:N/ (default port %d): the gauge drawn\n"
                 "large, clickable like the real bezel, with controls for every variable it\n"
                 "reads. The simulation runs at 18 ticks a second. --scenario plays a scenario\n"
                 "(a TOML file, as for `ehsi render`) from the start, then the gauge runs on.\n"
                 "--port 0 picks a free port. Ctrl-C stops the server.\n",
                 BenchAddress, DefaultBenchPort);
}

int ServeCommand(int argc, char** argv) {
    BenchOptions options;
    options.module = EHSI_MODULE_PATH;
    options.art = EHSI_ART_DIR;
    int port = DefaultBenchPort;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (arg == "--port" && has_value) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || value < 0 || value > 65535) {
                std::fprintf(stderr, "ehsi serve: --port takes a number from 0 to 65535\n");
                return 2;
            }
            port = static_cast<int>(value);
        } else if (arg == "--scenario" && has_value) {
            options.scenario = argv[++i];
        } else if (arg == "--art" && has_value) {
            options.art = argv[++i];
        } else if (arg == "--module" && has_value) {
            options.module = argv[++i];
        } else {
            std::fprintf(stderr, "ehsi serve: unknown option or missing value '%s'\n\n",
                         arg.c_str());
            Usage();
            return 2;
        }
    }

    // Ctrl-C and SIGTERM are taken by one thread that stops the server; every other thread,
    // the server's too, has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::string error;
    std::unique_ptr<BenchServer> server = BenchServer::Create(options, &error);
    if (!server) {
        std::fprintf(stderr, "ehsi serve: %s\n", error.c_str());
        return 1;
    }
    const int bound = server->Bind(port);
    if (bound < 0) {
        std::fprintf(stderr,
                     "ehsi serve: cannot listen on %s:%d (is another server there?); "
                     "choose another port with --port\n",
                     BenchAddress, port);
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

}  // namespace

int Serve(int argc, char** argv) {
    const int status = ServeCommand(argc, argv);
    host::ReleaseFontCaches();
    return status;
}

}  // namespace ehsi::tools
