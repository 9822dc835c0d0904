// The drawing view on generated drawings of 100,000 and 1,000,000 model space entities:
// the first frame (the first part of the view's cache and its paint into a 1600 x 1000
// image), the complete frame (the whole cache, walked in parts as the view does between
// events), a frame after a zoom (the cache is kept; only the paint runs), the pick index the
// view hands over, and opening a drawing's file: the load, the first frame and the complete
// one, each timed, for the 1,000,000-entity drawing and for one of 100,000 layers; and a pick
// in the 1,000,000-entity drawing opened as the current document while the view still reads it.
#include "DrawingGenerator.h"

#include "BriskoDrawingView.h"
#include "BriskoViewCache.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtEdPick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

KtDbDatabase* generatedDrawing(long entities, std::string& error) {
    static std::map<long, std::unique_ptr<KtDbDatabase>> drawings;
    auto& db = drawings[entities];
    if (!db) {
        auto made = std::make_unique<KtDbDatabase>();
        DrawingOptions options;
        options.layers = 2000;
        options.entities = entities;
        options.layerStates = 0;
        if (generateDrawing(*made, options, error) != Morv::eOk)
            return nullptr;
        db = std::move(made);
    }
    return db.get();
}

void paintInto(BriskoDrawingView& view, QImage& image) {
    QPainter p(&image);
    view.render(&p);
}

// Paints until the view has walked the whole drawing; gives the number of frames.
int paintToTheEnd(BriskoDrawingView& view, QImage& image) {
    int frames = 0;
    do {
        paintInto(view, image);
        ++frames;
    } while (view.isBuilding());
    return frames;
}

