// Layer filters: deciding a property filter of two rows (a wildcard name with a colour, and
// frozen) over 100,000 layers, as the layer manager fills its list (each record opened,
// filtered and closed); and what 500 stored filters add to loading a drawing (the manager
// reading the tree) and to saving it (the tree handed back, then the file written).

#include "DrawingGenerator.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtLyLayerFilterManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Benchmarks cannot run without their drawing, so a failed generation prints the reason and ends
// the process.
void generateOrDie(KtDbDatabase& db, const DrawingOptions& options) {
    std::string error;
    if (generateDrawing(db, options, error) != Morv::eOk) {
        std::fprintf(stderr, "generating the drawing: %s\n", error.c_str());
        std::abort();
    }
}

// Gathers every layer's id in the iterator's order; the unique_ptr deletes the iterator on return,
// and the table is closed before the ids are returned.
std::vector<KtDbObjectId> layerIds(KtDbDatabase& db) {
    std::vector<KtDbObjectId> ids;
    KtDbSymbolTable* table = nullptr;
    if (ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead) != Morv::eOk)
        std::abort();
    KtDbSymbolTableIterator* it = nullptr;
    table->newIterator(it);
    std::unique_ptr<KtDbSymbolTableIterator> owner(it);
    for (; !it->done(); it->step())
        ids.push_back(it->getRecordId());
    table->close();
    return ids;
}

// The layers of a generated drawing of 100,000 layers, made once.
const std::vector<KtDbObjectId>& hundredThousandLayers() {
    // Built on the first call and shared by both walks below; an empty id list marks the
    // not-yet-built state, and with no entities, blocks or states the setup time goes to layers
    // alone.
    static KtDbDatabase db;
    static std::vector<KtDbObjectId> ids;
    if (ids.empty()) {
        DrawingOptions options;
        options.layers = 100'000;
        options.entities = 0;
        options.blocks = 0;
        options.layerStates = 0;
        generateOrDie(db, options);
        ids = layerIds(db);
    }
    return ids;
}

void evaluateTwoRows(benchmark::State& bench) {
    const std::vector<KtDbObjectId>& ids = hundredThousandLayers();
    KtLyLayerFilter filter;
    filter.setName("Walls");
    // An expression that does not parse aborts the run.
    if (filter.setFilterExpression(R"(NAME=="*-WALL-*" AND COLOR=="1" OR FROZEN=="TRUE")") !=
        Morv::eOk)
        std::abort();
    // Reset on each pass, so the counter reports one walk's count; records that fail to open are
    // skipped and counted nowhere.
    long accepted = 0;
    for (auto _ : bench) {
        accepted = 0;
        for (KtDbObjectId id : ids) {
            KtDbLayerTableRecord* rec = nullptr;
            if (ktdbOpenObject(rec, id, KtDb::kForRead) != Morv::eOk)
                continue;
            accepted += filter.filter(rec) ? 1 : 0;
            rec->close();
        }
        benchmark::DoNotOptimize(accepted);
    }
    bench.counters["layers"] = static_cast<double>(ids.size());
    bench.counters["accepted"] = static_cast<double>(accepted);
}
BENCHMARK(evaluateTwoRows)->Unit(benchmark::kMillisecond);

