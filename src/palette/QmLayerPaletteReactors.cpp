/*
 * Carries the host's notifications to the layer palette through four reactors: a document-manager
 * reactor, one database reactor and one layer-table object reactor shared by every followed
 * drawing, and an editor reactor for commands and system variables. Each handler looks the palette
 * up anew through the function pointers of its QmLayerPaletteLinks and does nothing when that
 * gives null, so the reactors can exist before or after the palette set. The document reactor owns
 * the two drawing reactors and the set of attached drawings, which the database reactor also edits
 * when a drawing says goodbye. Commands are counted per document in the busy map, which
 * qmIsDocumentBusy reads through the module's document reactor.
 */
#include "palette/QmLayerPaletteReactors.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbObject.h"
#include "KtEdSysVar.h"
#include "frame/QmLayerAppsModule.h"

#include <vector>

// Defined with the palette set: the palette of the module, while it exists.
QmLayerPaletteSite* qmModulePaletteSite();

namespace {

// Null when the module holds no document reactor; every caller checks before using it.
QmLayerPaletteDocReactor* moduleDocumentReactor() {
    return QmLayerAppsModule::instance().documentReactor().get<QmLayerPaletteDocReactor>();
}

// Null when no document is current, so sysVarChanged may hand the core no drawing.
KtDbDatabase* currentDatabase() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    return doc ? doc->database() : nullptr;
}

// The filters live in dictionaries below the layer table's extension dictionary, a filter
// or its parts at most a few levels further down.
bool isFilterObject(const KtDbDatabase* db, const KtDbObject* obj) {
    // A database without a layer table, or a table without an extension dictionary, has no
    // filters: filters stays null and every object falls through to false.
    const KtDbObject* table = ktdbStubObject(db->layerTableId());
    const KtDbObjectId filters = table ? table->extensionDictionary() : KtDbObjectId();
    // The extension dictionary itself is not counted; only what hangs below it is.
    if (filters.isNull() || obj->objectId() == filters)
        return false;
    KtDbObjectId owner = obj->ownerId();
    // At most four owners are walked. A filter dictionary owned directly by the extension
    // dictionary matches at level 0 and a part two levels lower at level 2; anything deeper, or
    // whose owner lookup gives null, is not a filter object.
    for (int level = 0; level < 4 && !owner.isNull(); ++level) {
        if (owner == filters)
            return true;
        const KtDbObject* up = ktdbStubObject(owner);
        owner = up ? up->ownerId() : KtDbObjectId();
    }
    return false;
}

} // namespace

QmLayerPaletteLinks QmLayerPaletteLinks::module() {
    QmLayerPaletteLinks links;
    links.site = qmModulePaletteSite;
    links.documentReactor = moduleDocumentReactor;
    return links;
}

// The first matching check wins, so a layer record is kLayer even though the layer table owns it.
// Only objects that are neither layers, viewports, the table nor entities pay for the owner walk;
// null input is kOther.
QmPaletteObjectKind qmPaletteObjectKind(const KtDbDatabase* db, const KtDbObject* obj) {
    if (!db || !obj)
        return QmPaletteObjectKind::kOther;
    if (KtDbLayerTableRecord::cast(obj))
        return QmPaletteObjectKind::kLayer;
    if (KtDbViewport::cast(obj))
        return QmPaletteObjectKind::kViewport;
    if (obj->objectId() == db->layerTableId())
        return QmPaletteObjectKind::kLayerTable;
    // Entities are by far the most frequent and never part of the filters.
    if (KtDbEntity::cast(obj))
        return QmPaletteObjectKind::kOther;
    return isFilterObject(db, obj) ? QmPaletteObjectKind::kFilterDictionary
                                   : QmPaletteObjectKind::kOther;
}

// False when the module has no document reactor, so then no document ever counts as busy.
bool qmIsDocumentBusy(const KtApDocument* doc) {
    const QmLayerPaletteDocReactor* reactor = moduleDocumentReactor();
    return reactor && reactor->busyMap().isBusy(doc);
}

// ---- Object reactor -----------------------------------------------------------------------

void QmLayerPaletteObjectReactor::openedForModify(const KtDbObject* obj) {
    // The site is looked up on every call because the palette set may have been made or destroyed
    // since this reactor was attached.
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    if (site)
        site->paletteCore().openedForModify(qmPaletteObjectKind(obj->database(), obj),
                                            site->paletteVisibility());
}

