/*
 * Keeps a dictionary that maps names to objects and owns them, and builds from it one process-wide
 * system registry. That registry holds a dynamic linker, a service dictionary and a command stack
 * that already has the module commands in it. Services are registered, checked and unregistered by
 * name through the service dictionary found in that registry. When the dictionary replaces or
 * removes an object it hands that object back, and the caller then owns it and must delete it.
 */
#include "KtRxRegistry.h"

#include "KtEdCommandStack.h"
#include "KtRxModule.h"
#include "KtRxModuleCommands.h"

KTRX_DEFINE_MEMBERS(KtRxDictionary, KtRxObject)
KTRX_DEFINE_MEMBERS(KtRxService, KtRxObject)

// ---- KtRxDictionary --------------------------------------------------------------------

KtRxDictionary::KtRxDictionary() = default;
KtRxDictionary::~KtRxDictionary() = default;

// A null key gives null here and never reaches the map lookup.
KtRxObject* KtRxDictionary::at(const char* key) const {
    if (!key)
        return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}

bool KtRxDictionary::has(const char* key) const {
    return at(key) != nullptr;
}

KtRxObject* KtRxDictionary::atPut(const char* key, KtRxObject* obj) {
    if (!key || !obj)
        return nullptr;
    // operator[] makes an empty slot for a key not yet stored, so storing under a new key hands
    // back null as the previous object.
    std::unique_ptr<KtRxObject>& slot = entries_[key];
    if (slot.get() == obj)
        return nullptr; // stored already: nothing is handed back to be deleted
    // The replaced object is released, not destroyed: the caller gets it back and must delete it.
    KtRxObject* previous = slot.release();
    slot.reset(obj);
    return previous;
}

KtRxObject* KtRxDictionary::remove(const char* key) {
    if (!key)
        return nullptr;
    auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    KtRxObject* obj = it->second.release();
    entries_.erase(it);
    return obj;
}

std::size_t KtRxDictionary::numEntries() const {
    return entries_.size();
}

std::vector<std::string> KtRxDictionary::keys() const {
    std::vector<std::string> k;
    for (const auto& [name, obj] : entries_)
        k.push_back(name);
    return k;
}

// ---- The system registry and services ----------------------------------------------------

KtRxDictionary* ktrxSysRegistry() {
    // A function-local static is built once, on the first call, and the language makes that start
    // safe across threads; the registry is never deleted.
    static KtRxDictionary* registry = [] {
        auto* r = new KtRxDictionary;
        r->atPut("DynamicLinker", new KtRxDynamicLinker);
        r->atPut("ServiceDictionary", new KtRxDictionary);
        auto* commands = new KtEdCommandStack;
        // The loader's own commands come with the command stack.
        ktrxRegisterModuleCommands(commands);
        r->atPut("MORV_REGISTERED_COMMANDS", commands);
        return r;
    }();
    return registry;
}

namespace {
KtRxDictionary* serviceDictionary() {
    return KtRxDictionary::cast(ktrxSysRegistry()->at("ServiceDictionary"));
}
} // namespace

KtRxService* ktrxRegisterService(const char* serviceName) {
    KtRxDictionary* services = serviceDictionary();
    // Null or empty names, and names already taken, give nullptr and leave the existing service in
    // place.
    if (!services || !serviceName || !*serviceName || services->has(serviceName))
        return nullptr;
    auto* service = new KtRxService(serviceName);
    // atPut hands back null here, because the name was just checked to be absent.
    services->atPut(serviceName, service);
    return service;
}

bool ktrxServiceIsRegistered(const char* serviceName) {
    KtRxDictionary* services = serviceDictionary();
    return services && services->has(serviceName);
}

Morv::ErrorStatus ktrxUnregisterService(const char* serviceName) {
    KtRxDictionary* services = serviceDictionary();
    KtRxObject* removed = services ? services->remove(serviceName) : nullptr;
    if (!removed)
        return Morv::eKeyNotFound;
    // remove gave up ownership, so the service is deleted here.
    delete removed;
    return Morv::eOk;
}
