#include "QmLayerMenu.h"

#include "KtUiMenu.h"
#include "QmLayerAppsModule.h"
#include "QmResourceIds.h"

#include <dlfcn.h>
#include <string>

namespace {

constexpr const char* kMenu = "Format";

struct MenuEntry {
    int labelId;
    const char* command;
    const char* image;
};

constexpr MenuEntry kEntries[] = {
    {QmRes::kHostMenuLayerManager, "LAYER", "cmd-layer-properties"},
    {QmRes::kHostMenuLayerStates, "LAYERSTATE", "cmd-layer-states"},
    {QmRes::kHostMenuLayFrz, "LAYFRZ", "cmd-layer-freeze"},
};

// The SVG text of a resource image by name; null when the library has none.
const char* resourceImage(const char* name, int& size) {
    size = 0;
    void* resources = QmLayerAppsModule::instance().resourceHandle();
    if (!resources)
        return nullptr;
    using ByName = const char* (*)(const char*, int*);
    auto byName = reinterpret_cast<ByName>(dlsym(resources, "qmResourceImageByName"));
    return byName ? byName(name, &size) : nullptr;
}

} // namespace

void qmAddLayerMenu() {
    for (const MenuEntry& e : kEntries) {
        std::string label = LoadModuleString(e.labelId);
        if (label.empty())
            label = e.command;
        int size = 0;
        const char* icon = resourceImage(e.image, size);
        ktuiAddMenuCommand(kMenu, label.c_str(), e.command, icon,
                           icon ? static_cast<std::size_t>(size) : 0);
    }
}

void qmRemoveLayerMenu() {
    for (const MenuEntry& e : kEntries)
        ktuiRemoveMenuCommand(kMenu, e.command);
}
