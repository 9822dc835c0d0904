#pragma once

// The plot style editor is a library of its own that is loaded only while it edits a table.
// It is loaded by its full path in the module's own folder, never by a bare name, so the
// library search path cannot choose the code that runs.

#include <string>

class QWidget;

class QmPlotStyleEditorLibrary {
public:
    static constexpr const char* kFileName = "libQmPlotStyleEditor.so";
    static constexpr const char* kEntryName = "editPStyleTable";

    enum Result { kUnavailable, kUnchanged, kSaved };

    // The library in folder; an empty folder means the folder of the module's own file.
    explicit QmPlotStyleEditorLibrary(std::string folder = {});

    // The folder that holds the module's code; empty when it cannot be told.
    static std::string moduleFolder();
    const std::string& path() const { return path_; }

    // Loads the library, lets the user edit the table at tablePath and unloads it again.
    // kUnavailable when the library is missing or has no editor entry.
    Result edit(const std::string& tablePath, QWidget* parent) const;

private:
    std::string path_;
};
