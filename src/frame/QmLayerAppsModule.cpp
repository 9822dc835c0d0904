/*
 * Loads the layer apps module into the host and takes it out again. On the load message it finds
 * its own shared object, loads the resource library that sits beside it, and registers the module
 * with the dynamic linker. It then registers the service, the commands, the menu and the reactors.
 * Unload and quit both run cleanup, and unload also frees the resource library. The string and
 * image loaders read from that library through the singleton's handle, and the exported entry
 * point hands each host message to the singleton.
 */
#include "QmLayerAppsModule.h"

#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "KtEdCommandStack.h"
#include "KtRxModule.h"
#include "KtRxRegistry.h"
#include "QmLayerCommands.h"
#include "QmLayerMenu.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

// Looked up on each call rather than kept; registerCommands and cleanup check the result for null.
KtEdCommandStack* commandStack() {
    return KtEdCommandStack::cast(ktrxSysRegistry()->at("MORV_REGISTERED_COMMANDS"));
}

KtRxDynamicLinker* dynamicLinker() {
    return KtRxDynamicLinker::cast(ktrxSysRegistry()->at("DynamicLinker"));
}

// The guard lets both onLoad and registerCommands call this, and the service is registered only
// once.
void registerService() {
    if (!ktrxServiceIsRegistered(kQmServiceName))
        ktrxRegisterService(kQmServiceName);
}

} // namespace

QmLayerAppsModule& QmLayerAppsModule::instance() {
    static QmLayerAppsModule module;
    return module;
}

std::string QmLayerAppsModule::modulePath() const {
    // The address of code of this file names the shared object that holds it.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&registerService), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    // A relative or empty name yields an empty path, so resourceLibraryPath also returns empty and
    // onLoad fails.
    if (path.empty() || path.front() != '/')
        return {};
    return path;
}

// Inserts "Res" before the last extension of the file name, for example "/opt/app/qmlayer.so"
// becomes "/opt/app/qmlayerRes.so". A dot found before the last slash belongs to a directory, so
// "/opt/app.d/qmlayer" becomes "/opt/app.d/qmlayerRes".
std::string QmLayerAppsModule::resourceLibraryPath(const std::string& modulePath) {
    std::size_t slash = modulePath.rfind('/');
    if (modulePath.empty() || slash == std::string::npos)
        return {};
    std::size_t dot = modulePath.rfind('.');
    if (dot == std::string::npos || dot < slash)
        dot = modulePath.size();
    return modulePath.substr(0, dot) + "Res" + modulePath.substr(dot);
}

// A handle already held is kept and not loaded again; an empty path leaves it null and answers
// false.
bool QmLayerAppsModule::loadResources(const std::string& path) {
    if (!resources_ && !path.empty())
        resources_ = LoadResourceDll(path.c_str());
    return resources_ != nullptr;
}

int QmLayerAppsModule::onLoad(void* appHandle) {
    // Resources come first: on failure nothing has been registered yet, and registerCommands needs
    // them for the commands' local names.
    if (!loadResources(resourceLibraryPath(modulePath())))
        return KtRx::kRetError;
    appHandle_ = appHandle;
    if (KtRxDynamicLinker* linker = dynamicLinker())
        linker->registerModule(appHandle);
    registerService();
    // Calls registerService again, which the guard makes harmless.
    registerCommands();
    // The module keeps per-document state in its reactors and copes with many drawings.
    if (KtRxDynamicLinker* linker = dynamicLinker())
        linker->setDocumentAware(appHandle);
    return KtRx::kRetOK;
}

int QmLayerAppsModule::onUnload() {
    // Runs before the library is freed, while the resource handle is still valid.
    cleanup();
    if (resources_) {
        // A command run while no handle was current left ours current; it must not outlive
        // the library.
        if (ktrxCurrentResourceHandle() == resources_)
            ktrxSetCurrentResourceHandle(nullptr);
        FreeResourceDll(resources_);
        resources_ = nullptr;
    }
    return KtRx::kRetOK;
}

int QmLayerAppsModule::onQuit() {
    cleanup();
    return KtRx::kRetOK;
}

