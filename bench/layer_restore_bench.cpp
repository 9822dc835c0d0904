// Restoring a layer state over every layer of a large drawing and writing the changed
// layers back, as the layer state command does after the Restore button.
#include "DrawingGenerator.h"

#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "frame/QmLayerAppsModule.h"
#include "ktds.h"
#include "layerdata/CMorvLayerP.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// A current drawing per layer count.
struct Fixture {
    KtApDocument* doc = nullptr;
};

// Switches every n-th layer on or off and changes its colour and lineweight.
void flipLayers(CMorvLayerP& data, std::size_t every) {
    const std::vector<resbuf*>& lists = data.layerLists();
    for (std::size_t i = 0; i < lists.size(); i += every) {
        resbuf* list = lists[i];
        if (resbuf* color = qmFindGroup(list, 62))
            color->resval.rint = static_cast<short>(color->resval.rint < 0 ? 3 : -5);
        if (resbuf* weight = qmFindGroup(list, 370))
            weight->resval.rint = static_cast<short>(weight->resval.rint == 50 ? 25 : 50);
    }
}

Fixture* fixture(long layers, std::string& error) {
    static std::map<long, std::unique_ptr<Fixture>> made;
    auto& f = made[layers];
    if (f)
        return f.get();
    auto fresh = std::make_unique<Fixture>();
    if (ktDocManagerPtr()->newDocument(fresh->doc) != Morv::eOk) {
        error = "no new document";
        return nullptr;
    }
    DrawingOptions options;
    options.layers = layers;
    options.entities = 0;
    options.blocks = 0;
    options.layerStates = 0;
    if (generateDrawing(*fresh->doc->database(), options, error) != Morv::eOk)
        return nullptr;
    f = std::move(fresh);
    return f.get();
}

// The layer data of the current drawing, as the command prepares it, with two states of all
// its layers that differ on every n-th layer: restoring them in turn changes those layers.
std::unique_ptr<CMorvLayerP> prepared(KtDbDatabase* db, std::size_t every) {
    auto data = std::make_unique<CMorvLayerP>();
    data->setDatabase(db);
    data->setModelSpace(true);
    if (data->loadLayers() != 1)
        return nullptr;
    CQmLayerStateManDlg& manager = data->stateManager();
    manager.setCurrentLayerName("0");
    manager.saveStateByName("As drawn", "");
    flipLayers(*data, every);
    manager.saveStateByName("Changed", "");
    flipLayers(*data, every);
    return data;
}

void restoreAndWriteBack(benchmark::State& state) {
    std::string error;
    Fixture* f = fixture(state.range(0), error);
    if (!f) {
        state.SkipWithError(error.c_str());
        return;
    }
    KtDbDatabase* db = f->doc->database();
    const auto every = static_cast<std::size_t>(state.range(1));
    std::unique_ptr<CMorvLayerP> data = prepared(db, every);
    if (!data) {
        state.SkipWithError("the layers could not be loaded");
        return;
    }
    int row = 1;
    for (auto _ : state) {
        CQmLayerStateManDlg& manager = data->stateManager();
        manager.setSelectedRow(row);
        manager.setRestoreOptions(0x3FF);
        if (manager.restoreSelected() != kQmLayerStateRestored || data->writeChangedLayers() != 0)
            state.SkipWithError("the restore failed");
        row = 1 - row;
    }
    state.counters["layers"] = static_cast<double>(data->layerLists().size());
    state.counters["changed"] =
        static_cast<double>((data->layerLists().size() + every - 1) / every);
}

// The command's preparation on the same drawing: every layer read as a data list.
void loadLayers(benchmark::State& state) {
    std::string error;
    Fixture* f = fixture(state.range(0), error);
    if (!f) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        CMorvLayerP data;
        data.setDatabase(f->doc->database());
        data.setModelSpace(true);
        if (data.loadLayers() != 1)
            state.SkipWithError("the layers could not be loaded");
    }
}

// Second argument: every n-th layer differs between the two states (1: all of them).
BENCHMARK(restoreAndWriteBack)
    ->Args({1'000, 1})
    ->Args({100'000, 1})
    ->Args({100'000, 10})
    ->Args({100'000, 100})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(loadLayers)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The restore stores an option in the user's settings: not in the real ones.
    const auto settings = std::filesystem::temp_directory_path() / "brisko-bench-settings";
    std::filesystem::create_directories(settings);
    setenv("BRISKO_CONFIG_HOME", settings.c_str(), 1);
    BriskoScriptedUiService quiet;
    BriskoUiServiceScope scope(&quiet);
    QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                "/libQmLayerAppsRes.so");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ktDocManagerPtr()->closeAll();
    return 0;
}
