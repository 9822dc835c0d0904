#pragma once

#include "KtRxObject.h"

class KtDbObject;

// Hears what happens to the objects it is attached to (KtDbObject::addReactor). The
// reactor is not owned; it stays attached until removed or until the database goes.
class KtDbObjectReactor : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtDbObjectReactor)
public:
    // The object was opened for write (or an open for read was upgraded).
    virtual void openedForModify(const KtDbObject*) {}
    // A written object was closed, or a change to it was put back by abort or undo.
    virtual void modified(const KtDbObject*) {}
    // Any close of the object, after modified when it was written.
    virtual void objectClosed(const KtDbObject*) {}
    // erased is true when the object was erased, false when it was unerased.
    virtual void erased(const KtDbObject*, bool /*erased*/) {}
};
