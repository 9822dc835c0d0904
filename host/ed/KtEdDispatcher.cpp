/*
 * Runs typed command names. run resolves the name, sets the echo and input flags, opens the
 * document scope and calls the command function. It then turns what the command line and the
 * command's frame recorded into an outcome, fires the matching editor event and restores the
 * caller's settings. Names that are system variables rather than commands go to runVariable.
 * ktedRunInput feeds one input source through run, and ktedCommand and ktedCmd turn typed
 * arguments into text items for it. Frames stack once per nested run, so fail marks only the
 * innermost command.
 */
#include "KtEdDispatcher.h"

#include "KtApDocManager.h"
#include "KtEdCommandLine.h"
#include "KtEdCommandStack.h"
#include "KtEdEditorReactor.h"
#include "KtEdHostCommands.h"
#include "KtEdSysVar.h"
#include "MorvUndoController.h"

#include <cstdarg>
#include <cstdio>

namespace {

// A pointer that no longer appears among the open documents is treated as closed and is not
// touched.
bool isOpen(const KtApDocument* doc) {
    KtApDocManager* dm = ktDocManagerPtr();
    for (int i = 0; i < dm->documentCount(); ++i)
        if (dm->document(i) == doc)
            return true;
    return false;
}

// The document's lock and undo group around one command. Session commands may close the
// document they started in, so everything is given back only while it is still open.
class CommandScope {
public:
    // The document is captured when the command starts, so a later change of the current document
    // does not redirect the cleanup.
    explicit CommandScope(const KtEdCommand* cmd) : traits_(ktedCommandTraits(cmd)) {
        doc_ = ktDocManagerPtr()->curDocument();
        if (!doc_)
            return;
        if (traits_.takesLock)
            locked_ = doc_->lockDocument(KtAp::kWrite) == Morv::eOk;
        if (MorvUndoController* undo = doc_->undoController(); undo && traits_.undoGroup)
            undo->beginCommand(cmd->globalName());
    }
    // Calling finish again does nothing: either doc_ is already null, or the document is no longer
    // open.
    void finish(bool completed) {
        if (!doc_ || !isOpen(doc_))
            return;
        MorvUndoController* undo = doc_->undoController();
        if (undo && traits_.undoGroup)
            completed ? undo->endCommand() : undo->cancelCommand();
        if (locked_)
            doc_->unlockDocument();
        doc_ = nullptr;
    }
    // The destructor also runs when a command function throws, so the undo group is cancelled and
    // the lock is released during unwinding.
    ~CommandScope() { finish(false); }

private:
    KtEdCommandTraits traits_;
    KtApDocument* doc_ = nullptr;
    bool locked_ = false;
};

} // namespace

KtEdDispatcher& KtEdDispatcher::instance() {
    static KtEdDispatcher dispatcher;
    return dispatcher;
}

const KtEdCommand* KtEdDispatcher::active() const {
    return frames_.empty() ? nullptr : frames_.back().command;
}

void KtEdDispatcher::fail(const std::string& why) {
    // An empty reason prints nothing but still marks the running frame as failed.
    if (!why.empty())
        KtEdCommandLine::instance().writeError(why + "\n");
    if (!frames_.empty())
        frames_.back().failed = true;
}

