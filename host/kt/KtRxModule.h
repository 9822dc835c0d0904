#pragma once

#include "MorvErrorStatus.h"

#include <cstdint>
#include <string>
#include <vector>

// Modules: shared libraries that the host loads at run time. A module exports
//   extern "C" int ktrxEntryPoint(int message, void* appHandle);
//   extern "C" std::int32_t ktrxGetApiVersion();
// The host refuses a module whose version differs from its own, sends message kLoadMsg and
// keeps the module only when the entry point answers kRetOK.
namespace KtRx {
enum AppMsgCode : int {
    kLoadMsg = 1,   // the module is loaded
    kUnloadMsg = 2, // the module is about to be unloaded
    kQuitMsg = 8,   // the host is quitting
};
enum AppRetCode : int {
    kRetOK = 0,
    kRetError = 3,
};
} // namespace KtRx

// The interface version of this host.
constexpr std::int32_t kKtRxApiVersion = 132251688;

extern "C" {
typedef int (*KtRxEntryPointFunction)(int message, void* appHandle);
typedef std::int32_t (*KtRxApiVersionFunction)();
}

// Loads the module at path. message, when given, receives what the user is told (the
// reason of a refusal). eOk when the module was kept; eDuplicateKey when it is loaded
// already; eFileError when it cannot be opened or lacks an entry point; eInvalidInput for
// another interface version; eRefused when its entry point did not answer kRetOK.
Morv::ErrorStatus ktrxLoadModule(const std::string& path, std::string* message = nullptr);
// Sends kUnloadMsg and unloads; eKeyNotFound when no module of that path (or file name)
// is loaded, eRefused when the module asked not to be unloaded.
Morv::ErrorStatus ktrxUnloadModule(const std::string& path, std::string* message = nullptr);
// Sends kQuitMsg to every module and then lets them go, without kUnloadMsg.
void ktrxQuitModules();
// The paths of the loaded modules, in loading order.
std::vector<std::string> ktrxLoadedModules();
// A function or object a loaded module exports, looked up in the modules the host loaded
// (in loading order), never along a library search path; null when none exports it.
void* ktrxModuleSymbol(const char* name);

// The modules loaded at start: a user setting. ktrxLoadStartModules loads each and gives
// the number loaded; messages receives what each refusal said.
std::vector<std::string> ktrxStartModules();
// Whether the user has a start list at all (it may be empty): a program that brings
// modules of its own loads them by default only while there is none.
bool ktrxHasStartModules();
Morv::ErrorStatus ktrxSetStartModules(const std::vector<std::string>& paths);
int ktrxLoadStartModules(std::vector<std::string>* messages = nullptr);

// Resource libraries: shared libraries that hold a module's texts. A resource library
// exports
//   extern "C" const char* ktrxResourceString(int id);   // UTF-8, null when missing
// LoadResourceDll takes an absolute path and gives the library's handle, or null (also for
// a relative path). FreeResourceDll lets it go.
void* LoadResourceDll(const char* absolutePath);
bool FreeResourceDll(void* handle);
// The string with that id from a resource library; empty when missing.
std::string ktrxLoadResourceString(void* handle, int id);

// The current resource handle: commands that show windows save it, set their own and put
// the saved one back.
void* ktrxCurrentResourceHandle();
void ktrxSetCurrentResourceHandle(void* handle);