void QmLayerPaletteObjectReactor::objectClosed(const KtDbObject* obj) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    if (site)
        site->paletteCore().objectClosed(qmPaletteObjectKind(obj->database(), obj),
                                         site->paletteVisibility());
}

// Layers and viewports are followed through the database reactor, which hears every
// object of the drawing; only the layer table carries this reactor, so a change reported
// here is the table's own and needs no refresh of rows.
void QmLayerPaletteObjectReactor::modified(const KtDbObject*) {}

// ---- Database reactor ---------------------------------------------------------------------

void QmLayerPaletteDbReactor::appeared(const KtDbDatabase* db, const KtDbObject* obj) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    if (site)
        site->paletteCore().objectAppeared(qmPaletteObjectKind(db, obj), obj->objectId(),
                                           site->paletteVisibility());
}

void QmLayerPaletteDbReactor::went(const KtDbDatabase* db, const KtDbObject* obj) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    if (site)
        site->paletteCore().objectWent(qmPaletteObjectKind(db, obj), obj->objectId(),
                                       site->paletteVisibility());
}

void QmLayerPaletteDbReactor::objectAppended(const KtDbDatabase* db, const KtDbObject* obj) {
    appeared(db, obj);
}

// Re-appending is reported to the core exactly like a fresh append.
void QmLayerPaletteDbReactor::objectReAppended(const KtDbDatabase* db, const KtDbObject* obj) {
    appeared(db, obj);
}

void QmLayerPaletteDbReactor::objectUnAppended(const KtDbDatabase* db, const KtDbObject* obj) {
    went(db, obj);
}

void QmLayerPaletteDbReactor::objectErased(const KtDbDatabase* db, const KtDbObject* obj,
                                           bool erased) {
    // erased false means the object came back from erasure, so it counts as appearing again.
    erased ? went(db, obj) : appeared(db, obj);
}

void QmLayerPaletteDbReactor::objectModified(const KtDbDatabase* db, const KtDbObject* obj) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    if (site)
        site->paletteCore().objectModified(qmPaletteObjectKind(db, obj), obj->objectId(),
                                           site->paletteVisibility());
}

void QmLayerPaletteDbReactor::layerTableChanged(const KtDbDatabase* db) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    // The const_cast is there because the core's layerTableChanged takes a mutable database.
    if (site)
        site->paletteCore().layerTableChanged(const_cast<KtDbDatabase*>(db),
                                              site->paletteVisibility(), site->shownDatabase());
}

void QmLayerPaletteDbReactor::goodbye(const KtDbDatabase* db) {
    // attached_ points at the document reactor's own set. Removing the dying drawing here makes a
    // later detach of it return at once instead of removing reactors from a database that is gone.
    if (attached_)
        attached_->erase(db);
    if (QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr)
        site->paletteCore().forgetDatabase(db);
}

// ---- Document reactor ---------------------------------------------------------------------

QmLayerPaletteDocReactor::QmLayerPaletteDocReactor(KtApDocument* doc,
                                                   const QmLayerPaletteLinks& links)
    : links_(links) {
    ktDocManagerPtr()->addReactor(this);
    KtApDocManager* docs = ktDocManagerPtr();
    // Every open document enters the busy map and has its drawing followed. doc is normally among
    // them; attaching it again does nothing because attach skips drawings already in attached_.
    for (int i = 0; i < docs->documentCount(); ++i) {
        busy_.add(docs->document(i));
        attach(docs->document(i)->database());
    }
    if (doc)
        attach(doc->database());
}

QmLayerPaletteDocReactor::~QmLayerPaletteDocReactor() {
    ktDocManagerPtr()->removeReactor(this);
    // detach erases from attached_, so the loop walks a copy; erasing from the set while iterating
    // it would invalidate the iterator.
    std::vector<const KtDbDatabase*> dbs(attached_.begin(), attached_.end());
    for (const KtDbDatabase* db : dbs)
        detach(const_cast<KtDbDatabase*>(db));
    busy_.clear();
}

