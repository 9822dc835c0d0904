#pragma once

// The host's service interfaces reached through getNoriInterfaces().

#include "ktds.h"

// Files chosen by the user.
class NoriIOManagerInterface {
public:
    // Shows the file dialog of the user-interface service (BriskoUiService.h): title, the
    // file name to start with (may be null), the extension without its dot added to a name
    // typed without one (may be null), flags (kBriskoFileSave / kBriskoFileOpen; other
    // bits are ignored) and the filter text ("Description|*.ext;*.ext2|..."; null: every
    // file). initialFolder (may be null) is where the dialog starts when the name has no
    // folder; filterIndex (may be null) gives the filter shown first, counted from 0, and
    // receives the one in use.
    // kRtNorm with *result a new kRtStr item holding the chosen path (the caller frees it
    // with ktutRelRb); kRtCan when cancelled and kRtError without a result, both with
    // *result null.
    int fileDialog(const char* title, const char* defaultName, const char* defaultExtension,
                   int flags, const char* filter, resbuf** result,
                   const char* initialFolder = nullptr, int* filterIndex = nullptr);
};

class NoriInterfaces {
public:
    NoriIOManagerInterface* getIOManagerInterface();
};

NoriInterfaces* getNoriInterfaces();