KtEdCommandOutcome KtEdDispatcher::run(std::string_view typed) {
    // Called before each lookup so that the host's commands are present even if nothing registered
    // them earlier.
    ktedRegisterHostCommands();
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    KtEdCommandStack* stack = ktedRegCmds();
    KtEdTypedCommand found = stack ? stack->lookupTyped(typed) : KtEdTypedCommand{};
    if (!found.command) {
        std::string_view name = typed;
        // For example, "'_NAME" is tried as the variable NAME once lookupTyped has found no
        // command for it.
        while (!name.empty() && (name.front() == '\'' || name.front() == '_'))
            name.remove_prefix(1);
        if (!name.empty() && ktedFindSysVar(std::string(name).c_str()))
            return runVariable(name);
        cl.writeError("Unknown command \"" + std::string(typed) + "\".\n");
        return KtEdCommandOutcome::Unknown;
    }
    const KtEdCommand* cmd = found.command;
    // Copied so that the name for the end event stays valid even if the command removes itself
    // from the stack.
    const std::string name = cmd->globalName();
    KtEdEditor* editor = ktedEditor();

    // The command's prompts echo as CMDECHO says; the caller's setting comes back after.
    const bool outerEcho = cl.echo();
    const bool outerRanOut = cl.ranOut();
    const bool outerCancelled = cl.cancelled();
    int echo = 1;
    ktedGetVarInt("CMDECHO", echo);
    cl.setEcho(echo != 0);
    // Cleared so that only this command's prompts decide its outcome. The outer values saved above
    // are put back at the end.
    cl.clearRanOut();
    cl.setCancelled(false);

    editor->fireCommandWillStart(name.c_str());
    // The scope opens after the will-start event, so reactors hear the event before the document
    // is locked.
    CommandScope scope(cmd);
    frames_.push_back({cmd});
    cmd->functionAddr()();
    // Read before the pop, since the frame is the only record of a call to fail.
    const bool failed = frames_.back().failed;
    frames_.pop_back();
    const bool ranOut = cl.ranOut();
    const bool cancelled = cl.cancelled();

    KtEdCommandOutcome outcome = KtEdCommandOutcome::Completed;
    // Running out of input takes precedence over Escape, which takes precedence over fail. For
    // example, a command that calls fail and then meets Escape reports Cancelled.
    if (ranOut) {
        outcome = KtEdCommandOutcome::InputEnded;
        scope.finish(false);
        editor->fireCommandCancelled(name.c_str());
    } else if (cancelled) {
        outcome = KtEdCommandOutcome::Cancelled;
        scope.finish(false);
        editor->fireCommandCancelled(name.c_str());
    } else if (failed) {
        outcome = KtEdCommandOutcome::Failed;
        scope.finish(false);
        editor->fireCommandFailed(name.c_str());
    } else {
        scope.finish(true);
        editor->fireCommandEnded(name.c_str());
    }
    cl.setEcho(outerEcho);
    // When the caller had not run out, the flag is cleared, so the nested command's End shows only
    // in its outcome.
    if (!outerRanOut)
        cl.clearRanOut();
    cl.setCancelled(outerCancelled);
    return outcome;
}

// A variable typed at the command line: its value is shown and a new one asked for; Enter
// keeps it. A refused value is told and fails, so that a script does not go on with a
// setting it did not get.
KtEdCommandOutcome KtEdDispatcher::runVariable(std::string_view typedName) {
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    const std::string name(typedName);
    const KtEdSysVarInfo* info = ktedFindSysVar(name.c_str());
    std::string current;
    // The current value serves both the read-only line and the default shown in the prompt.
    if (ktedGetVarText(info->name, current) != kRtNorm) {
        cl.writeError(std::string("Cannot read ") + info->name + " without a drawing.\n");
        return KtEdCommandOutcome::Failed;
    }
    if (info->readOnly) {
        cl.write(std::string(info->name) + " = " + current + " (read only)\n");
        return KtEdCommandOutcome::Completed;
    }
    std::string value;
    const std::string prompt =
        std::string("Enter new value for ") + info->name + " <" + current + ">: ";
    int r = ktedGetString(1, prompt.c_str(), value);
    KtEdCommandOutcome outcome = KtEdCommandOutcome::Completed;
    if (r != kRtNorm) {
        // Any result other than normal is split by the ranOut flag: End gives InputEnded, and
        // anything else gives Cancelled.
        outcome = cl.ranOut() ? KtEdCommandOutcome::InputEnded : KtEdCommandOutcome::Cancelled;
    } else if (!value.empty()) {
        // A change of a drawing's variable is undone like a command.
        MorvUndoController* undo = curDocUndoController();
        // endCommand runs whether or not the new value is accepted.
        if (undo)
            undo->beginCommand(info->name);
        if (ktedSetVarText(info->name, value) != kRtNorm) {
            cl.writeError("Invalid value \"" + value + "\" for " + info->name + ".\n");
            outcome = KtEdCommandOutcome::Failed;
        }
        if (undo)
            undo->endCommand();
    }
    return outcome;
}

// ---- Running input ----------------------------------------------------------------------

KtEdRunReport ktedRunInput(KtEdInputSource& source) {
    KtEdRunReport report;
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    KtEdDispatcher& dispatcher = KtEdDispatcher::instance();
    // The source stays on top for the whole loop, so commands and their prompts all read from it
    // until the pop below.
    cl.push(&source);
    std::string item;
    for (;;) {
        // readCommand neither echoes nor runs transparent commands; a quoted name reaches run,
        // where lookupTyped strips the quote.
        KtEdInputResult r = cl.readCommand(item);
        if (r == KtEdInputResult::End)
            break;
        // Escape and Enter between commands do nothing.
        if (r == KtEdInputResult::Cancel || item.empty())
            continue;
        ++report.commands;
        cl.setCancelled(false);
        KtEdCommandOutcome outcome = dispatcher.run(item);
        // The loop ends at the first command that ran out of input, so later items are never read.
        if (outcome == KtEdCommandOutcome::InputEnded) {
            report.endedInCommand = true;
            ++report.failed;
            report.errors.push_back("the input ended inside the command " + item);
            break;
        }
        if (outcome == KtEdCommandOutcome::Unknown) {
            ++report.failed;
            report.errors.push_back("unknown command " + item);
        } else if (outcome == KtEdCommandOutcome::Failed) {
            ++report.failed;
            report.errors.push_back("the command " + item + " failed");
        } else if (outcome == KtEdCommandOutcome::Cancelled) {
            ++report.failed;
            report.errors.push_back("the command " + item + " was cancelled");
        }
        // The quit flag is left set here, so an enclosing ktedRunInput stops after its current
        // command too.
        if (dispatcher.quitRequested()) {
            report.quit = true;
            break;
        }
    }
    cl.pop();
    return report;
}

