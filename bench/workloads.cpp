// The benchmarks' work: a flying module, passes with and without rebuilds, a click, frames.
#include "bench/workloads.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "host/sample_flight.h"

namespace ehsi::bench {

namespace {

namespace fs = std::filesystem;
using host::Element;

// The deadlines every string element returned in the last pass.
std::array<double, host::ElementCount> Deadlines(const host::Host& host) {
    // Slots of elements that are not strings stay zero; only the string slots are ever compared.
    std::array<double, host::ElementCount> deadlines{};
    for (size_t i = 0; i < host::ElementCount; ++i) {
        const host::ElementResult& result = host.result(i);
        if (result.element->kind == ElementKind::String) {
            // For a string element the first returned value is taken as its next rebuild deadline,
            // which moves later whenever the readout rebuilds.
            deadlines[i] = result.value[0];
        }
    }
    return deadlines;
}

// A readout that rebuilt moved its deadline on; one that did not returned the same one.
bool AllReadoutsMoved(const host::Host& host, const std::array<double, host::ElementCount>& before,
                      std::string* error) {
    const std::array<double, host::ElementCount> after = Deadlines(host);
    for (size_t i = 0; i < host::ElementCount; ++i) {
        // An unchanged or earlier deadline means that readout skipped its rebuild; the negated
        // greater-than also fails a NaN deadline.
        if (host.result(i).element->kind == ElementKind::String && !(after[i] > before[i])) {
            *error = std::string(host::ElementNames[i]) + " did not rebuild in a rebuild pass";
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<host::Host> LoadFlying(std::string* error) {
    std::unique_ptr<host::Host> host = host::Host::Load(EHSI_MODULE_PATH, error);
    if (!host) {
        return nullptr;
    }
    host->set_call_log(false);
    host::SetUpSampleFlight(host->variables());
    // Tick 1000 and one pass give every readout its first build, so any pass measured later starts
    // from built readouts.
    host->SetTick(1000);
    host->Update();
    // Checked after the pass: a module whose chain length differs from the design's element count
    // is refused, because the per-element arrays here are sized by that count.
    if (host->element_count() != host::ElementCount) {
        *error = "the module's chain does not hold the gauge's elements";
        return nullptr;
    }
    return host;
}

bool SteadyPass::SetUp(std::string* error) {
    host_ = LoadFlying(error);
    return host_ != nullptr;
}

bool RebuildPass::SetUp(std::string* error) {
    host_ = LoadFlying(error);
    if (!host_) {
        return false;
    }
    // Starting from the host's own tick, the first Run lands six ticks past the setup pass.
    tick_ = host_->tick();
    const std::array<double, host::ElementCount> before = Deadlines(*host_);
    // One rebuild pass during setup shows that six ticks are enough for every readout, by
    // comparing deadlines from before and after it.
    Run();
    return AllReadoutsMoved(*host_, before, error);
}

void RebuildPass::Run() {
    // Six ticks forward each time, the longest rebuild period, so every readout is due in every
    // pass: 1000 at load, 1006 on SetUp's Run, 1012 on the first measured Run.
    tick_ += 6;
    host_->SetTick(tick_);
    host_->Update();
}

bool Click::SetUp(std::string* error) {
    host_ = LoadFlying(error);
    if (!host_) {
        return false;
    }
    const std::optional<host::PlacedArea> area = host_->ControlArea(host::Control::CourseKnob);
    if (!area) {
        *error = "the course knob has no mouse area";
        return false;
    }
    // The click lands on the centre of the knob's placed box.
    x_ = area->box.CentreX();
    y_ = area->box.CentreY();
    // One click during setup, then a check that Run's clearing left both logs empty.
    Run();
    if (!host_->clicks().empty() || host_->key_events().empty() == false) {
        *error = "the click logs were not emptied";
        return false;
    }
    return true;
}

void Click::Run() {
    host_->Click(x_, y_, host::MouseButton::Right);
    host_->ClearClicks();
    host_->ClearKeyEvents();
}

std::string ArtFolder() {
    // When set, the environment variable takes the place of the folder compiled in as
    // EHSI_ART_DIR.
    if (const char* folder = std::getenv("EHSI_ART_DIR")) {
        return folder;
    }
    return EHSI_ART_DIR;
}

bool Drawing::SetUp(std::string* error) {
    host = LoadFlying(error);
    if (!host) {
        return false;
    }
    // The background's picture must be found in the folder; the failure names the folder that was
    // searched.
    artwork.emplace(ArtFolder());
    if (!artwork->Find(host->result(Element::Background).element->artwork)) {
        *error = "no artwork in " + artwork->folder();
        return false;
    }
    renderer.emplace(*artwork);
    return true;
}

bool DrawFrame::SetUp(std::string* error) {
    if (!drawing_.SetUp(error)) {
        return false;
    }
    Run();  // every picture converted and every font found before the measure starts
    return true;
}

void DrawFrame::Run() {
    // A heading 1.7 degrees on each frame makes the card and the pointers turn, so no frame
    // repeats the one before.
    heading_ += 1.7;
    drawing_.host->variables().SetNumber(Token::Heading, heading_);
    drawing_.host->Update();
    const draw::Frame frame = drawing_.renderer->Draw(*drawing_.host, {.size = size_});
    // The empty asm takes the surface as an input and clobbers memory, so the compiler cannot
    // discard the drawing as unused.
    asm volatile("" : : "r"(frame.surface()) : "memory");
}

bool DrawBackground::SetUp(std::string* error) {
    if (!drawing_.SetUp(error)) {
        return false;
    }
    // The full view is built, then cut to its first element, the background in chain order.
    host::BuildView(*drawing_.host, &view_);
    view_.elements.resize(1);
    design_ = drawing_.host->gauge().design_size;
    Run();
    return true;
}

void DrawBackground::Run() {
    const draw::Frame frame = drawing_.renderer->Draw(view_, design_, size_);
    asm volatile("" : : "r"(frame.surface()) : "memory");
}

EncodePng::~EncodePng() {
    // An empty path means SetUp never named a file, so there is nothing to remove; the error_code
    // overload keeps a failed removal from throwing.
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
}

bool EncodePng::SetUp(std::string* error) {
    const std::unique_ptr<host::Host> host = LoadFlying(error);
    if (!host) {
        return false;
    }
    draw::Artwork artwork(ArtFolder());
    draw::Renderer renderer(artwork);
    // The frame is drawn once here; each Run only encodes and writes it.
    frame_ = renderer.Draw(*host, {.size = size_});
    // The process id and the size in the name keep concurrent runs and different sizes from
    // sharing one file.
    path_ = (fs::temp_directory_path() /
             ("ehsi_bench_" + std::to_string(::getpid()) + "_" + std::to_string(size_) + ".png"))
                .string();
    return frame_.WritePng(path_, error);
}

void EncodePng::Run() {
    // Each write's outcome goes into error_; only SetUp's first write returns its failure.
    frame_.WritePng(path_, &error_);
}

}  // namespace ehsi::bench
