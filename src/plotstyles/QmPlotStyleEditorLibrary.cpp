/*
 * Runs the external plot style editor by loading its shared library from an absolute path, calling
 * one entry point and unloading it again. The constructor fixes the path once; edit reports either
 * that the library could not be used or what the entry returned.
 */
#include "plotstyles/QmPlotStyleEditorLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

using EditTableFn = bool (*)(const char*, QWidget*);

struct LibraryHandle {
    void* handle;
    // Closing in the destructor unloads the library on every return from edit, including after the
    // editor has run.
    ~LibraryHandle() {
        if (handle)
            dlclose(handle);
    }
};

} // namespace

QmPlotStyleEditorLibrary::QmPlotStyleEditorLibrary(std::string folder) {
    if (folder.empty())
        folder = moduleFolder();
    if (!folder.empty())
        path_ = (std::filesystem::path(folder) / kFileName).string();
}

std::string QmPlotStyleEditorLibrary::moduleFolder() {
    Dl_info info{};
    // dladdr on one of this module's own functions names the file that holds this code, whatever
    // the process's working folder.
    if (!dladdr(reinterpret_cast<const void*>(&QmPlotStyleEditorLibrary::moduleFolder), &info) ||
        !info.dli_fname)
        return {};
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::canonical(std::filesystem::path(info.dli_fname), error);
    if (error)
        return {};
    return file.parent_path().string();
}

QmPlotStyleEditorLibrary::Result QmPlotStyleEditorLibrary::edit(const std::string& tablePath,
                                                                QWidget* parent) const {
    // Only an absolute path: dlopen would search the library path for anything else.
    if (path_.empty() || !std::filesystem::path(path_).is_absolute())
        return kUnavailable;
    const LibraryHandle library{dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!library.handle)
        return kUnavailable;
    auto editTable = reinterpret_cast<EditTableFn>(dlsym(library.handle, kEntryName));
    if (!editTable)
        return kUnavailable;
    return editTable(tablePath.c_str(), parent) ? kSaved : kUnchanged;
}
