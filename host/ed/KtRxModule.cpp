/*
 * Loads modules with dlopen, keeps them in one static list in load order, and drives each through
 * its ktrxEntryPoint with load, unload and quit messages. The dlopen handle also serves as the
 * module's application handle, so KtRxDynamicLinker finds a module's flags by that handle. The
 * per-profile start list is kept in the settings store as Count plus Module0..ModuleN-1. Resource
 * libraries are opened separately and are tracked only through a single current handle.
 */
#include "KtRxModule.h"

#include "BriskoSettings.h"
#include "KtRxRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

struct LoadedModule {
    std::string path; // absolute, as it was loaded
    void* handle;     // also the module's application handle
    KtRxEntryPointFunction entry;
    bool registered = false;
    // Modules can be unloaded unless they opt out through setUnloadable.
    bool unloadable = true;
    bool documentAware = false;
};

std::vector<LoadedModule>& modules() {
    static std::vector<LoadedModule> loaded;
    return loaded;
}

// The handle is cleared when FreeResourceDll closes that same library.
void* currentResource = nullptr;

// A relative path is taken from the working folder, never looked up along the library
// search path: the user names a file, not a library that happens to share its name.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        p = std::filesystem::absolute(path, ec);
    return p.string();
}

// Writes text to message, if one was given, and returns es.
Morv::ErrorStatus fail(std::string* message, std::string text, Morv::ErrorStatus es) {
    if (message)
        *message = std::move(text);
    return es;
}

std::string lastDlError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

// The absolute path is tried first. A bare file name with no '/' then matches the first loaded
// module with that file name.
std::vector<LoadedModule>::iterator findModule(const std::string& pathOrName) {
    std::string abs = absolutePath(pathOrName);
    auto& all = modules();
    auto it =
        std::find_if(all.begin(), all.end(), [&](const LoadedModule& m) { return m.path == abs; });
    if (it == all.end() && pathOrName.find('/') == std::string::npos)
        it = std::find_if(all.begin(), all.end(), [&](const LoadedModule& m) {
            return std::filesystem::path(m.path).filename() == pathOrName;
        });
    return it;
}

LoadedModule* moduleOf(void* appHandle) {
    if (!appHandle)
        return nullptr;
    for (LoadedModule& m : modules())
        if (m.handle == appHandle)
            return &m;
    return nullptr;
}

std::string startModulesKey() {
    BriskoHostServices* host = briskoHostServices();
    return host->userRegistryProductRootKey() + "\\Profiles\\" + host->currentProfileName() +
           "\\StartModules";
}

} // namespace

Morv::ErrorStatus ktrxLoadModule(const std::string& path, std::string* message) {
    if (path.empty())
        return fail(message, "No module was named.", Morv::eFileError);
    std::string abs = absolutePath(path);
    if (findModule(abs) != modules().end())
        return fail(message, abs + " is loaded already.", Morv::eDuplicateKey);
    // RTLD_LOCAL keeps a module's symbols out of the global namespace, so ktrxModuleSymbol looks
    // them up per handle.
    void* handle = dlopen(abs.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(message, "Cannot load " + abs + ": " + lastDlError(), Morv::eFileError);
    auto entry = reinterpret_cast<KtRxEntryPointFunction>(dlsym(handle, "ktrxEntryPoint"));
    auto version = reinterpret_cast<KtRxApiVersionFunction>(dlsym(handle, "ktrxGetApiVersion"));
    if (!entry || !version) {
        dlclose(handle);
        return fail(message,
                    abs + " is not a module: it lacks ktrxEntryPoint or ktrxGetApiVersion.",
                    Morv::eFileError);
    }
    // Refusing any other version keeps a module built against another interface from ever getting
    // its load message.
    std::int32_t built = version();
    if (built != kKtRxApiVersion) {
        dlclose(handle);
        return fail(message,
                    abs + " was built for interface version " + std::to_string(built) +
                        "; this host provides version " + std::to_string(kKtRxApiVersion) + ".",
                    Morv::eInvalidInput);
    }
    // Listed before it starts, so that what it calls while loading already sees it.
    modules().push_back({abs, handle, entry});
    int answer = entry(KtRx::kLoadMsg, handle);
    if (answer != KtRx::kRetOK) {
        // The module is found again by handle rather than by iterator, because its entry point may
        // itself have loaded modules and changed the list.
        std::erase_if(modules(), [&](const LoadedModule& m) { return m.handle == handle; });
        dlclose(handle);
        return fail(message, abs + " did not start (it answered " + std::to_string(answer) + ").",
                    Morv::eRefused);
    }
    if (message)
        message->clear();
    return Morv::eOk;
}

Morv::ErrorStatus ktrxUnloadModule(const std::string& path, std::string* message) {
    auto it = findModule(path);
    if (it == modules().end())
        return fail(message, path + " is not loaded.", Morv::eKeyNotFound);
    if (!it->unloadable)
        return fail(message, it->path + " cannot be unloaded.", Morv::eRefused);
    // The entry is copied and erased before the unload message, so during kUnloadMsg the linker's
    // calls no longer find this module.
    LoadedModule m = *it;
    modules().erase(it);
    m.entry(KtRx::kUnloadMsg, m.handle);
    dlclose(m.handle);
    if (message)
        message->clear();
    return Morv::eOk;
}

void ktrxQuitModules() {
    // Later modules may build on earlier ones, so they hear of the end first.
    std::vector<LoadedModule> all;
    all.swap(modules());
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        it->entry(KtRx::kQuitMsg, it->handle);
    // Libraries are closed only after every module has had its quit message, so a later module's
    // quit still runs while earlier ones are loaded.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        dlclose(it->handle);
}

// The first module in load order that defines the name wins.
void* ktrxModuleSymbol(const char* name) {
    for (const LoadedModule& m : modules())
        if (void* symbol = dlsym(m.handle, name))
            return symbol;
    return nullptr;
}

std::vector<std::string> ktrxLoadedModules() {
    std::vector<std::string> paths;
    for (const LoadedModule& m : modules())
        paths.push_back(m.path);
    return paths;
}

std::vector<std::string> ktrxStartModules() {
    std::vector<std::string> paths;
    BriskoRegKey key;
    std::uint32_t count = 0;
    if (key.open(startModulesKey()) != Morv::eOk || key.getDword("Count", count) != Morv::eOk)
        return paths;
    // Empty or unreadable entries are skipped, so a gap in the numbering does not end the list.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string p;
        if (key.getString("Module" + std::to_string(i), p) == Morv::eOk && !p.empty())
            paths.push_back(p);
    }
    return paths;
}

