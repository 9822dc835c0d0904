// The host's own commands: undo, files and documents, variables, regeneration, zoom and pan,
// and layout switching. "-LAYER" lives in KtEdLayerCommand.cpp, "-LAYERSTATE" in
// KtEdLayerStateCommand.cpp, "-LAYERFILTER" in KtEdLayerFilterCommand.cpp, "LAYISO" and
// "LAYUNISO" in KtEdIsolateCommands.cpp.

#include "KtEdHostCommands.h"

#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"
#include "KtEdCommandLine.h"
#include "KtEdCommandStack.h"
#include "KtEdDispatcher.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "MorvUndoController.h"

#include <charconv>
#include <cmath>
#include <memory>

// Returns null when there is no current document and no working database, so callers test the
// result before using it.
KtDbDatabase* ktedCommandDatabase() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    return doc ? doc->database() : ktdbWorkingDatabase();
}

// Each call writes one whole line: the newline is added here, so the text passed in must not end
// with one.
void ktedCommandSay(const std::string& text) {
    KtEdCommandLine::instance().write(text + "\n");
}

// The dispatcher records the failure, and control comes back here. Each caller in this file still
// returns on its own right after refusing.
void ktedCommandRefuse(const std::string& text) {
    KtEdDispatcher::instance().fail(text);
}