void QmLayerAppsModule::registerCommands() {
    registerService();
    int count = 0;
    const QmCommandInfo* table = qmCommandTable(&count);
    // When no command stack is found, that entry is skipped, but the menu and the reactors below
    // are still set up.
    for (int i = 0; i < count; ++i) {
        KtEdCommandStack* commands = commandStack();
        if (!commands)
            continue;
        std::string localName = LoadModuleString(table[i].localNameId);
        commands->addCommand(kQmCommandGroup, table[i].globalName, localName.c_str(),
                             table[i].flags, table[i].handler, nullptr, -1, nullptr, nullptr);
    }
    qmAddLayerMenu();
    // Each reactor is made only once and only when its maker was set.
    if (editorReactor_.isNull() && makers_.editorReactor)
        makers_.editorReactor(editorReactor_);
    if (documentReactor_.isNull() && makers_.documentReactor)
        makers_.documentReactor(documentReactor_, ktDocManagerPtr()->curDocument());
    if (workspaceManager_.isNull() && makers_.workspaceManager)
        makers_.workspaceManager(workspaceManager_);
}

void QmLayerAppsModule::cleanup() {
    editorReactor_.destroy();
    documentReactor_.destroy();
    workspaceManager_.destroy();
    // The removed service object is deleted here, after the reactors and before the palette set.
    if (ktrxServiceIsRegistered(kQmServiceName)) {
        if (auto* services = KtRxDictionary::cast(ktrxSysRegistry()->at("ServiceDictionary")))
            delete services->remove(kQmServiceName);
    }
    paletteSet_.destroy();
    qmRemoveLayerMenu();
    if (KtEdCommandStack* commands = commandStack())
        commands->removeGroup(kQmCommandGroup);
}

KtDbDatabase* qmCurrentDatabase() {
    KtApDocManager* docs = ktDocManagerPtr();
    KtApDocument* doc = docs ? docs->curDocument() : nullptr;
    return doc ? doc->database() : nullptr;
}

std::string LoadModuleString(int id) {
    void* resources = QmLayerAppsModule::instance().resourceHandle();
    return resources ? ktrxLoadResourceString(resources, id) : std::string();
}

std::string LoadModuleStringFormatted(int id, const std::string& value) {
    const std::string format = LoadModuleString(id);
    // Measures first, then writes. For the format "Layer %s" and the value "0", n is 7, the buffer
    // holds 8 with the terminator, and it is cut back to 7. An empty format or an error returns
    // the format unchanged.
    const int n = std::snprintf(nullptr, 0, format.c_str(), value.c_str());
    if (n <= 0)
        return format;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value.c_str());
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string LoadModuleImage(const char* name) {
    void* resources = QmLayerAppsModule::instance().resourceHandle();
    if (!resources || !name)
        return {};
    using ByName = const char* (*)(const char*, int*);
    // The image lookup is a function exported by the resource library; when it is absent, or it
    // returns no data, the result is empty.
    auto byName = reinterpret_cast<ByName>(dlsym(resources, "qmResourceImageByName"));
    int size = 0;
    const char* svg = byName ? byName(name, &size) : nullptr;
    return svg && size > 0 ? std::string(svg, static_cast<std::size_t>(size)) : std::string();
}

std::string GetUserInterfaceSettingsKey() {
    const std::string profiles = briskoHostServices()->userRegistryProductRootKey() + "\\Profiles";
    BriskoRegKey key;
    if (key.open(profiles, BriskoRegKey::kRead) != Morv::eOk)
        return {};
    std::string profile;
    // Without a profile name the path would name no profile's key at all.
    if (key.getString("", profile) != Morv::eOk || profile.empty())
        return {};
    const std::string path = profiles + "\\" + profile + "\\UserInterfaceSettings";
    BriskoRegKey settings;
    // Creating opens an existing key or makes a new one, so the path returned always names a key
    // that exists.
    if (settings.create(path) != Morv::eOk)
        return {};
    return path;
}

// ---- Exports ----------------------------------------------------------------------------

int ktrxEntryPoint(int message, void* appHandle) {
    QmLayerAppsModule& module = QmLayerAppsModule::instance();
    switch (message) {
    case KtRx::kLoadMsg:
        return module.onLoad(appHandle);
    case KtRx::kUnloadMsg:
        return module.onUnload();
    case KtRx::kQuitMsg:
        return module.onQuit();
    // Messages the module does not handle are answered with success.
    default:
        return KtRx::kRetOK;
    }
}

std::int32_t ktrxGetApiVersion() {
    return 132251688;
}

IMorvPalettePropManager* GetCuixManager() {
    return QmLayerAppsModule::instance().workspaceManager().get<IMorvPalettePropManager>();
}
