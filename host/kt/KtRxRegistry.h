#pragma once

#include "KtRxObject.h"
#include "MorvErrorStatus.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A dictionary of run-time objects by name. It owns what it holds: remove() hands an object
// back to the caller, who then deletes it; whatever is still held goes with the dictionary.
// Keys compare exactly (the names here are program identifiers, not user text).
class KtRxDictionary : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtRxDictionary)
public:
    KtRxDictionary();
    ~KtRxDictionary() override;
    KtRxDictionary(const KtRxDictionary&) = delete;
    KtRxDictionary& operator=(const KtRxDictionary&) = delete;

    // The object stored under key, or null.
    KtRxObject* at(const char* key) const;
    bool has(const char* key) const;
    // Stores obj under key and returns the object it replaces (now the caller's), or null
    // (also when obj is the object stored there already).
    KtRxObject* atPut(const char* key, KtRxObject* obj);
    // Takes the entry out; the object becomes the caller's. Null when there is no such key.
    KtRxObject* remove(const char* key);
    std::size_t numEntries() const;
    std::vector<std::string> keys() const;

private:
    std::map<std::string, std::unique_ptr<KtRxObject>> entries_;
};

// A named service that a module registers so that others can see it is present.
class KtRxService : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtRxService)
public:
    explicit KtRxService(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The host's loader as a module sees it. A module hands it the application handle that its
// entry point received; the calls answer false for a handle that is no loaded module.
// Loading and unloading by path go through ktrxLoadModule/ktrxUnloadModule (KtRxModule.h).
class KtRxDynamicLinker : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtRxDynamicLinker)
public:
    // The module announces itself while it loads.
    bool registerModule(void* appHandle);
    // Whether the user may unload the module (the default); a module that cannot be
    // unloaded still hears of the host quitting.
    bool setUnloadable(void* appHandle, bool unloadable);
    // The module copes with several open documents.
    bool setDocumentAware(void* appHandle);

    bool isRegistered(void* appHandle) const;
    bool isUnloadable(void* appHandle) const;
    bool isDocumentAware(void* appHandle) const;

    Morv::ErrorStatus loadModule(const std::string& path, std::string* message = nullptr);
    Morv::ErrorStatus unloadModule(const std::string& path, std::string* message = nullptr);
};

// The host's system registry: "DynamicLinker" (KtRxDynamicLinker), "ServiceDictionary"
// (KtRxDictionary of KtRxService) and "MORV_REGISTERED_COMMANDS" (KtEdCommandStack).
KtRxDictionary* ktrxSysRegistry();

// Services, kept in the registry's "ServiceDictionary". Registering gives the new service,
// or null when the name is already registered.
KtRxService* ktrxRegisterService(const char* serviceName);
bool ktrxServiceIsRegistered(const char* serviceName);
// Removes the service and deletes it; eKeyNotFound when it is not registered.
Morv::ErrorStatus ktrxUnregisterService(const char* serviceName);
