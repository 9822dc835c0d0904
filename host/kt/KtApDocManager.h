#pragma once

#include "KtDbObjectId.h"
#include "KtRxObject.h"
#include "MorvErrorStatus.h"

#include <memory>
#include <string>
#include <vector>

class KtDbDatabase;
class KtApDocument;
class MorvUndoController;
struct KtDbFileReport;

// Lock modes of a document. An edit takes the lock for its duration.
namespace KtAp {
enum DocLockMode {
    kNone = 0,
    kAutoWrite = 1,
    kNotLocked = 2,
    kWrite = 4,
    kProtectedAutoWrite = 8,
    kRead = 0x10,
    kXWrite = 0x20
};
}

// An open drawing: its database, its file and its undo.
class KtApDocument {
public:
    KtDbDatabase* database() const;
    // The file the drawing was read from or last saved to; empty for a new drawing that
    // was never saved.
    const std::string& fileName() const;
    // The name shown to the user: the file name without folder, or "DrawingN.dxf".
    const std::string& docTitle() const;
    MorvUndoController* undoController() const;

    // Document locks nest. The host application service says whether a lock is needed at
    // all; when it is not, locking succeeds and nothing is held.
    Morv::ErrorStatus lockDocument(KtAp::DocLockMode mode = KtAp::kWrite);
    Morv::ErrorStatus unlockDocument();
    KtAp::DocLockMode lockMode() const;
    int lockCount() const;

    // The pick-first selection: the objects chosen before a command (KtEdPickFirst.h).
    const std::vector<KtDbObjectId>& pickFirst() const;
    void setPickFirst(std::vector<KtDbObjectId> ids);

    ~KtApDocument();
    KtApDocument(const KtApDocument&) = delete;
    KtApDocument& operator=(const KtApDocument&) = delete;

private:
    friend class KtApDocManager;
    KtApDocument();
    struct Data;
    std::unique_ptr<Data> d_;
};

// Takes the document lock for a scope and gives it back on every way out.
class KtApDocLockScope {
public:
    explicit KtApDocLockScope(KtApDocument* doc, KtAp::DocLockMode mode = KtAp::kWrite);
    ~KtApDocLockScope();
    KtApDocLockScope(const KtApDocLockScope&) = delete;
    KtApDocLockScope& operator=(const KtApDocLockScope&) = delete;
    Morv::ErrorStatus status() const { return status_; }

private:
    KtApDocument* doc_;
    Morv::ErrorStatus status_;
};

// Hears documents come, become current and go. Not owned by the manager.
class KtApDocManagerReactor : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtApDocManagerReactor)
public:
    virtual void documentCreated(KtApDocument*) {}
    // The document became the current one.
    virtual void documentActivated(KtApDocument*) {}
    // The document is about to close; its database is still there.
    virtual void documentToBeDestroyed(KtApDocument*) {}
};

// The open documents and the current one. The working database of the list interface
// (ktdbWorkingDatabase) is always the current document's database.
class KtApDocManager {
public:
    KtApDocManager();
    ~KtApDocManager();
    KtApDocManager(const KtApDocManager&) = delete;
    KtApDocManager& operator=(const KtApDocManager&) = delete;

    KtApDocument* curDocument() const;
    KtApDocument* mdiActiveDocument() const { return curDocument(); }
    int documentCount() const;
    KtApDocument* document(int index) const;
    // The document whose database this is; null when none.
    KtApDocument* document(const KtDbDatabase* db) const;

    // A new drawing from nothing (empty templatePath) or from a template drawing; it
    // becomes current.
    Morv::ErrorStatus newDocument(KtApDocument*& doc, const std::string& templatePath = {},
                                  KtDbFileReport* report = nullptr);
    // Opens a drawing; it becomes current. A drawing that is already open is made current
    // instead of being read twice.
    Morv::ErrorStatus openDocument(KtApDocument*& doc, const std::string& path,
                                   KtDbFileReport* report = nullptr);
    // Saves to the document's file; eInvalidInput for a drawing that has none yet.
    Morv::ErrorStatus saveDocument(KtApDocument* doc, KtDbFileReport* report = nullptr);
    // Saves to path, which becomes the document's file.
    Morv::ErrorStatus saveDocumentAs(KtApDocument* doc, const std::string& path,
                                     KtDbFileReport* report = nullptr);
    // Closes without saving. When it was current, the most recently opened other document
    // becomes current (none when it was the last).
    Morv::ErrorStatus closeDocument(KtApDocument* doc);
    // Closes every document (the host quits).
    void closeAll();
    Morv::ErrorStatus activateDocument(KtApDocument* doc);
    Morv::ErrorStatus setCurDocument(KtApDocument* doc) { return activateDocument(doc); }

    void addReactor(KtApDocManagerReactor* r);
    void removeReactor(KtApDocManagerReactor* r);

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// The host's document manager; it lives for the whole process.
KtApDocManager* ktDocManagerPtr();
