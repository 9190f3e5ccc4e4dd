// The Windows test host: plays the simulator against qvd_kx2207a.gau under Wine and ends with "N
// passed, N failed"; run by windows/wine_test.sh.
#include <cstdio>
#include <cstring>
#include <string>

#include "windows/test_host/checks.h"

int main(int argc, char** argv) {
    bool verbose = false;
    std::string gau;
    std::string art_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (gau.empty()) {
            gau = argv[i];
        } else if (art_dir.empty()) {
            art_dir = argv[i];
        } else {
            gau.clear();
            break;
        }
    }
    if (gau.empty()) {
        std::fprintf(stderr, "usage: ehsi_test_host [-v] GAU_PATH [BITMAP_FOLDER]\n");
        return 2;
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
