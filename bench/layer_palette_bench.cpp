// The layer palette on drawings of 100,000 layers: LAYER showing the palette filled (made
// anew, first paint included); the palette's idle update after a command freezes one layer
// (the row read again and repainted); and switching between two open drawings of 100,000
// layers each (activation, then the idle update's full rebind and paint).

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtEdInput.h"
#include "KtEdSysVar.h"
#include "KtUiFrame.h"
#include "LayersDocument.h"
#include "controls/QmLayerListCtrl.h"
#include "controls/QmLayerListModel.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerCommands.h"
#include "manager/QmLayerSnapshot.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "palette/CMorvLayerPaletteSet.h"
#include "palette/QmLayerManagerWnd.h"
#include "palette/QmLayerPaletteInstall.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr long kLayers = 100'000;

KtApDocument* generatedDocument() {
    return newLayersDocument(kLayers);
}

KtApDocument* firstDrawing() {
    static KtApDocument* doc = generatedDocument();
    return doc;
}

QmLayerListCtrl* paletteList() {
    return qmModulePaletteSet()->window()->dialog()->List();
}

void showPaletteOn(KtApDocument* doc) {
    ktDocManagerPtr()->activateDocument(doc);
    if (!qmModulePaletteSet())
        qmLayerCommand();
    QCoreApplication::processEvents();
    ktuiRunIdle();
}

void BM_LayerShowsThePaletteFilled(benchmark::State& state) {
    ktDocManagerPtr()->activateDocument(firstDrawing());
    for (auto _ : state) {
        state.PauseTiming();
        QmLayerAppsModule::instance().paletteSet().destroy();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        qmLayerCommand();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(qmModulePaletteSet()->grab());
    }
    state.counters["rows"] = paletteList()->layerModel().rowCount();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_IdleUpdateAfterACommandFreezesOneLayer(benchmark::State& state) {
    showPaletteOn(firstDrawing());
    PaintCounter counter(paletteList()->viewport());
    // A layer whose row is in sight, so that the update has a row to repaint.
    const std::string name = paletteList()->layerModel().rowAt(3)->name();
    bool freeze = true;
    for (auto _ : state) {
        state.PauseTiming();
        ktedCommand(kRtStr, "_-LAYER", kRtStr, freeze ? "_Freeze" : "_Thaw", kRtStr, name.c_str(),
                    kRtStr, "", 0);
        freeze = !freeze;
        state.ResumeTiming();
        ktuiRunIdle();
        // The paint of what the update invalidated (the changed row, not the whole list).
        if (state.range(0))
            QCoreApplication::processEvents();
    }
    state.counters["rows"] = paletteList()->layerModel().rowCount();
    state.counters["paints"] = static_cast<double>(counter.paints);
}

void BM_SwitchBetweenTwoOpenDrawings(benchmark::State& state) {
    static KtApDocument* second = generatedDocument();
    KtApDocument* first = firstDrawing();
    showPaletteOn(first);
    bool toSecond = true;
    for (auto _ : state) {
        ktDocManagerPtr()->activateDocument(toSecond ? second : first);
        toSecond = !toSecond;
        ktuiRunIdle();
        if (state.range(0))
            paletteList()->viewport()->repaint();
    }
    state.counters["rows"] = paletteList()->layerModel().rowCount();
}

BENCHMARK(BM_LayerShowsThePaletteFilled)->Unit(benchmark::kMillisecond);
// Argument 1: with the paint that the update leads to.
BENCHMARK(BM_IdleUpdateAfterACommandFreezesOneLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchBetweenTwoOpenDrawings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen, with settings of its own: the benchmark leaves the user's files alone.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir settings;
    setenv("BRISKO_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QmLayerAppsModule& module = QmLayerAppsModule::instance();
    if (!module.loadResources(std::string(BRISKO_MODULE_DIR) + "/libQmLayerAppsRes.so"))
        std::fprintf(stderr, "the resource library was not loaded: texts and icons are empty\n");
    QMainWindow frame;
    frame.resize(1400, 900);
    frame.show();
    ktedSetMorvFrame(&frame);
    firstDrawing();
    ktedSetVarInt("CMDECHO", 0);
    ktedSetVarInt("LayerDlgMode", 1);
    qmInstallLayerPaletteObjects();
    module.registerCommands();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    module.cleanup();
    ktedSetMorvFrame(nullptr);
    return 0;
}
