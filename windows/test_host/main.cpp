// The Windows test host: plays the simulator against qvd_kx2207a.gau under Wine, in the state
// Direct3D leaves the process in, and ends with "N passed, N failed"; or replays a scenario trace
// and counts the passes compared; or runs the gauge cases and the replay in every host state of
// the matrix (--matrix). Run by windows/wine_test.sh.
#include <cstdio>
#include <cstring>
#include <string>

#include "windows/test_host/checks.h"
#include "windows/test_host/host_state.h"
#include "windows/test_host/replay.h"

int main(int argc, char** argv) {
    bool verbose = false;
    bool matrix = false;
    std::string trace;
    std::string gau;
    std::string art_dir;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
            trace = argv[++i];
        } else if (std::strcmp(argv[i], "--matrix") == 0 && i + 1 < argc) {
            trace = argv[++i];
            matrix = true;
        } else if (gau.empty()) {
            gau = argv[i];
        } else if (art_dir.empty() && trace.empty()) {
            art_dir = argv[i];
        } else {
            usage = true;
        }
    }
    if (gau.empty() || usage) {
        std::fprintf(stderr,
                     "usage: ehsi_test_host [-v] GAU_PATH [BITMAP_FOLDER]\n"
                     "       ehsi_test_host --replay TRACE GAU_PATH\n"
                     "       ehsi_test_host --matrix TRACE GAU_PATH\n");
        return 2;
    }
    ehsi::winhost::UseState(ehsi::winhost::Direct3DState);
    if (matrix) {
        return ehsi::winhost::RunMatrix(gau, trace);
    }
    if (!trace.empty()) {
        return ehsi::winhost::ReplayTrace(gau, trace);
    }
    ehsi::winhost::Tally tally(verbose);
    ehsi::winhost::CheckExports(gau, tally);
    ehsi::winhost::CheckRecordsAndChain(gau, tally);
    ehsi::winhost::CheckEntryPoints(gau, tally);
    ehsi::winhost::CheckBitmaps(gau, art_dir, tally);
    ehsi::winhost::CheckVersion(gau, tally);
    ehsi::winhost::RunGaugeCases(gau, tally);
    std::printf("%d passed, %d failed\n", tally.passed(), tally.failed());
    std::fflush(stdout);
    return tally.failed() == 0 ? 0 : 1;
}
