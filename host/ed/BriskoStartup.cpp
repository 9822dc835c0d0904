/*
 * Opens start-up drawings, runs start-up input and quits the host, printing warnings and errors to
 * standard error. Opening goes through the document manager, whose file report supplies the
 * warnings and the failure reason; running goes through ktedRunInput, whose errors are each
 * printed with the given location.
 */
#include "BriskoStartup.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtRxModule.h"

#include <cstdio>

KtApDocument* briskoOpenStartDrawing(const std::string& path) {
    KtApDocument* doc = nullptr;
    KtDbFileReport report;
    Morv::ErrorStatus es = ktDocManagerPtr()->openDocument(doc, path, &report);
    // Warnings are printed before the status is checked, so a failed open still shows them.
    for (const std::string& w : report.warnings)
        std::fprintf(stderr, "warning: %s\n", w.c_str());
    if (es != Morv::eOk) {
        std::fprintf(stderr, "error: cannot load %s: %s\n", path.c_str(), report.error.c_str());
        return nullptr;
    }
    return doc;
}

std::unique_ptr<KtEdScriptSource> briskoCommandTextSource(const std::string& text) {
    // The end of a --command is an Enter, which ends the command's last prompt.
    return std::make_unique<KtEdScriptSource>(text + "\n\n");
}

KtEdRunReport briskoRunStartInput(KtEdInputSource& source, const std::string& where) {
    KtEdRunReport run = ktedRunInput(source);
    for (const std::string& e : run.errors)
        std::fprintf(stderr, "error: %s: %s\n", where.c_str(), e.c_str());
    std::fflush(stdout);
    return run;
}

void briskoQuitHost() {
    // Modules are told first, so they still find every drawing open when they hear of the quit.
    ktrxQuitModules();
    ktDocManagerPtr()->closeAll();
}
