// The drawing view on generated drawings of 100,000 and 1,000,000 model space entities:
// the first frame (building the view's cache and painting it into a 1600 x 1000 image) and
// a frame after a zoom (the cache is kept; only the paint runs).
#include "DrawingGenerator.h"

#include "BriskoDrawingView.h"
#include "KtDbDatabase.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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

void firstFrame(benchmark::State& state) {
    std::string error;
    KtDbDatabase* db = generatedDrawing(state.range(0), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BriskoDrawingView view;
        view.resize(kWidth, kHeight);
        view.setDatabase(db);
        paintInto(view, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(firstFrame)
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
        paintInto(*view, image);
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
