// Picking in a drawing of 1,000,000 model space entities: building the index once, a pick at
// random points of the site (most land near something, some in empty space), and a pick
// right after an edit.
#include "DrawingGenerator.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtGePicker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr long kEntities = 1'000'000;

KtDbDatabase* millionEntityDrawing(std::string& error) {
    static std::unique_ptr<KtDbDatabase> db;
    if (!db) {
        auto made = std::make_unique<KtDbDatabase>();
        DrawingOptions options;
        options.layers = 2000;
        options.entities = kEntities;
        options.layerStates = 0;
        if (generateDrawing(*made, options, error) != Morv::eOk)
            return nullptr;
        db = std::move(made);
    }
    return db.get();
}

// The picker of the drawing, its index built once for the whole run.
KtGePicker* picker(std::string& error) {
    static std::unique_ptr<KtGePicker> p;
    if (!p) {
        KtDbDatabase* db = millionEntityDrawing(error);
        if (!db)
            return nullptr;
        p = std::make_unique<KtGePicker>(db->modelSpaceId(), KtGeDrawWalker());
        KtGePickResult warm;
        p->pick({0, 0, 0}, 0.5, warm);
    }
    return p.get();
}

// Range 0: picks at random points of the site; range 1: picks on points of entities that
// show (a vertex of a randomly chosen one), which always hit something.
void pickInAMillionEntities(benchmark::State& state) {
    std::string error;
    KtGePicker* p = picker(error);
    if (!p) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::mt19937 rng(11);
    std::vector<KtGePoint3d> points;
    if (state.range(0) == 0) {
        const KtGeExtents3d& site = p->index().bounds();
        std::uniform_real_distribution<double> x(site.minPoint.x, site.maxPoint.x);
        std::uniform_real_distribution<double> y(site.minPoint.y, site.maxPoint.y);
        for (int i = 0; i < 1000; ++i)
            points.push_back({x(rng), y(rng), 0});
    } else {
        std::vector<KtDbObjectId> ids =
            KtGeDrawWalker::topLevelEntities(millionEntityDrawing(error)->modelSpaceId());
        std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
        while (points.size() < 1000) {
            KtGeDrawWalker().walkEntity(ids[pick(rng)], [&](const KtGeDrawItem& item) {
                points.push_back(item.shape.paths.front().points.front());
                return false;
            });
        }
    }
    long hits = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        KtGePickResult r;
        hits += p->pick(points[n++ % points.size()], 0.5, r);
    }
    state.counters["hit share"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    state.counters["indexed"] = static_cast<double>(p->index().size());
}
BENCHMARK(pickInAMillionEntities)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void buildIndexOfAMillionEntities(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = millionEntityDrawing(error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        KtGeSpatialIndex index;
        index.build(db->modelSpaceId(), KtGeDrawWalker());
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(buildIndexOfAMillionEntities)->Unit(benchmark::kMillisecond)->Iterations(1);

// A pick right after an edit: one entity is moved back and forth (each move changes its
// groups as an edit would), the picker is told, and the next pick brings the index up to
// date for that entity alone before it looks (before, every edit cost a new index).
void pickAfterAnEdit(benchmark::State& state) {
    std::string error;
    KtGePicker* p = picker(error);
    KtDbDatabase* db = millionEntityDrawing(error);
    if (!p || !db) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<KtDbObjectId> ids = KtGeDrawWalker::topLevelEntities(db->modelSpaceId());
    KtDbObjectId moved;
    KtGePoint3d at;
    for (KtDbObjectId id : ids) {
        KtDbEntity* e = nullptr;
        if (ktdbOpenObject(e, id, KtDb::kForRead) != Morv::eOk)
            continue;
        bool line = e->dxfName() == "LINE";
        if (line)
            at = {e->tags().real(static_cast<std::size_t>(e->tags().find(10))).value_or(0),
                  e->tags().real(static_cast<std::size_t>(e->tags().find(20))).value_or(0), 0};
        e->close();
        if (line) {
            moved = id;
            break;
        }
    }
    long n = 0, hits = 0;
    for (auto _ : state) {
        KtDbEntity* e = nullptr;
        if (ktdbOpenObject(e, moved, KtDb::kForWrite) != Morv::eOk) {
            state.SkipWithError("cannot open the line");
            return;
        }
        const double x = at.x + (n++ % 2 ? 0 : 0.25);
        e->tagsForWrite().set(static_cast<std::size_t>(e->tags().find(10)), std::to_string(x));
        e->close();
        p->changed(moved);
        KtGePickResult r;
        hits += p->pick({x, at.y, 0}, 0.01, r) && r.entity == moved;
    }
    state.counters["hit share"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(pickAfterAnEdit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
