// Load and save speed of a 1,000,000-entity ASCII drawing, in bytes of DXF per second.
#include "DrawingGenerator.h"

#include "KtDbDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Computed on the first call only, so both benchmarks share one drawing; error is filled only
// then, so a later call after a failure returns the empty path with no message.
const std::string& benchDrawing(std::string& error) {
    static std::string path = millionEntityBenchDrawing(error);
    return path;
}

void loadAscii(benchmark::State& state) {
    std::string error;
    const std::string& path = benchDrawing(error);
    if (path.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        // A fresh database for each iteration, so each load starts empty; it lives on the heap so
        // it can be freed with the clock paused.
        auto db = std::make_unique<KtDbDatabase>(false);
        KtDbFileReport report;
        if (db->readDxfFile(path, &report) != Morv::eOk) {
            state.SkipWithError(report.error.c_str());
            return;
        }
        // Freeing the drawing is not part of loading it.
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    // Throughput is in bytes of input, e.g. a 200 MB file over 5 iterations gives 1e9 bytes
    // processed.
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void saveAscii(benchmark::State& state) {
    std::string error;
    const std::string& path = benchDrawing(error);
    if (path.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Loaded once before the loop, so only saving is timed.
    KtDbDatabase db(false);
    KtDbFileReport report;
    if (db.readDxfFile(path, &report) != Morv::eOk) {
        state.SkipWithError(report.error.c_str());
        return;
    }
    const std::string out = path + ".saved.dxf";
    for (auto _ : state) {
        if (db.saveAs(out, &report) != Morv::eOk) {
            state.SkipWithError(report.error.c_str());
            return;
        }
    }
    // Sized from the saved output rather than the input.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(out));
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    std::remove(out.c_str());
    // Swaps the last four characters, ".dxf", for ".bak", e.g. "a.dxf.saved.dxf" gives
    // "a.dxf.saved.bak".
    std::remove((out.substr(0, out.size() - 4) + ".bak").c_str());
}

} // namespace

// One wall-clock iteration per run, repeated five times.
BENCHMARK(loadAscii)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(saveAscii)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

BENCHMARK_MAIN();
