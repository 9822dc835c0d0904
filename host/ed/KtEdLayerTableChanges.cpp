/*
 * Tells the given drawing, or else the current document's, that its layer table changed; with
 * neither, nothing happens.
 */
#include "KtEdLayerTableChanges.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"

void ktedAnnounceLayerTableChanged(KtDbDatabase* db) {
    if (!db) {
        KtApDocManager* docs = ktDocManagerPtr();
        KtApDocument* doc = docs ? docs->curDocument() : nullptr;
        db = doc ? doc->database() : nullptr;
    }
    if (db)
        db->notifyLayerTableChanged();
}
