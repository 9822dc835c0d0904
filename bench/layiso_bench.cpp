// LAYISO followed by LAYUNISO on a drawing of 100,000 layers, each as a command run the way
// brisko-run runs its input: the drawing opened as the current document, the layer module
// loaded from its file, the commands typed through the command line. Each run opens the
// drawing afresh; the figures are the medians of the runs.
//
//   layiso_bench [--runs N] [--layers N]

#include "BriskoStartup.h"
#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbSymbolTable.h"
#include "KtEdInput.h"
#include "KtRxModule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

void ktedRegisterHostCommands();

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A layer of its own holding a line far from the generated site, to be picked at x+5,y
// (a generated layer may be off or frozen, and its objects not pickable).
bool addPickable(KtDbDatabase& db, const char* layerName, double y) {
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db.layerTableId(), KtDb::kForWrite) != Morv::eOk)
        return false;
    auto* layer = new KtDbLayerTableRecord();
    layer->setName(layerName);
    KtDbObjectId layerId;
    const bool added = table->add(layerId, layer) == Morv::eOk;
    table->close();
    if (!added) {
        delete layer;
        return false;
    }
    layer->close();
    auto* line = new KtDbEntity("LINE", "AcDbLine");
    KtDbTagList& t = line->tagsForWrite();
    t.append(10, "1000000");
    t.append(20, std::to_string(y));
    t.append(11, "1000010");
    t.append(21, std::to_string(y));
    KtDbBlockTableRecord* space = nullptr;
    if (ktdbOpenObject(space, db.modelSpaceId(), KtDb::kForWrite) != Morv::eOk) {
        delete line;
        return false;
    }
    KtDbObjectId id;
    const bool appended = space->appendKtDbEntity(id, line) == Morv::eOk;
    space->close();
    if (!appended) {
        delete line;
        return false;
    }
    line->setLayer(layerId);
    line->close();
    return true;
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Timing {
    double wall = -1, cpu = -1;
};

// Runs one command's input; its wall and CPU time, both -1 when it failed.
Timing timed(const std::string& input) {
    KtEdScriptSource source(input);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuMs();
    KtEdRunReport report = briskoRunStartInput(source, "bench");
    Timing t{msSince(t0), cpuMs() - c0};
    return report.failed > 0 ? Timing{} : t;
}

void print(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu) {
    std::printf("%s: median %.0f ms (runs", what, median(wall));
    for (double v : wall)
        std::printf(" %.0f", v);
    std::printf("), CPU median %.0f ms\n", median(cpu));
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    long layers = 100'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--layers") == 0)
            layers = std::max(10L, std::atol(argv[i + 1]));
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/brisko-bench-" +
                             std::to_string(layers) + "-layers-iso.dxf";
    DrawingOptions options;
    options.layers = layers;
    options.entities = 20'000;
    options.layerStates = 0;
    if (!std::filesystem::exists(path)) {
        std::string error;
        if (writeGeneratedDrawing(path, options, false, error) != Morv::eOk) {
            std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    // The bench's own settings folder, so that the user's isolate settings do not count.
    const std::string config =
        std::filesystem::temp_directory_path() / "brisko-bench-layiso-config";
    setenv("BRISKO_CONFIG_HOME", config.c_str(), 1);

    ktedRegisterHostCommands();
    std::string message;
    const std::string module = std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so";
    if (ktrxLoadModule(module, &message) != Morv::eOk) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), message.c_str());
        return 1;
    }
    std::vector<double> iso, uniso, isoCpu, unisoCpu;
    for (int run = 0; run < runs; ++run) {
        KtApDocument* doc = briskoOpenStartDrawing(path);
        if (!doc)
            return 1;
        KtDbDatabase& db = *doc->database();
        if (!addPickable(db, "ISO-PICK-A", 1000000) || !addPickable(db, "ISO-PICK-B", 1000020))
            return 1;
        const Timing a = timed("LAYISO\n1000005,1000000\n1000005,1000020\n\n");
        const Timing b = timed("LAYUNISO\n");
        if (a.wall < 0 || b.wall < 0) {
            std::fprintf(stderr, "a command failed\n");
            return 1;
        }
        iso.push_back(a.wall);
        isoCpu.push_back(a.cpu);
        uniso.push_back(b.wall);
        unisoCpu.push_back(b.cpu);
        ktDocManagerPtr()->closeAll();
    }
    std::printf("%ld layers, %d runs\n", layers, runs);
    print("LAYISO", iso, isoCpu);
    print("LAYUNISO", uniso, unisoCpu);
    briskoQuitHost();
    return 0;
}
