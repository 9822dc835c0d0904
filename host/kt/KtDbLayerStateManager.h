#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

class KtDbDatabase;

// The drawing's layer states: one xrecord per state in the dictionary "ACAD_LAYERSTATES" of
// the layer table's extension dictionary.
class KtDbLayerStateManager {
public:
    explicit KtDbLayerStateManager(KtDbDatabase* db) : db_(db) {}
    KtDbDatabase* database() const { return db_; }
    // The layer states dictionary; with create, it (and the extension dictionary holding it)
    // is made when missing. Null when it does not exist and create is false.
    KtDbObjectId layerStatesDictionaryId(bool createIfNotPresent = false);

private:
    KtDbDatabase* db_;
};
