// The work that the benchmarks time and the instruction counts count, each defined once so that
// both figures describe the same thing: update passes, a click, a frame and its background alone,
// a frame's PNG.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "draw/render.h"
#include "host/view.h"

namespace ehsi::bench {

// One piece of work, repeated: SetUp once, then Run as often as the measure needs.
class Workload {
  public:
    virtual ~Workload() = default;
    // False and a reason when the work cannot be set up (no module, no artwork).
    virtual bool SetUp(std::string* error) = 0;
    virtual void Run() = 0;
};

// The module flying the sample flight, its call log off, one pass made at tick 1000 so that every
// readout has rebuilt once.
std::unique_ptr<host::Host> LoadFlying(std::string* error);

// Passes within one tick: no readout is due, so this is the pointers, icons and pacing tests.
class SteadyPass final : public Workload {
  public:
    bool SetUp(std::string* error) override;
    void Run() override { host_->Update(); }

  private:
    std::unique_ptr<host::Host> host_;
};

// Passes six ticks apart, the longest rebuild period: every one of the eleven readouts rebuilds in
// every pass. SetUp checks that they do.
class RebuildPass final : public Workload {
  public:
    bool SetUp(std::string* error) override;
    void Run() override;

  private:
    std::unique_ptr<host::Host> host_;
    double tick_ = 1000;
};

// A right click on the course knob: the mouse-list walk finds its area, the handler sends the
// course step and the host applies it. The host's click and key-event logs are emptied after each
// click (keeping their storage), so a long run does not grow them.
class Click final : public Workload {
  public:
    bool SetUp(std::string* error) override;
    void Run() override;

  private:
    std::unique_ptr<host::Host> host_;
    int32_t x_ = 0;
    int32_t y_ = 0;
};

// The bitmaps the build drew, unless the environment's EHSI_ART_DIR names another folder.
std::string ArtFolder();

// A flying gauge with the build's bitmaps and a renderer over them, every picture found.
struct Drawing {
    bool SetUp(std::string* error);

    std::unique_ptr<host::Host> host;  // holds the module whose records a view points at
    std::optional<draw::Artwork> artwork;
    std::optional<draw::Renderer> renderer;
};

// One frame of size pixels square after a pass with a new heading, so that the card and the
// pointers turn every frame. Each frame is let go before the next is drawn, as a render loop does.
class DrawFrame final : public Workload {
  public:
    explicit DrawFrame(int size) : size_(size) {}
    bool SetUp(std::string* error) override;
    void Run() override;

  private:
    int size_;
    Drawing drawing_;
    double heading_ = 0;
};

// The floor under a frame: the same renderer drawing a view that holds the background alone, the
// one picture every frame must cover the gauge with.
class DrawBackground final : public Workload {
  public:
    explicit DrawBackground(int size) : size_(size) {}
    bool SetUp(std::string* error) override;
    void Run() override;

  private:
    int size_;
    Drawing drawing_;
    host::GaugeView view_;
    double design_ = 0;
};

// One drawn frame written as a PNG file, again and again.
class EncodePng final : public Workload {
  public:
    explicit EncodePng(int size) : size_(size) {}
    ~EncodePng() override;
    bool SetUp(std::string* error) override;
    void Run() override;

  private:
    int size_;
    draw::Frame frame_;
    std::string path_;
    std::string error_;
};

}  // namespace ehsi::bench