// With CMDECHO 0 the commands run here keep quiet: no prompts (the dispatcher turns echo
// off) and none of their chatter, only refusals and errors. The caller, who asked for the
// quiet, tells the outcome itself.
int ktedCommandItems(const std::vector<std::string>& items) {
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    const bool outerQuiet = cl.quiet();
    int echo = 1;
    ktedGetVarInt("CMDECHO", echo);
    // Quiet is only ever widened: a caller that is already quiet stays quiet even with CMDECHO 1.
    cl.setQuiet(outerQuiet || echo == 0);
    KtEdListSource source(items);
    KtEdRunReport report = ktedRunInput(source);
    cl.setQuiet(outerQuiet);
    // Running out of items inside a command gives kRtCan even if earlier commands failed.
    // Otherwise any unknown, failed or cancelled command gives kRtError.
    if (report.endedInCommand)
        return kRtCan;
    return report.failed == 0 ? kRtNorm : kRtError;
}

namespace {

std::string realText(double v) {
    char buf[64];
    // Seventeen significant digits let the text read back as the same double; for example, 0.1
    // becomes 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// One input item of ktedCommand as it would be typed; false for a type it does not take.
bool itemText(int restype, const resbuf* rb, std::va_list* args, std::string& text) {
    switch (restype) {
    case kRtStr: {
        // With rb null, the value comes from the va_list, so it must match the type code. For
        // example, kRtShort reads an int, because a short argument is promoted.
        const char* s = rb ? rb->resval.rstring : va_arg(*args, const char*);
        if (!s)
            return false;
        text = s;
        return true;
    }
    case kRtShort:
        text = std::to_string(rb ? rb->resval.rint : va_arg(*args, int));
        return true;
    case kRtLong:
        text = std::to_string(rb ? rb->resval.rlong : va_arg(*args, std::int32_t));
        return true;
    case kRtReal:
        text = realText(rb ? rb->resval.rreal : va_arg(*args, double));
        return true;
    case kRtPoint:
    case kRt3dPoint: {
        const double* p = rb ? rb->resval.rpoint : va_arg(*args, const double*);
        if (!p)
            return false;
        // Appended piece by piece: the optimiser of the release build misreads
        // "," + std::string as an overlapping copy and stops the build.
        text = realText(p[0]);
        text += ',';
        text += realText(p[1]);
        if (restype == kRt3dPoint) {
            text += ',';
            text += realText(p[2]);
        }
        return true;
    }
    // An empty item is read like Enter; between commands, ktedRunInput skips it.
    case kRtNone:
        text.clear();
        return true;
    // Any other type makes ktedCommand and ktedCmd return kRtError before anything runs.
    default:
        return false;
    }
}

} // namespace

int ktedCommand(int restype, ...) {
    std::vector<std::string> items;
    std::va_list args;
    va_start(args, restype);
    bool ok = true;
    // Arguments alternate a type code and a value and end at type 0. For example, (kRtStr, "LINE",
    // kRtShort, 5, 0) gives the items "LINE" and "5".
    for (int type = restype; type != 0; type = va_arg(args, int)) {
        std::string text;
        if (!itemText(type, nullptr, &args, text)) {
            ok = false;
            break;
        }
        items.push_back(std::move(text));
    }
    va_end(args);
    return ok ? ktedCommandItems(items) : kRtError;
}

int ktedCmd(const resbuf* inputs) {
    std::vector<std::string> items;
    // Walks the resbuf chain until the null next pointer and stops at the first item it cannot
    // convert.
    for (const resbuf* rb = inputs; rb; rb = rb->rbnext) {
        std::string text;
        if (!itemText(rb->restype, rb, nullptr, text))
            return kRtError;
        items.push_back(std::move(text));
    }
    return ktedCommandItems(items);
}