void QmLayerPaletteDocReactor::attach(KtDbDatabase* db) {
    if (!db)
        return;
    // The two drawing reactors are made once, on the first non-null drawing, and shared by all
    // drawings after that. The database reactor gets the address of attached_ so its goodbye can
    // prune it.
    if (!objects_) {
        objects_ = std::make_unique<QmLayerPaletteObjectReactor>(links_);
        database_ = std::make_unique<QmLayerPaletteDbReactor>(links_, objects_.get(), &attached_);
    }
    // A drawing already followed is not given the reactors a second time, so repeated
    // documentCreated and documentActivated calls add nothing.
    if (!attached_.insert(db).second)
        return;
    db->addReactor(database_.get());
    // When the layer table cannot be opened, the drawing is still followed, through the database
    // reactor alone.
    if (KtDbObject* table = ktdbStubObject(db->layerTableId()))
        table->addReactor(objects_.get());
}

void QmLayerPaletteDocReactor::detach(KtDbDatabase* db) {
    // A drawing never attached, or already removed by goodbye, leaves both reactors untouched.
    if (!db || !attached_.erase(db))
        return;
    db->removeReactor(database_.get());
    if (KtDbObject* table = ktdbStubObject(db->layerTableId()))
        table->removeReactor(objects_.get());
}

void QmLayerPaletteDocReactor::documentCreated(KtApDocument* doc) {
    // Only attaches here; the document enters the busy map when it is activated.
    if (doc)
        attach(doc->database());
}

void QmLayerPaletteDocReactor::documentActivated(KtApDocument* doc) {
    if (!doc)
        return;
    busy_.add(doc);
    attach(doc->database());
    // The attach above runs whether or not a palette exists, so the drawing is already followed
    // when a palette appears later. The core hears of the activation only while a palette exists.
    if (QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr)
        site->paletteCore().documentActivated(doc->database(), site->paletteVisibility(),
                                              site->shownDatabase());
}

// The busy count and the reactors go with the document whether or not there is a palette:
// a later document that happened to get the same address must not start out busy.
void QmLayerPaletteDocReactor::documentToBeDestroyed(KtApDocument* doc) {
    if (!doc)
        return;
    if (QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr) {
        // The window drops what it holds of the document before the core forgets the drawing's
        // database.
        site->dropDocument(doc);
        site->paletteCore().forgetDatabase(doc->database());
    }
    busy_.remove(doc);
    detach(doc->database());
}

// ---- Editor reactor -----------------------------------------------------------------------

QmLayerPaletteEditorReactor::QmLayerPaletteEditorReactor(const QmLayerPaletteLinks& links)
    : links_(links) {
    ktedEditor()->addReactor(this);
}

QmLayerPaletteEditorReactor::~QmLayerPaletteEditorReactor() {
    ktedEditor()->removeReactor(this);
}

void QmLayerPaletteEditorReactor::commandWillStart(const char* globalName) {
    // A command is recorded against whichever document is current when the editor reports it; a
    // null name is ignored.
    QmLayerPaletteDocReactor* docs = links_.documentReactor ? links_.documentReactor() : nullptr;
    if (docs && globalName)
        docs->busyMap().commandStarted(ktDocManagerPtr()->curDocument(), globalName);
}

void QmLayerPaletteEditorReactor::finished(const char* globalName) {
    QmLayerPaletteDocReactor* docs = links_.documentReactor ? links_.documentReactor() : nullptr;
    if (docs && globalName)
        docs->busyMap().commandFinished(ktDocManagerPtr()->curDocument(), globalName);
}

void QmLayerPaletteEditorReactor::commandEnded(const char* globalName) {
    // Ending and cancelling both close the command in the busy map.
    finished(globalName);
}

void QmLayerPaletteEditorReactor::commandCancelled(const char* globalName) {
    finished(globalName);
}

// A failed command is over as much as a cancelled one; without this the document would
// stay busy, and the palette closed to changes, for the rest of the session.
void QmLayerPaletteEditorReactor::commandFailed(const char* globalName) {
    finished(globalName);
}

void QmLayerPaletteEditorReactor::sysVarChanged(const char* varName, bool success) {
    QmLayerPaletteSite* site = links_.site ? links_.site() : nullptr;
    // Failed assignments and unnamed variables are ignored.
    if (!site || !varName || !success)
        return;
    // tilemode stays 1 for every variable but TILEMODE, so the core is passed true for them. Only
    // a TILEMODE change reads the live value, and 0 then gives false.
    int tilemode = 1;
    const std::string_view name(varName);
    if (name == "TILEMODE")
        ktedGetVarInt("TILEMODE", tilemode);
    site->paletteCore().sysVarChanged(name, site->paletteVisibility(), currentDatabase(),
                                      tilemode != 0);
}
