#pragma once

#include "QmModuleObject.h"

#include <cstdint>
#include <string>

class KtApDocument;
class KtDbDatabase;
class IMorvPalettePropManager;

// The service and the command group under which the module shows itself to the host.
inline constexpr const char* kQmServiceName = "QmLayerApps";
inline constexpr const char* kQmCommandGroup = "QMLAYERAPPS";

// Makers of the long-lived objects of the palette subsystem. The palette code installs
// them (setObjectMakers) when it is built into the module; until then a missing maker
// means the object is not made. Each maker returns a new object or null.
struct QmModuleObjectMakers {
    void (*editorReactor)(QmModuleObject& slot) = nullptr;
    // Bound to the document that is current when registration runs (may be null).
    void (*documentReactor)(QmModuleObject& slot, KtApDocument* doc) = nullptr;
    // Stores an IMorvPalettePropManager (GetCuixManager hands it out as that type).
    void (*workspaceManager)(QmModuleObject& slot) = nullptr;
};

// The one owner of the module-wide state: the module's own file, its resource library,
// the application handle and the long-lived objects, and the steps of load, command
// registration and cleanup.
class QmLayerAppsModule {
public:
    static QmLayerAppsModule& instance();

    // The entry point's messages; each answers an application return code (KtRx::AppRetCode).
    int onLoad(void* appHandle);
    int onUnload();
    int onQuit();

    // Registers the service, the command table and the long-lived objects that are
    // missing; part of onLoad.
    void registerCommands();
    // Deletes the reactors, the workspace manager, the service, the palette set and the
    // command group, in that order; every step is skipped when its object is gone.
    void cleanup();

    // This module's own file (absolute), found from the code that runs; empty when the
    // loader cannot tell.
    std::string modulePath() const;
    // The resource library beside it: the module's file name with "Res" before the
    // extension, in the module's own folder.
    static std::string resourceLibraryPath(const std::string& modulePath);

    // Loads the resource library from path unless one is loaded; whether one is loaded.
    // onLoad takes the library beside the module; a program that carries the module's
    // code itself (the tests) names the built one.
    bool loadResources(const std::string& path);
    void* resourceHandle() const { return resources_; }
    void* appHandle() const { return appHandle_; }

    void setObjectMakers(const QmModuleObjectMakers& makers) { makers_ = makers; }
    QmModuleObject& editorReactor() { return editorReactor_; }
    QmModuleObject& documentReactor() { return documentReactor_; }
    QmModuleObject& workspaceManager() { return workspaceManager_; }
    // Made by the first palette command; gone at cleanup.
    QmModuleObject& paletteSet() { return paletteSet_; }

private:
    QmLayerAppsModule() = default;

    void* resources_ = nullptr;
    void* appHandle_ = nullptr;
    QmModuleObjectMakers makers_;
    QmModuleObject editorReactor_;
    QmModuleObject documentReactor_;
    QmModuleObject workspaceManager_;
    QmModuleObject paletteSet_;
};

// The database of the host's current document; null when no drawing is open.
KtDbDatabase* qmCurrentDatabase();

// The string with that id from the module's resource library; empty when it has none or
// the library is not loaded.
std::string LoadModuleString(int id);
// The string with that id used as a format for one text value ("%s").
std::string LoadModuleStringFormatted(int id, const std::string& value);
// The SVG text of the resource library's image of that name ("IDB_LSTATE_EXPAND"); empty
// when it has none or the library is not loaded.
std::string LoadModuleImage(const char* name);
// "<product root>\Profiles\<current profile>\UserInterfaceSettings" in the per-user
// registry, created when missing; empty when the profiles key cannot be read or the key
// cannot be created.
std::string GetUserInterfaceSettingsKey();

// The module's outer surface, found by the host by name.
#define QM_EXPORT extern "C" __attribute__((visibility("default")))
QM_EXPORT int ktrxEntryPoint(int message, void* appHandle);
QM_EXPORT std::int32_t ktrxGetApiVersion();
QM_EXPORT IMorvPalettePropManager* GetCuixManager();
QM_EXPORT void MorvUpdateLayerMgrUIStyle();
QM_EXPORT void LayerDialog();
QM_EXPORT void LayerStateSaveCmd();
QM_EXPORT void LayIso();
QM_EXPORT int LayUniso();
QM_EXPORT int LayUnisoNew();
