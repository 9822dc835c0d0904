/*
 * Keeps the open drawings, each owning its database and undo controller, and the current one,
 * whose database is also made the working database. Creating, opening, closing and activating
 * notify the registered reactors through a copy of their list, so a reactor may unregister while
 * it is being called. Document locks form a nested stack; each level records kNotLocked when the
 * host says no lock is needed, and KtApDocLockScope pushes a level on construction and pops it on
 * destruction if the push succeeded. Closing the current document activates the most recently
 * opened one that is left.
 */
#include "KtApDocManager.h"

#include "BriskoSettings.h"
#include "KtDbDatabase.h"
#include "KtDbXref.h"
#include "KtEdInput.h"
#include "MorvUndoController.h"
#include "ktds.h"

#include <algorithm>
#include <filesystem>

KTRX_DEFINE_MEMBERS(KtApDocManagerReactor, KtRxObject)

// ---- Documents ---------------------------------------------------------------------------

struct KtApDocument::Data {
    // The undo controller refers to the database, so it is declared after it and goes first.
    std::unique_ptr<KtDbDatabase> db;
    std::unique_ptr<MorvUndoController> undo;
    std::string fileName;
    std::string title;
    int lockCount = 0;
    // Per level of the nest: the mode, or kNotLocked when no lock was needed.
    std::vector<KtAp::DocLockMode> locks;
    std::vector<KtDbObjectId> pickFirst;
};

KtApDocument::KtApDocument() : d_(std::make_unique<Data>()) {}
KtApDocument::~KtApDocument() = default;

KtDbDatabase* KtApDocument::database() const {
    return d_->db.get();
}
const std::string& KtApDocument::fileName() const {
    return d_->fileName;
}
const std::string& KtApDocument::docTitle() const {
    return d_->title;
}
MorvUndoController* KtApDocument::undoController() const {
    return d_->undo.get();
}

// kNone and kNotLocked are refused. Every accepted call pushes one level, even when no lock is
// needed, so each unlockDocument pairs with one lockDocument.
Morv::ErrorStatus KtApDocument::lockDocument(KtAp::DocLockMode mode) {
    if (mode == KtAp::kNone || mode == KtAp::kNotLocked)
        return Morv::eInvalidInput;
    d_->locks.push_back(briskoHostServices()->isDocumentLockNeeded() ? mode : KtAp::kNotLocked);
    return Morv::eOk;
}

// Pops the innermost level; unlocking with no level open is an error.
Morv::ErrorStatus KtApDocument::unlockDocument() {
    if (d_->locks.empty())
        return Morv::eInvalidInput;
    d_->locks.pop_back();
    return Morv::eOk;
}

// The innermost level that really locked decides, and levels pushed as kNotLocked are skipped,
// e.g. [M, kNotLocked] gives M.
KtAp::DocLockMode KtApDocument::lockMode() const {
    for (auto it = d_->locks.rbegin(); it != d_->locks.rend(); ++it)
        if (*it != KtAp::kNotLocked)
            return *it;
    return KtAp::kNotLocked;
}

// Counts only the levels that took a lock, so it can be less than the nesting depth: [M,
// kNotLocked, M] gives 2.
int KtApDocument::lockCount() const {
    return static_cast<int>(
        std::count_if(d_->locks.begin(), d_->locks.end(),
                      [](KtAp::DocLockMode m) { return m != KtAp::kNotLocked; }));
}

const std::vector<KtDbObjectId>& KtApDocument::pickFirst() const {
    return d_->pickFirst;
}

void KtApDocument::setPickFirst(std::vector<KtDbObjectId> ids) {
    d_->pickFirst = std::move(ids);
}

// A null document gives eNoDatabase and a refused mode its error. In either case the destructor
// does not unlock, so a level is popped only if this scope pushed it.
KtApDocLockScope::KtApDocLockScope(KtApDocument* doc, KtAp::DocLockMode mode)
    : doc_(doc), status_(doc ? doc->lockDocument(mode) : Morv::eNoDatabase) {}

KtApDocLockScope::~KtApDocLockScope() {
    if (status_ == Morv::eOk)
        doc_->unlockDocument();
}

// ---- The manager -------------------------------------------------------------------------

