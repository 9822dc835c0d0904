// Layer lookup by name and a walk over all layers reading what a layer list shows.
#include "DrawingGenerator.h"

#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

namespace {

// One drawing per layer count, made once and kept for the whole run.
KtDbDatabase* drawingWithLayers(long layers, std::string& error) {
    static std::map<long, std::unique_ptr<KtDbDatabase>> drawings;
    auto& db = drawings[layers];
    if (!db) {
        auto made = std::make_unique<KtDbDatabase>();
        DrawingOptions options;
        options.layers = layers;
        options.entities = 0;
        options.blocks = 0;
        options.layerStates = 0;
        if (generateDrawing(*made, options, error) != Morv::eOk)
            return nullptr;
        db = std::move(made);
    }
    return db.get();
}

void layerGetAtByName(benchmark::State& state) {
    const long n = state.range(0);
    std::string error;
    KtDbDatabase* db = drawingWithLayers(n, error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Every other name in lower case, so that lookups do not match byte for byte. In random
    // order (second argument 0) each lookup lands somewhere else in memory; in table order
    // (1) neighbouring lookups share caches, which shows how much of the time is memory
    // latency rather than work that grows with the table.
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        std::string name = generatedLayerName(i);
        if (i % 2)
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(std::move(name));
    }
    if (state.range(1) == 0)
        std::shuffle(names.begin(), names.end(), std::mt19937(7));

    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
        state.SkipWithError("cannot open the layer table");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        KtDbObjectId id;
        if (table->getAt(names[i], id) != Morv::eOk) {
            state.SkipWithError(("not found: " + names[i]).c_str());
            break;
        }
        benchmark::DoNotOptimize(id);
        if (++i == names.size())
            i = 0;
    }
    table->close();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The same lookups in a bare hash map of the folded names: the floor that memory latency
// puts under any hash index of this size on this machine.
void hashMapBaseline(benchmark::State& state) {
    const long n = state.range(0);
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::unordered_map<std::string, long> index;
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i) {
        index.emplace(lower(generatedLayerName(i)), i);
        names.push_back(generatedLayerName(i));
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = index.find(lower(names[i]));
        benchmark::DoNotOptimize(it);
        if (++i == names.size())
            i = 0;
    }
}

void iterateLayersReadingProperties(benchmark::State& state) {
    const long n = state.range(0);
    std::string error;
    KtDbDatabase* db = drawingWithLayers(n, error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        KtDbLayerTable* table = nullptr;
        if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
            state.SkipWithError("cannot open the layer table");
            return;
        }
        KtDbSymbolTableIterator* it = nullptr;
        table->newIterator(it);
        long visited = 0;
        for (; !it->done(); it->step()) {
            KtDbLayerTableRecord* layer = nullptr;
            if (ktdbOpenObject(layer, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
                continue;
            benchmark::DoNotOptimize(layer->name());
            benchmark::DoNotOptimize(layer->isOff() + layer->isFrozen() + layer->isLocked() +
                                     layer->isPlottable() + layer->VPDFLT());
            benchmark::DoNotOptimize(layer->colorIndex());
            benchmark::DoNotOptimize(layer->trueColor());
            benchmark::DoNotOptimize(layer->linetypeObjectId());
            benchmark::DoNotOptimize(layer->lineWeight());
            benchmark::DoNotOptimize(layer->plotStyleName());
            benchmark::DoNotOptimize(layer->transparency());
            benchmark::DoNotOptimize(layer->description());
            layer->close();
            ++visited;
        }
        delete it;
        table->close();
        if (visited < n) {
            state.SkipWithError("the iterator missed layers");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

} // namespace

BENCHMARK(layerGetAtByName)
    ->ArgNames({"layers", "inTableOrder"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(hashMapBaseline)
    ->ArgName("layers")
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(iterateLayersReadingProperties)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
