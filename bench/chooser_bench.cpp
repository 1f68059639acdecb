// Cost of the chooser's screen text and of the frame built from it, for a long list of names.
#include <benchmark/benchmark.h>

#include <optional>

#include "cmd/chooser.hpp"
#include "platform/menu/painter.hpp"

namespace {

using quillmoor::cmd::host;
using quillmoor::platform::color::Capability;

host manyNames(std::size_t count) {
    host m;
    m.t = "choose db to load, \"l\" or enter will load your choice";
    for (std::size_t i = 0; i < count; ++i)
        m.choices.push_back("db-" + std::to_string(i) + ".example.internal");
    m.choice = static_cast<std::int64_t>(count / 2);
    return m;
}

// Times View on a list of state.range(0) names; with a size, on a terminal of that size, where a
// long list shows as a window of names.
void viewBench(benchmark::State& state, Capability capability,
               std::optional<quillmoor::platform::menu::WindowSizeMsg> size = std::nullopt) {
    quillmoor::cmd::setupChooserStyles(capability);
    host m = manyNames(static_cast<std::size_t>(state.range(0)));
    if (size) m = quillmoor::cmd::Update(m, quillmoor::platform::menu::Msg(*size)).first;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = quillmoor::cmd::View(m);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_View_NoColor(benchmark::State& state) { viewBench(state, Capability::NoColor); }
void BM_View_Palette256(benchmark::State& state) { viewBench(state, Capability::Palette256); }
void BM_View_Windowed(benchmark::State& state) {
    viewBench(state, Capability::Palette256, quillmoor::platform::menu::WindowSizeMsg{80, 24});
}

// A repaint: the previous frame of the same length is erased, the new text written.
void BM_Frame(benchmark::State& state) {
    quillmoor::cmd::setupChooserStyles(Capability::Palette256);
    host m = manyNames(static_cast<std::size_t>(state.range(0)));
    std::string text = quillmoor::cmd::View(m);
    std::size_t lines = m.choices.size() + 7;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string frame = quillmoor::platform::menu::buildFrame(lines, 120, text);
        bytes += frame.size();
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// One step as the loop does it: the cursor moves, the whole view is rebuilt and framed.
void BM_UpdateViewFrame(benchmark::State& state) {
    quillmoor::cmd::setupChooserStyles(Capability::Palette256);
    host m = manyNames(static_cast<std::size_t>(state.range(0)));
    const quillmoor::platform::menu::Msg down(quillmoor::platform::menu::KeyMsg{"down"});
    for (auto _ : state) {
        auto [next, cmd] = quillmoor::cmd::Update(m, down);
        std::string frame =
            quillmoor::platform::menu::buildFrame(m.choices.size() + 7, 120, quillmoor::cmd::View(next));
        benchmark::DoNotOptimize(frame);
    }
}

}  // namespace

BENCHMARK(BM_View_NoColor)->Arg(10)->Arg(10000);
BENCHMARK(BM_View_Palette256)->Arg(10)->Arg(10000);
BENCHMARK(BM_View_Windowed)->Arg(10)->Arg(10000);
BENCHMARK(BM_Frame)->Arg(10)->Arg(10000);
BENCHMARK(BM_UpdateViewFrame)->Arg(10000);

BENCHMARK_MAIN();