struct KtApDocManager::Data {
    std::vector<std::unique_ptr<KtApDocument>> docs; // in the order they were opened
    KtApDocument* current = nullptr;
    std::vector<KtApDocManagerReactor*> reactors;
    int untitled = 0; // the number of the last "DrawingN"

    // Reactors may remove themselves (or others) while hearing an event.
    template <class F> void notify(F&& call) {
        // Each reactor is called only if it is still registered when its turn comes. One added
        // during the event is not called for it.
        const std::vector<KtApDocManagerReactor*> copy = reactors;
        for (KtApDocManagerReactor* r : copy)
            if (std::find(reactors.begin(), reactors.end(), r) != reactors.end())
                call(r);
    }
};

KtApDocManager::KtApDocManager() : d_(std::make_unique<Data>()) {}

// Closing here means reactors still registered hear documentToBeDestroyed for each drawing.
KtApDocManager::~KtApDocManager() {
    closeAll();
}

KtApDocument* KtApDocManager::curDocument() const {
    return d_->current;
}

int KtApDocManager::documentCount() const {
    return static_cast<int>(d_->docs.size());
}

// An index out of range gives null.
KtApDocument* KtApDocManager::document(int index) const {
    return index >= 0 && index < documentCount() ? d_->docs[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
}

KtApDocument* KtApDocManager::document(const KtDbDatabase* db) const {
    for (const auto& doc : d_->docs)
        if (doc->database() == db)
            return doc.get();
    return nullptr;
}

namespace {
// The last path part only, e.g. "/a/b/plan.dxf" gives "plan.dxf".
std::string fileTitle(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Two spellings of one file are the same drawing.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Empty names never match, so a drawing with no file is never taken as already open. A path
    // that does not exist sets ec and counts as different.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}
} // namespace

Morv::ErrorStatus KtApDocManager::newDocument(KtApDocument*& doc, const std::string& templatePath,
                                              KtDbFileReport* report) {
    doc = nullptr;
    std::unique_ptr<KtDbDatabase> db;
    if (templatePath.empty()) {
        db = std::make_unique<KtDbDatabase>(true);
    } else {
        // A template that cannot be read returns before any document is made, so nothing is
        // registered or notified.
        db = std::make_unique<KtDbDatabase>(false);
        Morv::ErrorStatus es = db->readDxfFile(templatePath, report);
        if (es != Morv::eOk)
            return es;
    }
    // Untitled numbers only grow: the first new drawing is Drawing1.dxf and the next Drawing2.dxf,
    // even if the first was closed.
    std::unique_ptr<KtApDocument> d(new KtApDocument());
    d->d_->db = std::move(db);
    d->d_->undo = std::make_unique<MorvUndoController>(d->d_->db.get());
    // A drawing made from a template is a new drawing: saving must ask for a name rather
    // than overwrite the template.
    d->d_->title = "Drawing" + std::to_string(++d_->untitled) + ".dxf";
    // The pointer is taken before the unique_ptr moves into the list; the document itself does not
    // move, so doc stays valid.
    doc = d.get();
    d_->docs.push_back(std::move(d));
    d_->notify([&](KtApDocManagerReactor* r) { r->documentCreated(doc); });
    // A new document always becomes the current one.
    return activateDocument(doc);
}

Morv::ErrorStatus KtApDocManager::openDocument(KtApDocument*& doc, const std::string& path,
                                               KtDbFileReport* report) {
    doc = nullptr;
    // A drawing that is already open is activated instead of read again, and report is left
    // untouched.
    for (const auto& open : d_->docs) {
        if (sameFile(open->fileName(), path)) {
            doc = open.get();
            return activateDocument(doc);
        }
    }
    auto db = std::make_unique<KtDbDatabase>(false);
    Morv::ErrorStatus es = db->readDxfFile(path, report);
    if (es != Morv::eOk)
        return es;
    // External references that cannot be resolved do not keep the drawing from opening;
    // the user is told which stayed unresolved.
    std::vector<std::string> xrefMessages;
    ktdbResolveXrefs(db.get(), ktedSupportFolders(), &xrefMessages);
    for (const std::string& m : xrefMessages) {
        if (report)
            report->warnings.push_back(m);
        else
            ktutPrintf("%s\n", m.c_str());
    }
    // The dependent records that resolving added are not changes of the user's.
    db->setUnmodified();
    std::unique_ptr<KtApDocument> d(new KtApDocument());
    d->d_->db = std::move(db);
    d->d_->undo = std::make_unique<MorvUndoController>(d->d_->db.get());
    d->d_->fileName = path;
    d->d_->title = fileTitle(path);
    doc = d.get();
    d_->docs.push_back(std::move(d));
    d_->notify([&](KtApDocManagerReactor* r) { r->documentCreated(doc); });
    return activateDocument(doc);
}

Morv::ErrorStatus KtApDocManager::saveDocument(KtApDocument* doc, KtDbFileReport* report) {
    // The lookup by database both rejects null and refuses a document that this manager does not
    // hold.
    if (!document(doc ? doc->database() : nullptr))
        return Morv::eInvalidInput;
    if (doc->fileName().empty()) {
        if (report)
            report->error = doc->docTitle() + " has no file yet; save it under a name";
        return Morv::eInvalidInput;
    }
    return doc->database()->saveAs(doc->fileName(), report);
}

Morv::ErrorStatus KtApDocManager::saveDocumentAs(KtApDocument* doc, const std::string& path,
                                                 KtDbFileReport* report) {
    if (!document(doc ? doc->database() : nullptr) || path.empty())
        return Morv::eInvalidInput;
    // Name and title change only after the file was written, so a failed save keeps the old ones.
    Morv::ErrorStatus es = doc->database()->saveAs(path, report);
    if (es != Morv::eOk)
        return es;
    doc->d_->fileName = path;
    doc->d_->title = fileTitle(path);
    return Morv::eOk;
}

Morv::ErrorStatus KtApDocManager::closeDocument(KtApDocument* doc) {
    auto it = std::find_if(d_->docs.begin(), d_->docs.end(),
                           [&](const auto& p) { return p.get() == doc; });
    if (it == d_->docs.end())
        return Morv::eInvalidInput;
    // Reactors hear of the close while the document is still listed and intact.
    d_->notify([&](KtApDocManagerReactor* r) { r->documentToBeDestroyed(doc); });
    // A reactor may have closed it meanwhile.
    it = std::find_if(d_->docs.begin(), d_->docs.end(),
                      [&](const auto& p) { return p.get() == doc; });
    if (it == d_->docs.end())
        return Morv::eOk;
    // Moved out before erasing, so the document lives until this call returns, after the current
    // pointer and working database have moved off it.
    std::unique_ptr<KtApDocument> gone = std::move(*it);
    d_->docs.erase(it);
    if (d_->current == doc) {
        d_->current = nullptr;
        // The working database is cleared first, so it no longer points at the database about to
        // be destroyed. Otherwise the newest remaining document becomes current.
        ktdbSetWorkingDatabase(nullptr);
        if (!d_->docs.empty())
            activateDocument(d_->docs.back().get());
    }
    return Morv::eOk;
}

void KtApDocManager::closeAll() {
    // Closes from the newest back. Each time the current one goes, the next newest is activated,
    // so reactors also hear activations while everything closes.
    while (!d_->docs.empty())
        closeDocument(d_->docs.back().get());
}

Morv::ErrorStatus KtApDocManager::activateDocument(KtApDocument* doc) {
    if (!doc || !document(doc->database()))
        return Morv::eInvalidInput;
    // The reactors are skipped only when both the current pointer and the working database already
    // match. If the working database was changed elsewhere, activating sets it again and notifies.
    if (d_->current == doc && ktdbWorkingDatabase() == doc->database())
        return Morv::eOk;
    d_->current = doc;
    ktdbSetWorkingDatabase(doc->database());
    d_->notify([&](KtApDocManagerReactor* r) { r->documentActivated(doc); });
    return Morv::eOk;
}

void KtApDocManager::addReactor(KtApDocManagerReactor* r) {
    // Null and duplicates are ignored, so each reactor hears an event at most once.
    if (r && std::find(d_->reactors.begin(), d_->reactors.end(), r) == d_->reactors.end())
        d_->reactors.push_back(r);
}

// Removing a reactor that is not registered does nothing.
void KtApDocManager::removeReactor(KtApDocManagerReactor* r) {
    d_->reactors.erase(std::remove(d_->reactors.begin(), d_->reactors.end(), r),
                       d_->reactors.end());
}

KtApDocManager* ktDocManagerPtr() {
    static KtApDocManager manager;
    return &manager;
}