namespace {

KtApDocument* currentDoc() {
    return ktDocManagerPtr()->curDocument();
}

// On refusal the null is still returned, so every caller must test it and stop by itself.
MorvUndoController* undoOrRefuse() {
    MorvUndoController* undo = curDocUndoController();
    if (!undo)
        ktedCommandRefuse("No drawing is open.");
    return undo;
}

// Names are gathered before undoing, because undone steps leave the undoable list. The loop is
// bounded by undoableCount: asking for 5 with only 2 undoable steps lists just those 2 names.
void undoCount(MorvUndoController* undo, int count) {
    std::string names;
    for (int i = 0; i < count && i < undo->undoableCount(); ++i)
        names += (names.empty() ? "" : ", ") + undo->undoableCommandName(i);
    // A result of 0 means no step was undone, and the message then reports that nothing is left.
    int done = undo->undo(count);
    if (done == 0)
        ktedCommandSay("Everything has been undone.");
    else
        ktedCommandSay("Undone: " + names);
}

void undoCommand() {
    MorvUndoController* undo = undoOrRefuse();
    if (!undo)
        return;
    // No zero or negative numbers are accepted, so a typed count is at least 1; Mark and Back come
    // back as keywords.
    ktedInitGet(kKtedNoZero | kKtedNoNegative, "Mark Back");
    int count = 1;
    int r = ktedGetInt("Enter the number of operations to undo or [Mark/Back] <1>: ", &count);
    // Enter takes the default of one operation.
    if (r == kRtNone) {
        undoCount(undo, 1);
    } else if (r == kRtNorm) {
        undoCount(undo, count);
    } else if (r == kRtKword) {
        std::string option;
        ktedGetInput(option);
        if (option == "Mark") {
            undo->mark();
            ktedCommandSay("Mark set.");
        } else if (!undo->hasMark()) {
            ktedInitGet(0, "Yes No");
            std::string answer;
            int yes = ktedGetKword("This will undo everything. OK? [Yes/No] <Y>: ", answer);
            if (yes == kRtNone || (yes == kRtNorm && answer == "Yes"))
                ktedCommandSay(std::to_string(undo->back()) + " command(s) undone.");
        } else {
            // With a mark set, back() stops at the mark and returns how many commands it undid.
            ktedCommandSay(std::to_string(undo->back()) + " command(s) undone to the mark.");
        }
    }
}

// U undoes exactly one step with no prompt, through the same reporting as UNDO.
void uCommand() {
    if (MorvUndoController* undo = undoOrRefuse())
        undoCount(undo, 1);
}

void redoCommand() {
    MorvUndoController* undo = undoOrRefuse();
    if (!undo)
        return;
    // Only one step is redone per call; a result of 0 means the redo list was empty.
    if (undo->redo(1) == 0)
        ktedCommandSay("Nothing to redo.");
}

// Warnings are printed even when the operation failed, and before the refusal, so they come out
// ahead of the error text.
void reportFile(const KtDbFileReport& report) {
    for (const std::string& w : report.warnings)
        ktedCommandSay("Warning: " + w);
}

void newCommand() {
    std::string templ;
    if (ktedGetString(1, "Enter template file name or . for none <.>: ", templ) != kRtNorm)
        return;
    // "." means no template: the empty name is what is handed to newDocument.
    if (templ == ".")
        templ.clear();
    KtApDocument* doc = nullptr;
    KtDbFileReport report;
    Morv::ErrorStatus es = ktDocManagerPtr()->newDocument(doc, templ, &report);
    reportFile(report);
    if (es != Morv::eOk)
        ktedCommandRefuse("Cannot make a new drawing from \"" + templ + "\": " + report.error);
}

void openCommand() {
    std::string path;
    // Cancel or an empty name ends the command quietly, without refusing.
    if (ktedGetString(1, "Enter name of drawing to open: ", path) != kRtNorm || path.empty())
        return;
    KtApDocument* doc = nullptr;
    KtDbFileReport report;
    Morv::ErrorStatus es = ktDocManagerPtr()->openDocument(doc, path, &report);
    reportFile(report);
    if (es != Morv::eOk)
        ktedCommandRefuse("Cannot open \"" + path + "\": " + report.error);
}

bool saveTo(KtApDocument* doc, const std::string& path) {
    KtDbFileReport report;
    // An empty path saves to the document's own file; any other path saves a copy under that name.
    Morv::ErrorStatus es = path.empty() ? ktDocManagerPtr()->saveDocument(doc, &report)
                                        : ktDocManagerPtr()->saveDocumentAs(doc, path, &report);
    reportFile(report);
    if (es != Morv::eOk) {
        ktedCommandRefuse("Cannot save \"" + (path.empty() ? doc->fileName() : path) +
                          "\": " + report.error);
        // False only after a refusal, so callers such as CLOSE stop before doing anything more
        // with the document.
        return false;
    }
    return true;
}

// Asks for a file name, the document's own as the default.
void saveAsked(const char* what) {
    KtApDocument* doc = currentDoc();
    if (!doc) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    std::string path;
    std::string prompt = std::string(what) + " <" + doc->fileName() + ">: ";
    if (ktedGetString(1, prompt.c_str(), path) != kRtNorm)
        return;
    // Enter gives an empty path, which saveTo turns into a save under the document's own name.
    // That is refused when the document has no name yet.
    if (path.empty() && doc->fileName().empty()) {
        ktedCommandRefuse("The drawing has no file name yet.");
        return;
    }
    saveTo(doc, path);
}

// SAVE and SAVEAS both prompt the same way; Enter at either keeps the current name.
void saveCommand() {
    saveAsked("Save drawing as");
}

void saveAsCommand() {
    saveAsked("Save drawing as");
}

void qsaveCommand() {
    KtApDocument* doc = currentDoc();
    if (!doc) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    // QSAVE prompts only for a drawing with no file name. Otherwise it saves in place with no
    // question.
    if (doc->fileName().empty())
        saveAsked("Save drawing as");
    else
        saveTo(doc, {});
}

// Where to save a drawing that has no file yet: the host's file dialog where the host shows
// windows, else a name typed at the command line. Empty when the user cancelled.
std::string askNewFileName(KtApDocument* doc) {
    BriskoUiService* service = briskoUiService();
    std::string path;
    if (service->showsWindows()) {
        BriskoFileRequest request;
        request.title = "Save Drawing As";
        request.defaultName = doc->docTitle();
        request.defaultExtension = "dxf";
        request.flags = kBriskoFileSave;
        request.filter = kBriskoDrawingFilter;
        // A cancelled dialog clears the path, so callers can take an empty result to mean
        // cancelled.
        if (service->fileDialog(request, path) != kRtNorm)
            path.clear();
        return path;
    }
    // Without windows the name is typed instead; cancel again gives an empty result.
    if (ktedGetString(1, "Save drawing as: ", path) != kRtNorm)
        path.clear();
    return path;
}

// Closing a drawing with changes asks first, so that a script cannot lose work by accident.
void closeCommand() {
    KtApDocument* doc = currentDoc();
    if (!doc) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    // An unmodified drawing closes without any question.
    if (doc->database()->isModified()) {
        ktedInitGet(0, "Yes No");
        std::string answer;
        std::string prompt = "Save changes to " + doc->docTitle() + "? [Yes/No] <Yes>: ";
        int r = ktedGetKword(prompt.c_str(), answer);
        // Cancel or an error leaves the drawing open and unsaved.
        if (r != kRtNorm && r != kRtNone)
            return;
        // Enter takes the default Yes. Answering No skips saving and goes straight to closing.
        if (r == kRtNone || answer == "Yes") {
            std::string path;
            // A drawing that already has a name keeps the path empty, so saveTo saves it in place.
            if (doc->fileName().empty()) {
                path = askNewFileName(doc);
                if (path.empty()) {
                    ktedCommandRefuse("The drawing was not saved and stays open.");
                    return;
                }
            }
            if (!saveTo(doc, path))
                return;
        }
    }
    // Reached only when nothing needed saving, No was chosen, or the save succeeded.
    if (ktDocManagerPtr()->closeDocument(doc) != Morv::eOk)
        ktedCommandRefuse("Cannot close " + doc->docTitle() + ".");
}

void quitCommand() {
    // Only asks the dispatcher to quit. Unlike CLOSE, nothing is asked or saved here.
    KtEdDispatcher::instance().requestQuit();
}

void setvarCommand() {
    std::string name;
    if (ktedGetString(0, "Enter variable name or [?]: ", name) != kRtNorm || name.empty())
        return;
    // "?" lists every known variable with its value. A value that cannot be read is shown as "(no
    // drawing)".
    if (name == "?") {
        for (const KtEdSysVarInfo* info : ktedSysVars()) {
            std::string value;
            if (ktedGetVarText(info->name, value) != kRtNorm)
                value = "(no drawing)";
            ktedCommandSay(std::string(info->name) + " " + value +
                           (info->readOnly ? " (read only)" : ""));
        }
        return;
    }
    // Unknown names are refused here, before the dispatcher is asked to prompt for a value.
    if (!ktedFindSysVar(name.c_str())) {
        ktedCommandRefuse("Unknown variable name \"" + name + "\".");
        return;
    }
    // The dispatcher does the value prompt and the setting. A failure is refused with empty text,
    // since the reason has already come through the dispatcher.
    KtEdCommandOutcome outcome = KtEdDispatcher::instance().runVariable(name);
    if (outcome == KtEdCommandOutcome::Failed)
        ktedCommandRefuse({});
}

void regenCommand() {
    // Nothing is drawn without a view; the message keeps scripts' output as users know it.
    if (!currentDoc())
        ktedCommandRefuse("No drawing is open.");
    else
        ktedCommandSay("Regenerating model.");
}

// ---- ZOOM and PAN --------------------------------------------------------------------------

// The view that shows the current drawing; the batch runner has none, so there is nothing to
// zoom or pan and the command fails. Asked again after every prompt: the view may have gone
// while the user was answering.
KtEdView* viewOrRefuse() {
    if (!currentDoc()) {
        ktedCommandRefuse("No drawing is open.");
        return nullptr;
    }
    KtEdView* view = ktedCurrentView();
    if (!view)
        ktedCommandRefuse("There is no drawing view to zoom or pan.");
    return view;
}

// Copies the three coordinates of a raw point into a geometry point.
KtGePoint3d pointOf(const ktds_point p) {
    return {p[0], p[1], p[2]};
}

// "2", "0.5", "2x" or "2X": how much larger things look than now. False for anything else,
// and for a factor that is not a positive finite number.
bool parseScaleFactor(std::string_view text, double& factor) {
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X'))
        text.remove_suffix(1);
    // std::from_chars does not accept a leading '+', so it is stripped first. Traces: "2X" gives
    // 2; "+0.5" gives 0.5; "x" leaves nothing and fails; "-2" fails the positive test; "2.5a"
    // fails the end check.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(factor) &&
           factor > 0;
}

void zoomWindowFrom(const KtGePoint3d& first) {
    ktds_point other = {0, 0, 0};
    // Enter is not accepted, so the prompt returns either a point or a failure code.
    ktedInitGet(kKtedNoNull, nullptr);
    const ktds_point base = {first.x, first.y, first.z};
    // The first corner is passed as the base point of the second prompt.
    if (ktedGetPoint(base, "Specify opposite corner: ", other) != kRtNorm)
        return;
    // The view is looked up again after the prompt. zoomWindow returns false for a window with no
    // area, for example two corners with the same x.
    if (KtEdView* view = viewOrRefuse(); view && !view->zoomWindow(first, pointOf(other)))
        ktedCommandRefuse("The window has no area; the view stays as it was.");
}

void zoomWindowAsked() {
    ktds_point first = {0, 0, 0};
    ktedInitGet(kKtedNoNull, nullptr);
    if (ktedGetPoint(nullptr, "Specify first corner: ", first) == kRtNorm)
        zoomWindowFrom(pointOf(first));
}

// Carries out one ZOOM option; false when the answer is none of them.
bool zoomOption(const std::string& answer) {
    // Window is handled before the view check, because zoomWindowAsked prompts first and checks
    // the view itself afterwards.
    if (answer == "Window") {
        zoomWindowAsked();
        return true;
    }
    KtEdView* view = viewOrRefuse();
    // True even with no view: the refusal is already reported, and the ZOOM loop must not prompt
    // again.
    if (!view)
        return true;
    double factor = 0;
    if (answer == "All") {
        view->zoomAll();
    } else if (answer == "Extents") {
        view->zoomExtents();
    } else if (answer == "Previous") {
        if (!view->zoomPrevious())
            ktedCommandRefuse("No previous view is kept.");
    } else if (parseScaleFactor(answer, factor)) {
        // The factor is relative to the current view: "2x" or "2" makes things look twice as
        // large, and "0.5" half as large.
        view->zoomByFactor(factor);
    } else {
        return false;
    }
    return true;
}

// A point starts a window; a number (or nX) zooms by that factor relative to the view now;
// Enter leaves the view as it is.
void zoomCommand() {
    // Checked before prompting, so a run with no view fails without asking anything.
    if (!viewOrRefuse())
        return;
    for (;;) {
        // With kKtedArbitrary, typed text that is neither a point nor a listed keyword, such as
        // "2x", comes back as kRtKword. zoomOption then parses it as a scale factor.
        ktedInitGet(kKtedArbitrary, "All Extents Previous Window");
        ktds_point corner = {0, 0, 0};
        int r = ktedGetPoint(nullptr,
                             "Specify corner of window, enter a scale factor (nX), or "
                             "[All/Extents/Previous/Window]: ",
                             corner);
        if (r == kRtNorm) {
            zoomWindowFrom(pointOf(corner));
            return;
        }
        // Enter, cancel or an error ends ZOOM with the view unchanged.
        if (r != kRtKword)
            return;
        std::string answer;
        ktedGetInput(answer);
        if (zoomOption(answer))
            return;
        // Text that is no option and no valid factor repeats the prompt instead of ending the
        // command.
        ktedCommandSay("Requires a point, a positive scale factor or an option keyword.");
    }
}

// The picture moves from the base point to the second point; Enter at the second point
// takes the base point as the displacement.
void panCommand() {
    if (!viewOrRefuse())
        return;
    ktds_point base = {0, 0, 0}, second = {0, 0, 0};
    ktedInitGet(kKtedNoNull, nullptr);
    if (ktedGetPoint(nullptr, "Specify base point or displacement: ", base) != kRtNorm)
        return;
    int r =
        ktedGetPoint(base, "Specify second point or <use first point as displacement>: ", second);
    // Cancel or an error ends PAN; Enter falls through to the displacement case.
    if (r != kRtNorm && r != kRtNone)
        return;
    KtEdView* view = viewOrRefuse();
    if (!view)
        return;
    // Enter makes the base point a displacement from the origin. A base of (5,3,0) moves the
    // picture 5 along x and 3 along y.
    if (r == kRtNone)
        view->pan({0, 0, 0}, pointOf(base));
    else
        view->pan(pointOf(base), pointOf(second));
}

void modelCommand() {
    // The switch is made through the editor's variable setter rather than on the database
    // directly.
    if (ktedSetVarInt("TILEMODE", 1) != kRtNorm)
        ktedCommandRefuse("Cannot switch to the model layout.");
}

void listLayouts(KtDbDatabase* db) {
    KtDbLayoutManager layouts(db);
    KtDbObjectId active = layouts.getActiveLayoutId();
    for (KtDbObjectId id : layouts.layouts()) {
        KtDbLayout* layout = nullptr;
        // A layout that cannot be opened is skipped, so the list may be shorter than the layout
        // count.
        if (ktdbOpenObject(layout, id, KtDb::kForRead) != Morv::eOk)
            continue;
        ktedCommandSay(layout->getLayoutName() + (id == active ? " (current)" : ""));
        layout->close();
    }
}

void layoutCommand() {
    KtApDocument* doc = currentDoc();
    if (!doc) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    ktedInitGet(0, "Set ?");
    std::string option;
    int r = ktedGetKword("Enter layout option [Set/?] <Set>: ", option);
    // Enter gives kRtNone with an empty option, which falls through to naming a layout, the Set
    // default.
    if (r != kRtNorm && r != kRtNone)
        return;
    if (option == "?") {
        listLayouts(doc->database());
        return;
    }
    std::string name;
    if (ktedGetString(1, "Enter layout to make current: ", name) != kRtNorm || name.empty())
        return;
    KtDbLayoutManager layouts(doc->database());
    KtDbObjectId id;
    // The name is looked up first, so an unknown name is refused without touching the current
    // layout.
    if (layouts.findLayoutNamed(name, id) != Morv::eOk) {
        ktedCommandRefuse("Layout \"" + name + "\" not found.");
        return;
    }
    if (layouts.setCurrentLayoutId(id) != Morv::eOk) {
        ktedCommandRefuse("Cannot switch to layout \"" + name + "\".");
        return;
    }
    // The variable is set once more through the editor so that its reactors hear of it.
    if (ktedSetVarInt("TILEMODE", doc->database()->tilemode() ? 1 : 0) != kRtNorm)
        ktedCommandRefuse("Cannot switch to layout \"" + name + "\".");
}

// Entering a floating viewport goes back to the one last used in the layout, else to the
// first one that is on.
void mspaceCommand() {
    // Works on the working database, not on ktedCommandDatabase.
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!db || db->tilemode()) {
        ktedCommandRefuse(db ? "Already in model space." : "No drawing is open.");
        return;
    }
    KtDbLayoutManager layouts(db);
    // A current viewport number above 1 means a floating viewport is already current, and nothing
    // more is done.
    if (layouts.currentViewportNumber() > 1)
        return;
    for (KtDbObjectId id : layouts.viewportsOf(layouts.getActiveLayoutId())) {
        KtDbViewport* vp = nullptr;
        if (ktdbOpenObject(vp, id, KtDb::kForRead) != Morv::eOk)
            continue;
        // A viewport that is off counts as 0, so it is skipped. Number 1, the paper space one that
        // PSPACE selects, is skipped too.
        int number = vp->isOn() ? vp->number() : 0;
        vp->close();
        // If setting CVPORT fails for one viewport, the next one in the layout is tried.
        if (number > 1 && ktedSetVarInt("CVPORT", number) == kRtNorm)
            return;
    }
    ktedCommandRefuse("There is no viewport that is on in this layout.");
}