// What the same walk costs without the filter: opening and closing each record.
void openAndCloseOnly(benchmark::State& bench) {
    const std::vector<KtDbObjectId>& ids = hundredThousandLayers();
    KtLyLayerFilter all; // no expression: accepts every layer without a test
    // The gap between this timing and evaluateTwoRows is what evaluating the expression costs per
    // walk.
    for (auto _ : bench) {
        long opened = 0;
        for (KtDbObjectId id : ids) {
            KtDbLayerTableRecord* rec = nullptr;
            if (ktdbOpenObject(rec, id, KtDb::kForRead) != Morv::eOk)
                continue;
            opened += all.filter(rec) ? 1 : 0;
            rec->close();
        }
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(openAndCloseOnly)->Unit(benchmark::kMillisecond);

// A drawing of 2,000 layers and 10,000 entities with that many filters: half property
// filters, half groups of 20 layers, every tenth nested in the one before.
struct GeneratedFiles {
    // Files by filter count; held in a static, so the destructor deletes them at program exit.
    std::map<int, std::string> paths;
    ~GeneratedFiles() {
        for (const auto& [filters, path] : paths)
            std::filesystem::remove(path);
    }
};

// Builds one file per filter count and returns the cached path on later calls, so loading and
// saving at the same count share one file.
std::string drawingWithFilters(int filters) {
    static GeneratedFiles made;
    std::string& path = made.paths[filters];
    if (!path.empty())
        return path;
    // The process id keeps files of simultaneous runs apart, e.g. layer_filter_bench_<pid>_500.dxf
    // in the temp directory.
    path = (std::filesystem::temp_directory_path() /
            ("layer_filter_bench_" + std::to_string(::getpid()) + "_" + std::to_string(filters) +
             ".dxf"))
               .string();
    KtDbDatabase db;
    DrawingOptions options;
    options.layers = 2'000;
    options.entities = 10'000;
    generateOrDie(db, options);
    const std::vector<KtDbObjectId> ids = layerIds(db);
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    KtLyLayerFilter* previous = root;
    for (int i = 0; i < filters; ++i) {
        std::unique_ptr<KtLyLayerFilter> f;
        // Even indexes make property filters on layer i's name followed by a wildcard, with the
        // layer on; odd ones make groups of 20 ids taken round the table, e.g. i = 1 takes ids 20
        // to 39 and i = 101 takes 2020 to 2039 modulo 2,000, that is 20 to 39 again.
        if (i % 2 == 0) {
            f = std::make_unique<KtLyLayerFilter>();
            f->setFilterExpression("NAME==\"" + generatedLayerName(i) + "*\" AND OFF==\"FALSE\"");
        } else {
            auto g = std::make_unique<KtLyLayerGroup>();
            for (std::size_t k = 0; k < 20; ++k)
                g->addLayerId(ids[(static_cast<std::size_t>(i) * 20 + k) % ids.size()]);
            f = std::move(g);
        }
        f->setName("Filter " + std::to_string(i + 1));
        KtLyLayerFilter* added = f.get();
        // Every tenth filter (i = 9, 19, ...) goes under the one made just before it, the rest
        // under the root; previous reaches that filter through the raw pointer taken before the
        // move.
        KtLyLayerFilter* parent = i % 10 == 9 ? previous : root;
        if (parent->addNested(std::move(f)) != Morv::eOk)
            parent = root;
        previous = added;
    }
    // The tree is handed back to the drawing before saving, so the filters are written into the
    // file.
    if (mgr->setFilters(root, current) != Morv::eOk || db.saveAs(path) != Morv::eOk)
        std::abort();
    return path;
}

// Each pass reads the file into a new database and has the manager reload and return the tree;
// Arg(0) against Arg(500) gives what the filters add to loading.
void loadWithFilters(benchmark::State& bench) {
    const std::string path = drawingWithFilters(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        KtDbDatabase db(false);
        if (db.readDxfFile(path) != Morv::eOk)
            std::abort();
        KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
        mgr->reload();
        KtLyLayerFilter *root = nullptr, *current = nullptr;
        mgr->getFilters(root, current);
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(loadWithFilters)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// The file is read once; each pass hands the same tree back and saves to a second path, leaving
// the shared input unchanged.
void saveWithFilters(benchmark::State& bench) {
    const std::string path = drawingWithFilters(static_cast<int>(bench.range(0)));
    KtDbDatabase db(false);
    if (db.readDxfFile(path) != Morv::eOk)
        std::abort();
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(&db);
    KtLyLayerFilter *root = nullptr, *current = nullptr;
    mgr->getFilters(root, current);
    const std::string out = path + ".out.dxf";
    for (auto _ : bench) {
        if (mgr->setFilters(root, current) != Morv::eOk || db.saveAs(out) != Morv::eOk)
            std::abort();
    }
    // The output and a .bak beside it are removed once timing ends.
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".bak");
}
BENCHMARK(saveWithFilters)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
