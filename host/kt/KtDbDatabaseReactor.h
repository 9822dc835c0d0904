#pragma once

#include "KtRxObject.h"

class KtDbDatabase;
class KtDbObject;

// Hears what happens to the objects of a database it was added to
// (KtDbDatabase::addReactor). A written object reports objectModified when it is closed;
// what an aborted transaction or an undo puts back is reported as it is put back.
// Callbacks may open the object for read; they must not change the database.
class KtDbDatabaseReactor : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtDbDatabaseReactor)
public:
    // A new object joined the database.
    virtual void objectAppended(const KtDbDatabase*, const KtDbObject*) {}
    // A new object was taken out again (its addition was aborted or undone).
    virtual void objectUnAppended(const KtDbDatabase*, const KtDbObject*) {}
    // An object that had been taken out came back (redo of its addition).
    virtual void objectReAppended(const KtDbDatabase*, const KtDbObject*) {}
    virtual void objectModified(const KtDbDatabase*, const KtDbObject*) {}
    // erased is true when the object was erased, false when it was unerased.
    virtual void objectErased(const KtDbDatabase*, const KtDbObject*, bool /*erased*/) {}
    // The layer table changed as a whole (many layers at once): whoever shows layers reads
    // the table again instead of following each record. See ktedAnnounceLayerTableChanged.
    virtual void layerTableChanged(const KtDbDatabase*) {}
    // The database is being destroyed; the reactor is dropped from it.
    virtual void goodbye(const KtDbDatabase*) {}
};
