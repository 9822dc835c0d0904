#pragma once

// Steps that the programs (the batch runner and the desktop application) share when they
// start and stop: opening the drawings named on their command line, running the input given
// there, and quitting the host. What goes wrong is printed to standard error.

#include "KtEdInput.h"

#include <memory>
#include <string>

class KtApDocument;

// Opens path as the current document; its warnings are printed as "warning: ...", a failure
// as "error: cannot load PATH: REASON". Null when it could not be opened.
KtApDocument* briskoOpenStartDrawing(const std::string& path);
// The input of one --command TEXT: a complete command, so an Enter follows the text.
std::unique_ptr<KtEdScriptSource> briskoCommandTextSource(const std::string& text);
// Runs the source through the command line and prints each failure as "error: WHERE: WHAT".
KtEdRunReport briskoRunStartInput(KtEdInputSource& source, const std::string& where);
// The host quits: every module hears of it, then the drawings are closed.
void briskoQuitHost();