void pspaceCommand() {
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!db || db->tilemode()) {
        ktedCommandRefuse(db ? "Paper space is only available in a layout."
                             : "No drawing is open.");
        return;
    }
    // Viewport 1 is the one PSPACE makes current.
    if (ktedSetVarInt("CVPORT", 1) != kRtNorm)
        ktedCommandRefuse("Cannot switch to paper space.");
}

void cvportCommand() {
    if (!ktdbWorkingDatabase()) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    int number = 0;
    // Only positive numbers get through the prompt. The CVPORT setter decides whether a viewport
    // with that number exists.
    ktedInitGet(kKtedNoZero | kKtedNoNegative, nullptr);
    if (ktedGetInt("Enter the number of the viewport to make current: ", &number) != kRtNorm)
        return;
    if (ktedSetVarInt("CVPORT", number) != kRtNorm)
        ktedCommandRefuse("Viewport " + std::to_string(number) + " cannot be made current.");
}

// One row of the command table: the name is both the global and the local name at registration,
// flags go to addCommand, and traits are what ktedCommandTraits reports for the command.
struct HostCommand {
    const char* name;
    KtEdCommandFunction function;
    int flags;
    KtEdCommandTraits traits;
};

// Takes the document lock and gathers the command's changes into one undo group. kSession and
// kView below hold the same values as each other, neither lock nor group, under separate names.
constexpr KtEdCommandTraits kEdit{true, true};
constexpr KtEdCommandTraits kUndoItself{true, false}; // works on the undo groups themselves
constexpr KtEdCommandTraits kSession{false, false};   // opens, closes or quits documents
constexpr KtEdCommandTraits kView{false, false};      // changes only what a view shows

