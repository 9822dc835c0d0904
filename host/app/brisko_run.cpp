// brisko-run: opens a drawing, loads modules, runs commands from a script and from the
// command line, and saves, printing what happened. The way tests and batch users drive
// the host.

#include "BriskoStartup.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtEdInput.h"
#include "KtRxModule.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Declared here, not through an include. main calls it once, after the drawing has opened and
// before any module is loaded.
void ktedRegisterHostCommands();

namespace {

// Printed to stdout for --help or -h, with exit status 0. Usage errors print the short usage to
// stderr and exit with 2.
const char* const kHelp =
    R"(usage: brisko-run DRAWING [--load MODULE]... [--script FILE] [--command "TEXT"]... [-o OUT]

Opens DRAWING (a DXF file) as the current document, loads each MODULE, runs the script
FILE and each --command TEXT in the order given, and saves the current document to OUT.

Input is read as a CAD script: each line, and each space-separated word of a line, is a
command name, a keyword, a value or a point "x,y"; an empty line is Enter; ";" starts a
comment; "double quotes" keep spaces in one answer. Each --command TEXT is a complete
command: an Enter follows it. Typing a system variable's name reads or sets it. QUIT
ends the input early; the drawing is still saved.

Exit status: 0 when everything worked; 1 when the drawing, a module, the script or the
save failed; 2 for wrong arguments; 3 when a command failed or was unknown, or the input
ended inside a command (the drawing is then not saved).

Examples:
  brisko-run plan.dxf -o out.dxf
      load and save again (checks that a drawing survives a round trip)
  brisko-run plan.dxf --command "-LAYER Freeze Walls" -o out.dxf
      freeze the layer Walls
  brisko-run plan.dxf --command "-LAYER Set Doors" --command "LWUNITS 0" -o out.dxf
  brisko-run plan.dxf --load ./mymodule.so --script tidy.scr -o out.dxf
      with tidy.scr holding, for example:
        -LAYER
        Freeze
        Hatch*,Dim*
        ; an empty line ends the layer command

        U
)";

// Milliseconds as a double, measured on the steady clock, so changes to the wall clock do not
// affect the time.
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One entry for each --script or --command, in command-line order. inputs[i] names sources[i] in
// the messages.
struct Input {
    bool isScript; // a script file, else the text of --command
    std::string text;
};

void usage() {
    std::fprintf(stderr, "usage: brisko-run DRAWING [--load MODULE]... [--script FILE] "
                         "[--command \"TEXT\"]... [-o OUT]\n(brisko-run --help for more)\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string in, out;
    std::vector<std::string> modules;
    std::vector<Input> inputs;
    // An option that needs a value matches only when a value follows it. A trailing "--load" falls
    // to the dash branch and gives usage with 2. A bare "-" is taken as the drawing.
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "-o") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--load") == 0 && hasValue) {
            modules.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--script") == 0 && hasValue) {
            inputs.push_back({true, argv[++i]});
        } else if (std::strcmp(argv[i], "--command") == 0 && hasValue) {
            inputs.push_back({false, argv[++i]});
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            usage();
            return 2;
        } else if (in.empty()) {
            in = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    // A drawing is required even with only commands to run.
    if (in.empty()) {
        usage();
        return 2;
    }
    // Scripts are read before anything runs, so that a missing file stops nothing halfway.
    std::vector<std::unique_ptr<KtEdScriptSource>> sources;
    // Any script that cannot be read ends the run with 1 before the drawing opens or any command
    // runs.
    for (const Input& input : inputs) {
        std::unique_ptr<KtEdScriptSource> src;
        std::string error;
        if (input.isScript) {
            if (!KtEdScriptSource::fromFile(input.text, src, error)) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                return 1;
            }
        } else {
            // The text becomes a source so that it runs through the same path as a script.
            src = briskoCommandTextSource(input.text);
        }
        sources.push_back(std::move(src));
    }

    KtApDocManager* dm = ktDocManagerPtr();
    auto t0 = std::chrono::steady_clock::now();
    KtApDocument* doc = briskoOpenStartDrawing(in);
    const double loadMs = msSince(t0);
    // A failed open returns 1 before the commands are registered or any module is loaded.
    if (!doc)
        return 1;
    KtDbDatabase* db = doc->database();
    std::printf("loaded %s (%s%s) in %.1f ms\n", in.c_str(), db->dxfVersion().c_str(),
                db->isBinaryDxf() ? ", binary" : "", loadMs);
    // The load line is flushed so that it comes out before the output of modules and commands,
    // even when stdout is a pipe.
    std::fflush(stdout);

    int status = 0;
    ktedRegisterHostCommands();
    // The first module that fails stops the loading and sets 1. After that the input loop below
    // runs nothing, because it requires status 0.
    for (const std::string& module : modules) {
        std::string message;
        if (ktrxLoadModule(module, &message) != Morv::eOk) {
            std::fprintf(stderr, "error: cannot load module %s: %s\n", module.c_str(),
                         message.c_str());
            status = 1;
            break;
        }
    }

    bool commandsFailed = false;
    // Inputs run in the order given. A failed command only sets commandsFailed, so later inputs
    // still run.
    for (std::size_t i = 0; status == 0 && i < sources.size(); ++i) {
        const std::string where = inputs[i].isScript ? "script " + inputs[i].text
                                                     : "--command \"" + inputs[i].text + "\"";
        KtEdRunReport run = briskoRunStartInput(*sources[i], where);
        if (run.failed > 0)
            commandsFailed = true;
        // QUIT skips the remaining inputs, but the save below still happens.
        if (run.quit)
            break;
    }
    std::fflush(stdout);
    if (commandsFailed)
        status = 3;

    // The save happens only when modules and commands all succeeded and -o was given. Without -o,
    // nothing is saved.
    if (status == 0 && !out.empty()) {
        // The document saved is whichever one is current after the commands, not doc; there may be
        // none.
        KtApDocument* current = dm->curDocument();
        if (!current) {
            std::fprintf(stderr, "error: cannot save %s: no drawing is open any more\n",
                         out.c_str());
            status = 1;
        } else {
            KtDbFileReport saveReport;
            auto t2 = std::chrono::steady_clock::now();
            Morv::ErrorStatus es = dm->saveDocumentAs(current, out, &saveReport);
            const double saveMs = msSince(t2);
            // Warnings are printed whether or not the save succeeded.
            for (const std::string& w : saveReport.warnings)
                std::fprintf(stderr, "warning: %s\n", w.c_str());
            if (es != Morv::eOk) {
                std::fprintf(stderr, "error: cannot save %s: %s\n", out.c_str(),
                             saveReport.error.c_str());
                status = 1;
            } else {
                std::printf("saved %s in %.1f ms\n", out.c_str(), saveMs);
            }
        }
    } else if (status != 0 && !out.empty()) {
        // When -o was given and something failed, the error says that OUT was not written.
        std::fprintf(stderr, "error: %s was not saved\n", out.c_str());
    }
    // Every path that got past opening the drawing ends here.
    briskoQuitHost();
    return status;
}
