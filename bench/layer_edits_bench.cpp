// One click on the Freeze cell with 10,000 of 100,000 layers selected, in the palette's
// direct mode: the busy check, the document lock, the edit's transaction, the writes, the
// pick-first action for every frozen layer, and the re-read of the changed rows that the
// list repaints.

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "LayersDocument.h"
#include "layers/QmLayerEdits.h"
#include "manager/QmLayerPropManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long kLayers = 100'000;
constexpr std::size_t kSelected = 10'000;

void freezeTenThousandSelected(benchmark::State& bench) {
    KtDbDatabase& db = sharedLayersDrawing(kLayers);
    QmLayerPropManager manager(&db);
    manager.SetDirectMode(true);
    manager.Refresh();
    // Every tenth row, none of them the current layer.
    QmLayerEdits::Entries selected;
    const std::vector<const QmLayerEntry*> all = manager.GetEntries();
    for (std::size_t i = 1; i < all.size() && selected.size() < kSelected; i += 10)
        if (all[i]->objectId != db.clayer())
            selected.push_back(all[i]);
    // The generated layers are frozen at random: all selected start thawed.
    for (const QmLayerEntry* entry : selected) {
        KtDbLayerTableRecord* layer = nullptr;
        if (ktdbOpenObject(layer, entry->objectId, KtDb::kForWrite) != Morv::eOk)
            std::abort();
        layer->setIsFrozen(false);
        layer->close();
    }
    std::vector<KtDbObjectId> ids;
    for (const QmLayerEntry* entry : selected)
        ids.push_back(entry->objectId);
    manager.Reread(ids);
    std::size_t reread = 0;
    QmLayerEditHooks hooks;
    hooks.isBusy = [](const KtApDocument*) { return false; };
    hooks.layersChanged = [&](const std::vector<KtDbObjectId>& ids) {
        reread += manager.Reread(ids).changedRows.size();
    };
    QmLayerEdits edits(&manager, nullptr, hooks);
    // Alternate freezing and thawing, so that every click changes every selected layer.
    for (auto _ : bench) {
        reread = 0;
        const int written = edits.toggle(QmLayerToggle::kFreeze, *selected.front(), selected);
        if (written != static_cast<int>(selected.size()) || reread != selected.size()) {
            std::fprintf(stderr, "written %d, re-read %zu of %zu\n", written, reread,
                         selected.size());
            bench.SkipWithError("not every selected layer changed");
        }
    }
    bench.counters["layers"] = static_cast<double>(selected.size());
}
BENCHMARK(freezeTenThousandSelected)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
