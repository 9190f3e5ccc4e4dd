// The Windows test host's checks of the DLL itself (exports, records, chain, entry points,
// resources, version) and the tally they report to; used by the test host's main.
#pragma once

#include <string>
#include <vector>

namespace ehsi::winhost {

// Counts checks and prints the failed ones (and, when verbose, the passed ones too).
class Tally {
  public:
    explicit Tally(bool verbose) : verbose_(verbose) {}
    void Record(const std::string& name, const std::vector<std::string>& failures);
    int passed() const { return passed_; }
    int failed() const { return failed_; }

  private:
    bool verbose_;
    int passed_ = 0;
    int failed_ = 0;
};

// Each check loads the module itself and leaves it unloaded.
void CheckExports(const std::string& gau, Tally& tally);
void CheckRecordsAndChain(const std::string& gau, Tally& tally);
void CheckEntryPoints(const std::string& gau, Tally& tally);
// art_dir, when not empty, holds the generator's <hex id>.bmp files the resources must equal.
void CheckBitmaps(const std::string& gau, const std::string& art_dir, Tally& tally);
void CheckVersion(const std::string& gau, Tally& tally);
void RunGaugeCases(const std::string& gau, Tally& tally);

}  // namespace ehsi::winhost
