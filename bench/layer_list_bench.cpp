// The layer list on a drawing of 100,000 layers: sorting by name (natural order) and by
// colour, with the name orders computed anew (cold) and kept from the last sort (warm); the
// manager's Refresh together with the first paint of the list; and one click on the Freeze
// cell of 10,000 selected layers in direct mode (document lock, transaction, re-read of the
// rows and the list's repaint).

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "LayersDocument.h"
#include "QmResourceIds.h"
#include "WindowBenchMain.h"
#include "controls/QmLayerListCtrl.h"
#include "controls/QmLayerListEdits.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmLayerSortOrder.h"
#include "manager/QmLayerPropManager.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr long kLayers = 100'000;

std::vector<QmLayerListModel::ColumnSpec> columns() {
    std::vector<QmLayerListModel::ColumnSpec> specs;
    for (int id = 0; id <= 12; ++id)
        specs.push_back({id, QString::number(id), id == 1 ? 160 : 70});
    return specs;
}

QmLayerPropManager& manager() {
    static std::unique_ptr<QmLayerPropManager> m;
    if (!m) {
        m = std::make_unique<QmLayerPropManager>(&sharedLayersDrawing(kLayers));
        m->SetDirectMode(true);
        m->Refresh();
    }
    return *m;
}

void sortBy(benchmark::State& state, int column, bool cold) {
    QmLayerListModel model;
    model.setColumnSpecs(columns(), QString::number(12));
    model.setSnapshot(&manager().Snapshot());
    model.fill(manager().GetEntries());
    model.sort(model.sectionOf(column), Qt::DescendingOrder); // the name orders, computed
    bool ascending = true;
    for (auto _ : state) {
        if (cold)
            model.sorter().invalidate();
        model.sort(model.sectionOf(column), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.counters["rows"] = model.rowCount();
}

void BM_SortByName(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kName, false);
}
void BM_SortByNameCold(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kName, true);
}
void BM_SortByColor(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kColor, false);
}
void BM_SortByColorCold(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kColor, true);
}
// Descriptions: the text column with the most distinct values (every fifth layer has one).
void BM_SortByDescriptionCold(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kExtra12, true);
}
void BM_SortByLinetypeCold(benchmark::State& s) {
    sortBy(s, QmLayerColumn::kLineType, true);
}

// The two name orders a cold sort computes, each on its own.
std::vector<std::string_view> allNames() {
    std::vector<std::string_view> names;
    const QmLayerSnapshot& s = manager().Snapshot();
    for (std::size_t i = 0; i < s.size(); ++i)
        names.push_back(s.row(i).name());
    return names;
}
void BM_NaturalNameRanks(benchmark::State& state) {
    const std::vector<std::string_view> names = allNames();
    KtUtNameCollation coll;
    for (auto _ : state)
        benchmark::DoNotOptimize(ktutNaturalNameRanks(names, coll));
}
void BM_CollationRanks(benchmark::State& state) {
    const std::vector<std::string_view> names = allNames();
    KtUtNameCollation coll;
    for (auto _ : state)
        benchmark::DoNotOptimize(ktutCollationRanks(names, false, coll));
}
BENCHMARK(BM_NaturalNameRanks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollationRanks)->Unit(benchmark::kMillisecond);

// The manager's part of it alone.
void BM_Refresh(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    for (auto _ : state)
        m.Refresh();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

// The list's part of it alone: filled from the snapshot (name orders computed anew), sorted
// by name and painted.
void BM_FillAndFirstPaint(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    m.Refresh();
    QmLayerListCtrl list;
    list.resize(1200, 800);
    for (auto _ : state) {
        list.attach(&m.Snapshot(), columns());
        list.fill(m.GetEntries(), false);
        benchmark::DoNotOptimize(list.grab());
    }
}
BENCHMARK(BM_FillAndFirstPaint)->Unit(benchmark::kMillisecond);

// What the user waits for when the manager opens: the snapshot read from the drawing, the
// list filled and sorted by name, and its first paint.
void BM_RefreshAndFirstPaint(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    QmLayerListCtrl list;
    list.resize(1200, 800);
    for (auto _ : state) {
        m.Refresh();
        list.attach(&m.Snapshot(), columns());
        list.fill(m.GetEntries(), false);
        benchmark::DoNotOptimize(list.grab());
    }
    state.counters["rows"] = list.layerModel().rowCount();
}

void BM_FreezeTenThousandSelected(benchmark::State& state) {
    QmLayerPropManager& m = manager();
    m.Refresh();
    QmLayerListCtrl list;
    list.resize(1200, 800);
    list.attach(&m.Snapshot(), columns());
    list.fill(m.GetEntries(), false);
    QmLayerListEdits edits(list, m, nullptr);
    list.setEditor(&edits);
    // Rows 1 to 10,000: layer 0, the current layer, sorts first and stays out.
    const QModelIndex first = list.layerModel().index(1, 0);
    const QModelIndex last = list.layerModel().index(10'000, 0);
    list.selectionModel()->select(QItemSelection(first, last),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::vector<const QmLayerEntry*> selected = list.selectedEntries();
    const int freezeColumn = list.layerModel().sectionOf(QmLayerColumn::kFreeze);
    for (auto _ : state) {
        const QmLayerEntry* clicked = list.layerModel().entryAt(5'000);
        edits.cellEdit(QmLayerCellAction::kToggleFreeze, *clicked, selected);
        list.viewport()->repaint();
    }
    state.counters["selected"] = static_cast<double>(selected.size());
    state.counters["frozen"] =
        list.layerModel().index(5'000, freezeColumn).data(QmLayerListRole::kImage).toInt() ==
        QmRes::kImgFrozen;
}

BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByNameCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByColorCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDescriptionCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByLinetypeCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAndFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreezeTenThousandSelected)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
