// The filter properties dialog on a drawing of 100,000 layers: what the user waits for after
// changing a cell of the definition grid, that is the expression written from the grid, the
// temporary filter evaluated over every layer, and the preview list filled again.

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtLyLayerFilter.h"
#include "LayersDocument.h"
#include "WindowBenchMain.h"
#include "controls/QmLayerListCtrl.h"
#include "filters/QmLayerFilterGridView.h"
#include "filters/QmLayerFilterPropDlg.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr long kLayers = 100'000;

// The current document, filled once with the generated layers, and a manager over it in
// the modal dialog's transaction mode, as the dialog finds it.
QmLayerPropManager& manager() {
    static std::unique_ptr<QmLayerPropManager> m;
    if (m)
        return *m;
    KtApDocument* doc = newLayersDocument(kLayers);
    m = std::make_unique<QmLayerPropManager>(doc->database());
    if (m->BeginEdit() != Morv::eOk)
        std::abort();
    m->Refresh();
    m->LoadFilters();
    return *m;
}

// One cell change and the refresh it brings, alternating between two name patterns so that
// every round changes the expression. The second argument is 1 for a second row (a colour
// and a frozen term) OR'ed to the name row.
void BM_PreviewAfterCellChange(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    KtLyLayerFilter* root = m.GetRootFilter();
    auto owned = std::make_unique<KtLyLayerFilter>();
    owned->setName("Benchmark");
    KtLyLayerFilter* filter = owned.get();
    if (!root || root->addNested(std::move(owned)) != Morv::eOk) {
        state.SkipWithError("the filter could not be added to the tree");
        return;
    }
    {
        QmLayerFilterPropDlg dialog(filter, m);
        dialog.OnInitDialog();
        QmLayerFilterGridCore& grid = dialog.grid()->filterCore();
        if (state.range(0) == 1) {
            grid.setCell(0, kQmFilterColColor, false, "red", kQmFilterImageColor);
            grid.setCell(1, kQmFilterColFreeze, false, "", 0);
        }
        const char* patterns[] = {"*1*", "L*2?"};
        int round = 0;
        for (auto _ : state) {
            grid.changeCell(0, kQmFilterColName, patterns[round++ % 2], -1);
            dialog.refreshPreview();
        }
        state.counters["listed"] = static_cast<double>(dialog.previewNames().size());
    }
    root->removeNested(filter);
}

// The two halves of a refresh on their own: the filter evaluated over every layer, and the
// preview list filled with what it let through.
void BM_EvaluateOnly(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    KtLyLayerFilter filter;
    filter.setName("Benchmark");
    const char* patterns[] = {"NAME==\"*1*\"", "NAME==\"L*2?\""};
    int round = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        filter.setFilterExpression(patterns[round++ % 2]);
        listed = m.FilterLayers(&filter, false).size();
    }
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_FillOnly(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    KtLyLayerFilter filter;
    filter.setName("Benchmark");
    filter.setFilterExpression("NAME==\"*1*\"");
    const std::vector<const QmLayerEntry*> layers = m.FilterLayers(&filter, false);
    QmLayerFilterPropDlg dialog(nullptr, m);
    dialog.OnInitDialog();
    for (auto _ : state)
        dialog.preview()->fill(layers, false);
    state.counters["listed"] = static_cast<double>(layers.size());
}

BENCHMARK(BM_PreviewAfterCellChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
