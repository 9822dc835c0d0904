#pragma once

#include "MorvErrorStatus.h"

#include <memory>
#include <string>

class KtDbDatabase;

// The undo of one document. Every command is one undo group: the state of each object and
// of the header variables is kept before its first change inside the group, and undo puts
// it back. Marks inside a running command (putSubCommandKnote) let the command take back
// its last steps without ending.
class MorvUndoController {
public:
    explicit MorvUndoController(KtDbDatabase* db);
    ~MorvUndoController();
    MorvUndoController(const MorvUndoController&) = delete;
    MorvUndoController& operator=(const MorvUndoController&) = delete;

    KtDbDatabase* database() const;

    // ---- The command dispatcher's side -------------------------------------------------
    // Opens the undo group of a command. Nested calls (a transparent command, a command
    // run from a command) join the outer group.
    void beginCommand(const std::string& globalName);
    // Closes the group. A group that changed nothing is dropped. A group with changes
    // clears what could be redone.
    void endCommand();
    // A cancelled or failed command keeps what it did so far, as a CAD user expects; its
    // group closes like an ended one.
    void cancelCommand();
    bool inCommand() const;

    // ---- Inside a running command -------------------------------------------------------
    // Puts a mark: undoInCommand takes back what was changed after it.
    Morv::ErrorStatus putSubCommandKnote();
    // Marks put in the running command and not yet taken back.
    int subCommandKnoteCount() const;
    // Takes back the changes after the last mark (marks -1 or 1) or after the marks-th last
    // mark; removeMarks drops the marks that were undone, so the count goes down.
    Morv::ErrorStatus undoInCommand(int marks = -1, bool removeMarks = true);

    // ---- Whole commands ------------------------------------------------------------------
    // Takes back the last count groups (stopping at a mark, which stays); the number of
    // groups undone.
    int undo(int count = 1);
    // Puts back the last count groups that undo took back; the number redone.
    int redo(int count = 1);
    int undoableCount() const;
    int redoableCount() const;
    // The global names of the commands that can be undone, most recent first.
    std::string undoableCommandName(int index) const;
    // UNDO Mark and Back: a mark between groups; back undoes every group after the last
    // mark (all groups when there is none) and removes the mark. Returns the number of
    // groups undone.
    void mark();
    int back();
    bool hasMark() const;
    // Forgets every group (for instance after a new drawing was read into the database).
    void clear();

    // True while undo or redo puts objects back.
    bool isUndoing() const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// The undo controller of the current document; null when there is no document.
MorvUndoController* curDocUndoController();
