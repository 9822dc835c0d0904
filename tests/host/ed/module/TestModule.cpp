// A small module for the loader tests: it loads its resource library, registers a service
// and a command (and asks not to be unloaded when the test says so), and writes each message it
// receives to the settings registry, where the test reads them back.

#include "BriskoSettings.h"
#include "KtEdCommandStack.h"
#include "KtRxModule.h"
#include "KtRxRegistry.h"

#include <dlfcn.h>

#include <string>

#ifndef TEST_MODULE_API_VERSION
#define TEST_MODULE_API_VERSION kKtRxApiVersion
#endif

namespace {

void* resources = nullptr;

void noteMessage(int message) {
    BriskoRegKey key;
    key.create("Software\\BriskoTests\\TestModule");
    std::string seen;
    key.getString("Messages", seen);
    key.setString("Messages", seen + std::to_string(message) + ";");
}

void testCommand() {}

// This module's own file with "Res" before the extension.
std::string resourceLibraryPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&noteMessage), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = path.size();
    return path.substr(0, dot) + "Res" + path.substr(dot);
}

void cleanup() {
    if (KtEdCommandStack* commands =
            KtEdCommandStack::cast(ktrxSysRegistry()->at("MORV_REGISTERED_COMMANDS")))
        commands->removeGroup("KTTESTMODULE");
    if (ktrxServiceIsRegistered("KtTestModule"))
        ktrxUnregisterService("KtTestModule");
}

} // namespace

extern "C" int ktrxEntryPoint(int message, void* appHandle) {
    noteMessage(message);
    switch (message) {
    case KtRx::kLoadMsg: {
        resources = LoadResourceDll(resourceLibraryPath().c_str());
        if (!resources)
            return KtRx::kRetError;
        if (auto* linker = KtRxDynamicLinker::cast(ktrxSysRegistry()->at("DynamicLinker"))) {
            linker->registerModule(appHandle);
            // The test asks for a module that may not be unloaded with this setting.
            BriskoRegKey key;
            std::uint32_t pinned = 0;
            if (key.open("Software\\BriskoTests\\TestModule") == Morv::eOk &&
                key.getDword("Pinned", pinned) == Morv::eOk && pinned)
                linker->setUnloadable(appHandle, false);
        }
        ktrxRegisterService("KtTestModule");
        if (KtEdCommandStack* commands =
                KtEdCommandStack::cast(ktrxSysRegistry()->at("MORV_REGISTERED_COMMANDS")))
            commands->addCommand("KTTESTMODULE", "TESTMODULECMD",
                                 ktrxLoadResourceString(resources, 6120).c_str(), KtEd::kModal,
                                 testCommand);
        return KtRx::kRetOK;
    }
    case KtRx::kUnloadMsg:
        cleanup();
        FreeResourceDll(resources);
        resources = nullptr;
        return KtRx::kRetOK;
    case KtRx::kQuitMsg:
        cleanup();
        return KtRx::kRetOK;
    default:
        return KtRx::kRetOK;
    }
}

extern "C" std::int32_t ktrxGetApiVersion() {
    return TEST_MODULE_API_VERSION;
}
