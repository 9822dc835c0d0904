// The palette edit scope of the host application service: a palette changes the drawing
// between commands, where nothing would otherwise record the change for UNDO.

#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "MorvUndoController.h"

#include <algorithm>

namespace {

// The document is still open: a palette edit may outlive the drawing it began on when the
// change closed it (it never should, but the undo of a closed drawing is gone).
bool isOpen(const KtApDocument* doc) {
    KtApDocManager* docs = ktDocManagerPtr();
    for (int i = 0; i < docs->documentCount(); ++i)
        if (docs->document(i) == doc)
            return true;
    return false;
}

} // namespace

bool BriskoHostServices::beginPaletteEdit() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    MorvUndoController* undo = doc ? doc->undoController() : nullptr;
    if (!undo)
        return false;
    // The group is named after the command that shows the palette, which is what UNDO
    // reports when it takes the change back.
    undo->beginCommand("LAYER");
    paletteEdits_.push_back(doc);
    return true;
}

long BriskoHostServices::markPaletteEdit() {
    if (paletteEdits_.empty() || !isOpen(paletteEdits_.back()))
        return 0;
    MorvUndoController* undo = paletteEdits_.back()->undoController();
    if (!undo || undo->putSubCommandKnote() != Morv::eOk)
        return 0;
    ++openMarks_;
    return undo->subCommandKnoteCount();
}

void BriskoHostServices::endPaletteEditMark(long mark) {
    if (mark <= 0 || openMarks_ == 0 || paletteEdits_.empty() || !isOpen(paletteEdits_.back()))
        return;
    MorvUndoController* undo = paletteEdits_.back()->undoController();
    if (undo && undo->subCommandKnoteCount() == mark)
        --openMarks_;
}

void BriskoHostServices::endPaletteEdit() {
    if (paletteEdits_.empty())
        return;
    KtApDocument* doc = paletteEdits_.back();
    paletteEdits_.pop_back();
    if (paletteEdits_.empty())
        openMarks_ = 0;
    if (!isOpen(doc))
        return;
    if (MorvUndoController* undo = doc->undoController())
        undo->endCommand();
}