bool ktrxHasStartModules() {
    return BriskoRegKey::exists(startModulesKey());
}

Morv::ErrorStatus ktrxSetStartModules(const std::vector<std::string>& paths) {
    std::string keyPath = startModulesKey();
    // The whole key is deleted first, so entries from a longer earlier list do not remain.
    BriskoRegKey::deleteKey(keyPath);
    BriskoRegKey key;
    Morv::ErrorStatus es = key.create(keyPath);
    if (es != Morv::eOk)
        return es;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if ((es = key.setString("Module" + std::to_string(i), paths[i])) != Morv::eOk)
            return es;
    // Count is written last; if an earlier write fails, the function returns before Count is
    // written.
    return key.setDword("Count", static_cast<std::uint32_t>(paths.size()));
}

// Returns how many modules loaded. Each failure's message is collected, if a vector was given, and
// loading continues.
int ktrxLoadStartModules(std::vector<std::string>* messages) {
    int loaded = 0;
    for (const std::string& p : ktrxStartModules()) {
        std::string message;
        if (ktrxLoadModule(p, &message) == Morv::eOk)
            ++loaded;
        else if (messages)
            messages->push_back(message);
    }
    return loaded;
}

KTRX_DEFINE_MEMBERS(KtRxDynamicLinker, KtRxObject)

bool KtRxDynamicLinker::registerModule(void* appHandle) {
    LoadedModule* m = moduleOf(appHandle);
    // The assignment makes this true exactly when the handle belongs to a loaded module.
    return m && (m->registered = true);
}

bool KtRxDynamicLinker::setUnloadable(void* appHandle, bool unloadable) {
    LoadedModule* m = moduleOf(appHandle);
    if (m)
        m->unloadable = unloadable;
    return m != nullptr;
}

bool KtRxDynamicLinker::setDocumentAware(void* appHandle) {
    LoadedModule* m = moduleOf(appHandle);
    return m && (m->documentAware = true);
}

bool KtRxDynamicLinker::isRegistered(void* appHandle) const {
    const LoadedModule* m = moduleOf(appHandle);
    return m && m->registered;
}

bool KtRxDynamicLinker::isUnloadable(void* appHandle) const {
    const LoadedModule* m = moduleOf(appHandle);
    return m && m->unloadable;
}

bool KtRxDynamicLinker::isDocumentAware(void* appHandle) const {
    const LoadedModule* m = moduleOf(appHandle);
    return m && m->documentAware;
}

Morv::ErrorStatus KtRxDynamicLinker::loadModule(const std::string& path, std::string* message) {
    return ktrxLoadModule(path, message);
}

Morv::ErrorStatus KtRxDynamicLinker::unloadModule(const std::string& path, std::string* message) {
    return ktrxUnloadModule(path, message);
}

void* LoadResourceDll(const char* absolutePath) {
    // Only absolute paths are opened, so a resource is never looked up along the library search
    // path.
    if (!absolutePath || absolutePath[0] != '/')
        return nullptr;
    return dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
}

bool FreeResourceDll(void* handle) {
    if (!handle)
        return false;
    if (currentResource == handle)
        currentResource = nullptr;
    return dlclose(handle) == 0;
}

std::string ktrxLoadResourceString(void* handle, int id) {
    if (!handle)
        return {};
    using StringFunction = const char* (*)(int);
    // A library without ktrxResourceString, or one that returns null for the id, yields an empty
    // string.
    auto fn = reinterpret_cast<StringFunction>(dlsym(handle, "ktrxResourceString"));
    const char* s = fn ? fn(id) : nullptr;
    return s ? s : std::string();
}

void* ktrxCurrentResourceHandle() {
    return currentResource;
}

void ktrxSetCurrentResourceHandle(void* handle) {
    currentResource = handle;
}
