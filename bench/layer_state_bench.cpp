// Layer states on a drawing of 100,000 layers: capturing a new state and writing every
// state into the drawing, and loading 50 states that each list every layer (with the heap
// the loaded records take).

#include "DrawingGenerator.h"
#include "KtDbDatabase.h"
#include "KtDbSymbolTable.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "ktds.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <memory>
#include <string>

namespace {

constexpr long kLayers = 100'000;

// The manager as the commands make it: every layer as a data list.
std::unique_ptr<CQmLayerStateManDlg> managerOver(KtDbDatabase& db) {
    auto m = std::make_unique<CQmLayerStateManDlg>();
    m->setDatabase(&db);
    m->setCurrentLayerName("0");
    KtDbSymbolTable* table = nullptr;
    // When the layer table cannot be opened, the manager comes back with an empty layer map and no
    // error.
    if (ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead) != Morv::eOk)
        return m;
    KtDbSymbolTableIterator* it = nullptr;
    table->newIterator(it);
    for (; !it->done(); it->step()) {
        ktds_name en{};
        ktdbGetJdsName(en, it->getRecordId());
        QmRbList list(ktdbEntGet(en));
        const resbuf* name = qmFindGroup(list.get(), 2);
        // Each record's entity list is moved into the manager's map, keyed by its group 2 name.
        m->layerMap().add(name->resval.rstring, std::move(list));
    }
    delete it;
    table->close();
    return m;
}

// A drawing of 100,000 layers holding that many states, each saved by the manager over
// every layer; made once per state count.
KtDbDatabase& drawingWithStates(int states) {
    // One drawing per state count, built on first use before any timing and shared by every
    // benchmark here given the same argument.
    static std::map<int, std::unique_ptr<KtDbDatabase>> made;
    auto& db = made[states];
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
        // There is no benchmark state to report to here, so a failed generation stops the run.
        std::abort();
    }
    ktdbSetWorkingDatabase(db.get());
    auto m = managerOver(*db);
    for (int s = 0; s < states; ++s)
        m->saveStateByName("State " + std::to_string(s + 1), "");
    // Like the other manager calls here, writeStates reports success as 1.
    if (m->writeStates() != 1)
        std::abort();
    return *db;
}

void captureAndWrite(benchmark::State& bench) {
    KtDbDatabase& db = drawingWithStates(static_cast<int>(bench.range(0)));
    // Building another state count's drawing makes that drawing the working one, so this drawing
    // is made working again.
    ktdbSetWorkingDatabase(&db);
    auto m = managerOver(db);
    // With the saved states loaded, each write carries them all, 3 or 50 plus the new one.
    m->loadStates();
    int n = 0;
    for (auto _ : bench) {
        // The counter gives each pass a name not yet used: "New 1", "New 2", and so on.
        const std::string name = "New " + std::to_string(++n);
        m->saveStateByName(name, "");
        if (m->writeStates() != 1)
            bench.SkipWithError("the write failed");
        // Removing the new state and writing again, untimed, leaves the drawing with its original
        // states, so every pass writes the same number.
        bench.PauseTiming();
        m->deleteStateByName(name);
        m->writeStates();
        bench.ResumeTiming();
    }
    bench.counters["layers"] = kLayers;
}
BENCHMARK(captureAndWrite)->Arg(3)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the above, apart.
void captureOnly(benchmark::State& bench) {
    KtDbDatabase& db = drawingWithStates(static_cast<int>(bench.range(0)));
    ktdbSetWorkingDatabase(&db);
    auto m = managerOver(db);
    for (auto _ : bench)
        benchmark::DoNotOptimize(m->captureLayers());
}
BENCHMARK(captureOnly)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeOnly(benchmark::State& bench) {
    KtDbDatabase& db = drawingWithStates(static_cast<int>(bench.range(0)));
    ktdbSetWorkingDatabase(&db);
    auto m = managerOver(db);
    m->loadStates();
    int n = 0;
    for (auto _ : bench) {
        // Only the write is timed here; the capture is what captureOnly measures.
        bench.PauseTiming();
        const std::string name = "New " + std::to_string(++n);
        m->saveStateByName(name, "");
        bench.ResumeTiming();
        if (m->writeStates() != 1)
            bench.SkipWithError("the write failed");
        bench.PauseTiming();
        m->deleteStateByName(name);
        m->writeStates();
        bench.ResumeTiming();
    }
}
BENCHMARK(writeOnly)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void loadStates(benchmark::State& bench) {
    const int states = static_cast<int>(bench.range(0));
    KtDbDatabase& db = drawingWithStates(states);
    ktdbSetWorkingDatabase(&db);
    double bytesPerRecord = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto m = managerOver(db);
        // mallinfo2's uordblks is the heap in use, so the difference across loadStates is what the
        // loaded records take.
        const std::size_t before = mallinfo2().uordblks;
        bench.ResumeTiming();
        if (m->loadStates() != 1 || m->listedStates().size() != static_cast<std::size_t>(states))
            bench.SkipWithError("the states were not loaded");
        bench.PauseTiming();
        const std::size_t after = mallinfo2().uordblks;
        std::size_t records = 0;
        for (const auto& entry : m->listedStates())
            records += entry->infos.size();
        // For example, 3 states of 100,000 layers make 300,000 records; a growth of 60,000,000
        // bytes gives 200. Only the last pass's figure is reported.
        bytesPerRecord = static_cast<double>(after - before) / static_cast<double>(records);
        // Freeing the manager untimed makes the next pass measure its own load from the same
        // starting heap.
        m.reset();
        bench.ResumeTiming();
    }
    bench.counters["heap_bytes_per_record"] = bytesPerRecord;
}
BENCHMARK(loadStates)->Arg(3)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
