// The modal Layer Properties Manager opening on a drawing of 100,000 layers, as CLASSICLAYER
// opens it: the transaction begun, the filters loaded, the snapshot read, the column set
// read, the tree and the list filled and sorted, and the window's first paint; then Cancel
// (the transaction aborted). The window is destroyed after each opening, outside the timing.

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "LayersDocument.h"
#include "WindowBenchMain.h"
#include "controls/QmLayerListCtrl.h"
#include "frame/QmLayerAppsModule.h"
#include "managerdlg/QmLayerPropManagerDlg.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr long kLayers = 100'000;

void BM_OpenModalDialogFilled(benchmark::State& state) {
    KtDbDatabase& db = sharedLayersDrawing(kLayers);
    int rows = 0;
    for (auto _ : state) {
        auto dialog = std::make_unique<QmLayerPropManagerDlg>(&db);
        dialog->resize(1100, 600);
        dialog->show();
        benchmark::DoNotOptimize(dialog->grab());
        rows = dialog->List()->model()->rowCount();
        state.PauseTiming();
        dialog->reject();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenModalDialogFilled)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Cancel on its own: the transaction that held every record aborted.
void BM_CancelModalDialog(benchmark::State& state) {
    KtDbDatabase& db = sharedLayersDrawing(kLayers);
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<QmLayerPropManagerDlg>(&db);
        dialog->show();
        state.ResumeTiming();
        dialog->reject();
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CancelModalDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
