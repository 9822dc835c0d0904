/*
 * Adds three entries to the host's "Format" menu and removes them again. Each label comes from the
 * resource library, and each icon is SVG text from it. Removal matches entries by command name
 * only.
 */
#include "QmLayerMenu.h"

#include "KtUiMenu.h"
#include "QmLayerAppsModule.h"
#include "QmResourceIds.h"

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

} // namespace

void qmAddLayerMenu() {
    for (const MenuEntry& e : kEntries) {
        std::string label = LoadModuleString(e.labelId);
        // With no string loaded, the command name itself is the label, for example "LAYER".
        if (label.empty())
            label = e.command;
        const std::string icon = LoadModuleImage(e.image);
        // An empty image passes null with size 0. icon lives only through this call.
        ktuiAddMenuCommand(kMenu, label.c_str(), e.command, icon.empty() ? nullptr : icon.data(),
                           icon.size());
    }
}

void qmRemoveLayerMenu() {
    for (const MenuEntry& e : kEntries)
        ktuiRemoveMenuCommand(kMenu, e.command);
}
