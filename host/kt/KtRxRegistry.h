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
    // Stores obj under key and returns the object it replaces (now the caller's), or null.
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

// The host's loader as a module sees it. A module hands it its application handle while it
// loads; the host records that the module is loading and lets it be unloaded on request.
// Loading and unloading by path go through ktrxLoadModule/ktrxUnloadModule (KtRxModule.h).
class KtRxDynamicLinker : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtRxDynamicLinker)
public:
    // Notes the module whose entry point is running for this handle; false for a null handle.
    bool registerModule(void* appHandle);
    // The module may be unloaded at the user's request (the default is true).
    bool setUnloadable(void* appHandle, bool unloadable);
    // The module copes with several open documents.
    bool setDocumentAware(void* appHandle);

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
