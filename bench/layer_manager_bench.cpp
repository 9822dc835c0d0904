// The layer manager's snapshot on a drawing of 100,000 layers: a refresh (in both edit
// modes), re-reading 100 changed layers, and the heap the snapshot takes per layer.

#include "DrawingGenerator.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"
#include "manager/QmLayerPropManager.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long kLayers = 100'000;

KtDbDatabase& drawing() {
    static std::unique_ptr<KtDbDatabase> db;
    if (db)
        return *db;
    db = std::make_unique<KtDbDatabase>();
    DrawingOptions options;
    options.layers = kLayers;
    options.entities = 0;
    options.blocks = 0;
    options.layerStates = 0;
    std::string error;
    if (generateDrawing(*db, options, error) != Morv::eOk) {
        std::fprintf(stderr, "generating the drawing: %s\n", error.c_str());
        std::abort();
    }
    return *db;
}

std::vector<KtDbObjectId> layerIds(KtDbDatabase& db) {
    std::vector<KtDbObjectId> ids;
    KtDbSymbolTable* table = nullptr;
    if (ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead) != Morv::eOk)
        std::abort();
    for (KtDbSymbolTableIterator it(table, true, true); !it.done(); it.step())
        ids.push_back(it.getRecordId());
    table->close();
    return ids;
}

void refresh(benchmark::State& bench) {
    KtDbDatabase& db = drawing();
    const bool direct = bench.range(0) == 1;
    QmLayerPropManager manager(&db);
    manager.SetDirectMode(direct);
    if (manager.BeginEdit() != Morv::eOk)
        std::abort();
    for (auto _ : bench) {
        manager.Refresh();
        benchmark::DoNotOptimize(manager.Snapshot().size());
    }
    if (manager.Snapshot().size() != static_cast<std::size_t>(kLayers) + 1)
        bench.SkipWithError("the snapshot does not hold every layer");
    manager.AbortEdit();
    bench.SetLabel(direct ? "direct mode" : "transaction mode");
}
BENCHMARK(refresh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor under a refresh: opening every layer and reading the values a row keeps,
// without keeping anything.
void hostReadFloor(benchmark::State& bench) {
    KtDbDatabase& db = drawing();
    const std::vector<KtDbObjectId> all = layerIds(db);
    for (auto _ : bench) {
        std::size_t sum = 0;
        for (KtDbObjectId id : all) {
            KtDbLayerTableRecord* l = nullptr;
            if (ktdbOpenObject(l, id, KtDb::kForRead) != Morv::eOk)
                continue;
            sum += l->name().size() + l->isOff() + l->flags() + l->isPlottable() +
                   l->color().color() + l->linetypeName().size() + l->lineWeight() +
                   l->plotStyleNameId().isNull() + l->description().size();
            l->close();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(hostReadFloor)->Unit(benchmark::kMillisecond);

// 100 layers spread over the table change their colour; the re-read finds and updates
// their rows.
void rereadHundredChanged(benchmark::State& bench) {
    KtDbDatabase& db = drawing();
    QmLayerPropManager manager(&db);
    manager.SetDirectMode(true);
    manager.Refresh();
    const std::vector<KtDbObjectId> all = layerIds(db);
    std::vector<KtDbObjectId> changed;
    for (std::size_t i = 0; i < 100; ++i)
        changed.push_back(all[1 + i * (all.size() - 1) / 100]);
    for (auto _ : bench) {
        bench.PauseTiming();
        // Each layer takes the index after its own, so that every one of them changes.
        for (KtDbObjectId id : changed) {
            KtDbLayerTableRecord* l = nullptr;
            if (ktdbOpenObject(l, id, KtDb::kForWrite) != Morv::eOk)
                std::abort();
            l->setColorIndex(l->colorIndex() % 250 + 1);
            l->close();
        }
        bench.ResumeTiming();
        const QmLayerSnapshotChanges changes = manager.Reread(changed);
        if (changes.changedRows.size() != changed.size()) {
            bench.SkipWithError("not every changed layer was reported");
            break;
        }
    }
}
BENCHMARK(rereadHundredChanged)->Unit(benchmark::kMillisecond);

// The heap a snapshot of every layer takes (rows, index, shared texts), per layer.
void snapshotBytesPerLayer(benchmark::State& bench) {
    KtDbDatabase& db = drawing();
    double perLayer = 0;
    {
        // The host's own caches (usage data, name indexes) are made by a first refresh and
        // are not the snapshot's.
        QmLayerPropManager warm(&db);
        warm.SetDirectMode(true);
        warm.Refresh();
    }
    for (auto _ : bench) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto manager = std::make_unique<QmLayerPropManager>(&db);
        manager->SetDirectMode(true);
        manager->Refresh();
        const std::size_t after = mallinfo2().uordblks;
        perLayer =
            static_cast<double>(after - before) / static_cast<double>(manager->Snapshot().size());
        manager.reset();
    }
    bench.counters["bytes_per_layer"] = perLayer;
}
BENCHMARK(snapshotBytesPerLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
