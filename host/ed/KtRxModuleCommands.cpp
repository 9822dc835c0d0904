// Commands that load and unload modules at run time. A module file is named by its path;
// the loader's message says why one was refused.

#include "KtRxModuleCommands.h"

#include "KtEdCommandStack.h"
#include "KtEdDispatcher.h"
#include "KtEdInput.h"
#include "KtRxModule.h"

#include <filesystem>

namespace {

// Prints the path of each loaded module, one per line, or one notice when none is loaded; it
// answers the "?" choice of UNLOADMODULE.
void listModules() {
    std::vector<std::string> loaded = ktrxLoadedModules();
    if (loaded.empty())
        ktutPrintf("No modules are loaded.\n");
    for (const std::string& path : loaded)
        ktutPrintf("%s\n", path.c_str());
}

void loadModuleCommand() {
    std::string path;
    // A cancelled prompt or an empty answer ends the command quietly, and the loader is never
    // called.
    if (ktedGetString(1, "Module file to load: ", path) != kRtNorm || path.empty())
        return;
    std::string message;
    // When the loader refuses, its message goes to the dispatcher's fail, so the user sees why.
    if (ktrxLoadModule(path, &message) != Morv::eOk) {
        KtEdDispatcher::instance().fail(message);
        return;
    }
    // Only the file name part is echoed, e.g. "/opt/mods/a.mod" prints "a.mod loaded.".
    ktutPrintf("%s loaded.\n", std::filesystem::path(path).filename().c_str());
}

void unloadModuleCommand() {
    // The prompt comes back only after "?" has listed the modules; any other answer returns after
    // one attempt.
    for (;;) {
        std::string name;
        if (ktedGetString(1, "Module to unload (file name or path) or [?]: ", name) != kRtNorm ||
            name.empty())
            return;
        if (name == "?") {
            listModules();
            continue;
        }
        std::string message;
        if (ktrxUnloadModule(name, &message) != Morv::eOk) {
            KtEdDispatcher::instance().fail(message);
            return;
        }
        ktutPrintf("%s unloaded.\n", name.c_str());
        return;
    }
}

} // namespace

void ktrxRegisterModuleCommands(KtEdCommandStack* stack) {
    if (!stack)
        return;
    // Each command is checked on its own before it is added, so calling this again adds nothing
    // twice.
    if (!stack->lookupGlobalCmd("LOADMODULE", kKtrxModuleCommandGroup))
        stack->addCommand(kKtrxModuleCommandGroup, "LOADMODULE", "LOADMODULE", KtEd::kModal,
                          loadModuleCommand);
    if (!stack->lookupGlobalCmd("UNLOADMODULE", kKtrxModuleCommandGroup))
        stack->addCommand(kKtrxModuleCommandGroup, "UNLOADMODULE", "UNLOADMODULE", KtEd::kModal,
                          unloadModuleCommand);
}