// Lookups scan this table from the top, so with a duplicated name the first row's traits would be
// the ones reported.
const HostCommand kCommands[] = {
    {"-LAYER", ktedLayerCommand, 0, kEdit},
    {"-LAYERSTATE", ktedLayerStateCommand, 0, kEdit},
    {"-LAYERFILTER", ktedLayerFilterCommand, 0, kEdit},
    {"LAYISO", ktedLayIsoCommand, 0, kEdit},
    {"LAYUNISO", ktedLayUnisoCommand, 0, kEdit},
    {"UNDO", undoCommand, 0, kUndoItself},
    {"U", uCommand, 0, kUndoItself},
    {"REDO", redoCommand, 0, kUndoItself},
    {"NEW", newCommand, 0, kSession},
    {"OPEN", openCommand, 0, kSession},
    {"SAVE", saveCommand, 0, kUndoItself},
    {"SAVEAS", saveAsCommand, 0, kUndoItself},
    {"QSAVE", qsaveCommand, 0, kUndoItself},
    {"CLOSE", closeCommand, 0, kSession},
    {"QUIT", quitCommand, 0, kSession},
    {"SETVAR", setvarCommand, 1, kEdit},
    {"REGEN", regenCommand, 0, kUndoItself},
    {"MODEL", modelCommand, 0, kEdit},
    {"LAYOUT", layoutCommand, 0, kEdit},
    {"MSPACE", mspaceCommand, 0, kEdit},
    {"PSPACE", pspaceCommand, 0, kEdit},
    {"CVPORT", cvportCommand, 0, kEdit},
    {"ZOOM", zoomCommand, KtEd::kTransparent, kView},
    {"PAN", panCommand, KtEd::kTransparent, kView},
};

} // namespace

KtEdCommandTraits ktedCommandTraits(const KtEdCommand* command) {
    // Only commands of the host group are looked up in the table, matched by global name.
    if (command && command->groupName() == kKtedHostCommandGroup)
        for (const HostCommand& c : kCommands)
            if (command->globalName() == c.name)
                return c.traits;
    // A null command, a command from another group, or a host command missing from the table is
    // treated as an edit.
    return kEdit;
}

void ktedRegisterHostCommands() {
    KtEdCommandStack* stack = ktedRegCmds();
    // With no command stack, nothing is registered.
    if (!stack)
        return;
    for (const HostCommand& c : kCommands)
        if (!stack->lookupGlobalCmd(c.name, kKtedHostCommandGroup))
            stack->addCommand(kKtedHostCommandGroup, c.name, c.name, c.flags, c.function);
}
