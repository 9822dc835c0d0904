// Export and import of a layer state file holding every layer of a large drawing, as the
// Layer State Manager does them (the safe write with its flush included).
#include "DrawingGenerator.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "frame/QmLayerAppsModule.h"
#include "ktds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

struct Fixture {
    KtDbDatabase db;
    CQmLayerStateManDlg manager;
    std::string path;
};

// The layers of the drawing as the manager holds them.
void loadLayers(KtDbDatabase& db, QmLayerDataMap& layers) {
    ktdbSetWorkingDatabase(&db);
    for (resbuf* list = ktdbTblNext("LAYER", 1); list; list = ktdbTblNext("LAYER", 0)) {
        const resbuf* name = qmFindGroup(list, 2);
        std::string text = name && name->resval.rstring ? name->resval.rstring : "";
        layers.add(std::move(text), QmRbList(list));
    }
}

// One drawing per layer count with one state of all its layers, made once.
Fixture* fixture(long layers, std::string& error) {
    static std::map<long, std::unique_ptr<Fixture>> made;
    auto& f = made[layers];
    if (!f) {
        auto fresh = std::make_unique<Fixture>();
        DrawingOptions options;
        options.layers = layers;
        options.entities = 0;
        options.blocks = 0;
        options.layerStates = 0;
        if (generateDrawing(fresh->db, options, error) != Morv::eOk)
            return nullptr;
        fresh->manager.setDatabase(&fresh->db);
        loadLayers(fresh->db, fresh->manager.layerMap());
        fresh->manager.saveStateByName("All layers", "every layer of the drawing");
        fresh->path = (std::filesystem::temp_directory_path() /
                       ("brisko-bench-" + std::to_string(layers) + "-layers.las"))
                          .string();
        f = std::move(fresh);
    }
    return f.get();
}

void exportStateFile(benchmark::State& state) {
    std::string error;
    Fixture* f = fixture(state.range(0), error);
    if (!f) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto& entry = f->manager.listedStates().at(0);
    for (auto _ : state)
        if (f->manager.writeStateFile(f->path, entry) != 1)
            state.SkipWithError("the file could not be written");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f->path));
}

void importStateFile(benchmark::State& state) {
    std::string error;
    Fixture* f = fixture(state.range(0), error);
    if (!f) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (f->manager.writeStateFile(f->path, f->manager.listedStates().at(0)) != 1) {
        state.SkipWithError("the file could not be written");
        return;
    }
    // Into a manager of the same drawing that has all its layers but not the state.
    CQmLayerStateManDlg into;
    into.setDatabase(&f->db);
    loadLayers(f->db, into.layerMap());
    for (auto _ : state) {
        if (into.readStateFile(f->path) != 1)
            state.SkipWithError("the file could not be read");
        state.PauseTiming();
        if (into.listedStates().at(0).infos.size() != into.layerMap().size())
            state.SkipWithError("layers were lost");
        into.deleteStateByName("All layers");
        state.ResumeTiming();
    }
}

BENCHMARK(exportStateFile)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(importStateFile)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // No message box may wait for an answer; the texts come from the resource library.
    BriskoScriptedUiService quiet;
    BriskoUiServiceScope scope(&quiet);
    QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                "/libQmLayerAppsRes.so");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