void firstFrame(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = generatedDrawing(state.range(0), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    bool complete = false;
    for (auto _ : state) {
        auto view = std::make_unique<BriskoDrawingView>();
        view->resize(kWidth, kHeight);
        view->setDatabase(db);
        paintInto(*view, image);
        benchmark::DoNotOptimize(image.constBits());
        complete = !view->isBuilding();
        state.PauseTiming(); // the view's cache goes with it
        view.reset();
        state.ResumeTiming();
    }
    state.counters["complete"] = complete ? 1 : 0;
}
BENCHMARK(firstFrame)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void completeFrame(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = generatedDrawing(state.range(0), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    for (auto _ : state) {
        auto view = std::make_unique<BriskoDrawingView>();
        view->resize(kWidth, kHeight);
        view->setDatabase(db);
        frames = paintToTheEnd(*view, image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(completeFrame)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Range 1: the part of the drawing's width the window shows, in per cent (100: everything).
// Each frame shows a window moved a little from the one before, so the scene is painted
// anew every time.
void frameAfterZoom(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = generatedDrawing(state.range(0), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    static std::map<long, std::unique_ptr<BriskoDrawingView>> views;
    auto& view = views[state.range(0)];
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    if (!view) {
        view = std::make_unique<BriskoDrawingView>();
        view->resize(kWidth, kHeight);
        view->setDatabase(db);
        view->zoomExtents();
        paintToTheEnd(*view, image);
    }
    view->zoomExtents();
    KtGePoint3d a = view->toWorld({0, 0}), b = view->toWorld({kWidth, kHeight});
    const double share = static_cast<double>(state.range(1)) / 100.0;
    const double w = (b.x - a.x) * share, h = (a.y - b.y) * share;
    const KtGePoint3d centre{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    long n = 0;
    for (auto _ : state) {
        double shift = (n++ % 2 ? 0.01 : -0.01) * w;
        view->zoomWindow({centre.x - w / 2 + shift, centre.y - h / 2, 0},
                         {centre.x + w / 2 + shift, centre.y + h / 2, 0});
        paintInto(*view, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(frameAfterZoom)
    ->Args({100'000, 100})
    ->Args({100'000, 10})
    ->Args({1'000'000, 100})
    ->Args({1'000'000, 25})
    ->Args({1'000'000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the view hands the picker once its cache is built: the extents of each top-level
// entity from the cache and the pick index made of them (instead of the picker's own walk
// of the drawing, buildIndexOfAMillionEntities in pick_bench).
void pickIndexFromTheCache(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = generatedDrawing(state.range(0), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    BriskoViewCache cache;
    cache.build(db->modelSpaceId());
    std::size_t entries = 0;
    for (auto _ : state) {
        KtGeSpatialIndex index;
        index.assign(cache.topLevelExtents());
        entries = index.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(pickIndexFromTheCache)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing of 100,000 layers (and as many entities), made once in the temporary folder.
std::string manyLayersDrawing(std::string& error) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    std::string path = (dir / "brisko-bench-100k-layers-r1.dxf").string();
    if (std::filesystem::exists(path, ec))
        return path;
    DrawingOptions options;
    options.layers = 100'000;
    options.entities = 100'000;
    if (writeGeneratedDrawing(path, options, false, error) != Morv::eOk)
        return {};
    return path;
}

// Opening a drawing's file as the application does: the load, then the view's first frame
// and the rest of its frames, each timed (counters in milliseconds); the time of the
// benchmark is the load and the first frame together. Range 0: 0 the 1,000,000-entity
// drawing, 1 the 100,000-layer drawing.
void openFile(benchmark::State& state) {
    std::string error;
    const std::string path =
        state.range(0) == 0 ? millionEntityBenchDrawing(error) : manyLayersDrawing(error);
    if (path.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double loadMs = 0, firstMs = 0, completeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto db = std::make_unique<KtDbDatabase>(false);
        KtDbFileReport report;
        if (db->readDxfFile(path, &report) != Morv::eOk) {
            state.SkipWithError(report.error.c_str());
            return;
        }
        loadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        auto view = std::make_unique<BriskoDrawingView>();
        view->resize(kWidth, kHeight);
        view->setDatabase(db.get());
        paintInto(*view, image);
        firstMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 - loadMs;
        state.PauseTiming();
        paintToTheEnd(*view, image);
        completeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 - loadMs;
        view.reset();
        db.reset(); // freeing the drawing is not part of opening it
        state.ResumeTiming();
    }
    state.counters["load_ms"] = loadMs;
    state.counters["first_frame_ms"] = firstMs;
    state.counters["complete_frame_ms"] = completeMs;
}
BENCHMARK(openFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A pick in the 1,000,000-entity drawing, opened as the current document, while the view has
// not read it to the end. Range 0: right after the first frame (the picker makes its index
// itself); 1: once the view has handed over its pick boxes, painting its parts until then
// (handover_ms counts from the first frame's start). The time is the pick's alone.
void pickWhileReading(benchmark::State& state) {
    std::string error;
    const std::string path = millionEntityBenchDrawing(error);
    if (path.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double handoverMs = 0;
    int parts = 0;
    bool stillReading = false;
    for (auto _ : state) {
        state.PauseTiming();
        KtApDocument* doc = nullptr;
        KtDbFileReport report;
        if (ktDocManagerPtr()->openDocument(doc, path, &report) != Morv::eOk) {
            state.SkipWithError(report.error.c_str());
            return;
        }
        KtDbDatabase* db = doc->database();
        auto view = std::make_unique<BriskoDrawingView>();
        view->resize(kWidth, kHeight);
        view->setDatabase(db);
        QElapsedTimer clock;
        clock.start();
        paintInto(*view, image);
        parts = 0;
        if (state.range(0) == 1)
            while (view->isBuilding() && ktedPickIndexWanted(db, db->modelSpaceId())) {
                paintInto(*view, image);
                ++parts;
            }
        handoverMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        stillReading = view->isBuilding();
        const KtGePoint3d at = view->toWorld({kWidth / 2.0, kHeight / 2.0});
        KtGePickResult result;
        state.ResumeTiming();
        benchmark::DoNotOptimize(ktedPickAt(at, 0.5, result));
        state.PauseTiming();
        view.reset();
        ktDocManagerPtr()->closeAll();
        state.ResumeTiming();
    }
    state.counters["handover_ms"] = handoverMs;
    state.counters["parts"] = parts;
    state.counters["still_reading"] = stillReading ? 1 : 0;
}
BENCHMARK(pickWhileReading)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Opening documents must not touch the user's settings.
    QTemporaryDir settings;
    if (qEnvironmentVariableIsEmpty("BRISKO_CONFIG_HOME") && settings.isValid())
        qputenv("BRISKO_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
