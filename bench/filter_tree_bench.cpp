// The filter tree on a drawing of 100,000 layers: what the user waits for after clicking
// another property filter in the tree (the current filter set, the list's layers worked out
// and handed to the list, the status lines, and in the palette the filters published), and
// after typing one key in the search box (the list's layers worked out again).

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtLyLayerFilter.h"
#include "LayersDocument.h"
#include "WindowBenchMain.h"
#include "filtertree/QmFilterTreeCore.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr long kLayers = 100'000;

// A manager as the window has it (direct mode in the palette, a transaction in the modal
// dialog), with two property filters under the root, and the tree over it.
struct Tree {
    explicit Tree(bool palette) {
        manager.SetDirectMode(palette);
        if (manager.BeginEdit() != Morv::eOk)
            std::abort();
        manager.LoadFilters();
        manager.Refresh();
        KtLyLayerFilter* root = manager.GetRootFilter();
        for (const char* expression : {"NAME==\"*1*\"", "NAME==\"L*2?\""}) {
            auto f = std::make_unique<KtLyLayerFilter>();
            f->setName(std::string("Bench ") + expression);
            f->setFilterExpression(expression);
            if (!root || root->addNested(std::move(f)) != Morv::eOk)
                std::abort();
        }
        core.setPaletteMode(palette);
        QmFilterTreeHooks hooks;
        hooks.searchText = [this] { return search; };
        hooks.clearSearch = [this] { search.clear(); };
        hooks.invertFlag = [] { return false; };
        hooks.showLayers = [this](const std::vector<const QmLayerEntry*>& layers) {
            listed = layers.size();
        };
        core.setHooks(hooks);
        core.Fill(QmFilterTreeCore::kExpandAll);
    }
    ~Tree() {
        // The benchmark's filters leave the drawing as they came.
        KtLyLayerFilter* root = manager.GetRootFilter();
        for (KtLyLayerFilter* f : root->getNestedFilters())
            if (f->name().rfind("Bench ", 0) == 0)
                root->removeNested(f);
        manager.SetCurrentFilter(root);
        if (manager.IsDirectMode())
            manager.SaveFilters();
        manager.AbortEdit();
    }
    QmFilterTreeNode* node(const char* expression) const {
        return core.nodeOf(manager.FindFilter(std::string("Bench ") + expression));
    }

    QmLayerPropManager manager{&sharedLayersDrawing(kLayers)};
    QmFilterTreeCore core{manager};
    std::string search;
    std::size_t listed = 0;
};

// Argument: 1 in the palette, 0 in the modal dialog.
void BM_SelectPropertyFilter(benchmark::State& state) {
    Tree tree(state.range(0) == 1);
    QmFilterTreeNode* nodes[] = {tree.node("NAME==\"*1*\""), tree.node("NAME==\"L*2?\"")};
    int round = 0;
    for (auto _ : state) {
        tree.core.SetMarkFlag();
        if (!tree.core.Select(nodes[round++ % 2]))
            state.SkipWithError("the selection was refused");
    }
    state.counters["listed"] = static_cast<double>(tree.listed);
}

// One key more or less in the search box over the whole drawing ("All").
void BM_SearchKey(benchmark::State& state) {
    Tree tree(state.range(0) == 1);
    const char* texts[] = {"*1", "*12"};
    int round = 0;
    for (auto _ : state) {
        tree.search = texts[round++ % 2];
        tree.core.FillList();
    }
    state.counters["listed"] = static_cast<double>(tree.listed);
}

BENCHMARK(BM_SelectPropertyFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
