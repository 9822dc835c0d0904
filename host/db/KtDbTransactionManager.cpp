/*
 * Keeps a stack of nested transactions over one database. Each level saves the state of every slot
 * before its first change, and the header variables before their first change. A Recorder sits in
 * the database's recorders list while any transaction is open, and saves only into the top
 * transaction. Ending an inner level hands its saved states and opened objects to the parent,
 * while ending the outermost level closes every object opened. Aborting puts the saved states back
 * in reverse order, restores the header, closes the level's objects and, at the outermost level,
 * resets the change count.
 */
#include "KtDbTransactionManager.h"

#include "KtDbDatabaseImpl.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

struct KtDbTransaction::Data {
    std::vector<KtDbSlot*> order; // snapshot order, for a deterministic abort
    std::unordered_map<KtDbSlot*, KtDbObjectState> before;
    std::vector<KtDbObject*> opened;
    std::optional<KtDbTagList> header; // the header variables before the first change

    // The first state saved for a slot wins. Later saves are ignored, so before holds the slot as
    // it was when this level first touched it.
    void keep(KtDbSlot* s, KtDbObjectState st) {
        if (before.emplace(s, std::move(st)).second)
            order.push_back(s);
    }
};

KtDbTransaction::KtDbTransaction(KtDbTransactionManager* m)
    : manager_(m), d_(std::make_unique<Data>()) {}

KtDbTransaction::~KtDbTransaction() = default;

Morv::ErrorStatus KtDbTransaction::getObject(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                             bool openErased) {
    return manager_->getObject(obj, id, mode, openErased);
}

class KtDbTransactionManager::Recorder : public KtDbChangeRecorder {
public:
    explicit Recorder(KtDbTransactionManager* m) : m_(m) {}
    // The count check avoids capturing a slot's state again once it is saved at this level.
    void willChange(KtDbSlot* s) override {
        if (KtDbTransaction* t = m_->topTransaction())
            if (!t->d_->before.count(s))
                t->d_->keep(s, KtDbDatabase::Impl::captureState(s));
    }
    // The whole header list is copied once, on the first header change within this level.
    void willChangeHeader() override {
        if (KtDbTransaction* t = m_->topTransaction())
            if (!t->d_->header)
                t->d_->header = m_->db_->impl().header;
    }
    // A slot added in this transaction is saved as not having existed.
    void wasAdded(KtDbSlot* s) override {
        if (KtDbTransaction* t = m_->topTransaction()) {
            KtDbObjectState st;
            st.existed = false;
            t->d_->keep(s, std::move(st));
        }
    }

private:
    KtDbTransactionManager* m_;
};

KtDbTransactionManager::KtDbTransactionManager(KtDbDatabase* db)
    : db_(db), recorder_(std::make_unique<Recorder>(this)) {}

// Aborts every open level, innermost first.
KtDbTransactionManager::~KtDbTransactionManager() {
    while (!stack_.empty())
        abortTransaction();
}

// Only the outermost level registers the recorder and saves the change count that an outermost
// abort restores.
KtDbTransaction* KtDbTransactionManager::startTransaction() {
    if (stack_.empty()) {
        db_->impl().recorders.push_back(recorder_.get());
        db_->impl().changesAtTransactionStart = db_->impl().changes;
    }
    stack_.push_back(std::unique_ptr<KtDbTransaction>(new KtDbTransaction(this)));
    return stack_.back().get();
}

int KtDbTransactionManager::numActiveTransactions() const {
    return static_cast<int>(stack_.size());
}

KtDbTransaction* KtDbTransactionManager::topTransaction() const {
    return stack_.empty() ? nullptr : stack_.back().get();
}

// Each object's transaction flag is cleared before close is called on it.
void KtDbTransactionManager::closeAll(KtDbTransaction* t) {
    for (KtDbObject* o : t->d_->opened) {
        KtDbObjectAccess::inTransaction(o) = false;
        o->close();
    }
    t->d_->opened.clear();
}

static void forgetRecorder(KtDbDatabase* db, KtDbChangeRecorder* r) {
    auto& rs = db->impl().recorders;
    rs.erase(std::remove(rs.begin(), rs.end(), r), rs.end());
}

// Ending a level commits nothing itself. An inner level is merged into its parent, and only the
// outermost level unregisters the recorder and closes the objects.
Morv::ErrorStatus KtDbTransactionManager::endTransaction() {
    if (stack_.empty())
        return Morv::eNotInTransaction;
    std::unique_ptr<KtDbTransaction> t = std::move(stack_.back());
    stack_.pop_back();
    if (!stack_.empty()) {
        // The parent now answers for what the child changed and opened.
        KtDbTransaction::Data& p = *stack_.back()->d_;
        for (KtDbSlot* s : t->d_->order)
            p.keep(s, std::move(t->d_->before[s]));
        p.opened.insert(p.opened.end(), t->d_->opened.begin(), t->d_->opened.end());
        if (!p.header && t->d_->header)
            p.header = std::move(t->d_->header);
        return Morv::eOk;
    }
    forgetRecorder(db_, recorder_.get());
    closeAll(t.get());
    return Morv::eOk;
}

// Saved states are restored newest first. When this was the outermost level, the recorder is
// removed before any restore runs.
Morv::ErrorStatus KtDbTransactionManager::abortTransaction() {
    if (stack_.empty())
        return Morv::eNotInTransaction;
    std::unique_ptr<KtDbTransaction> t = std::move(stack_.back());
    stack_.pop_back();
    if (stack_.empty())
        forgetRecorder(db_, recorder_.get());
    KtDbDatabase::Impl& impl = db_->impl();
    for (auto it = t->d_->order.rbegin(); it != t->d_->order.rend(); ++it)
        impl.restoreState(*it, t->d_->before[*it]);
    if (t->d_->header)
        impl.header = std::move(*t->d_->header);
    closeAll(t.get());
    if (stack_.empty())
        impl.changes = impl.changesAtTransactionStart;
    return Morv::eOk;
}

// An object already held by a transaction is returned again. Upgrading it to write is refused
// unless this is its only reader, and the flag is cleared only while upgradeOpen runs. Any other
// object is opened normally and added to the top level's list, so it is closed when the outermost
// level ends or this level is aborted.
Morv::ErrorStatus KtDbTransactionManager::getObject(KtDbObject*& obj, KtDbObjectId id,
                                                    KtDb::OpenMode mode, bool openErased) {
    obj = nullptr;
    if (stack_.empty())
        return Morv::eNotInTransaction;
    KtDbSlot* s = id.slot();
    if (s && s->object && KtDbObjectAccess::inTransaction(s->object.get())) {
        KtDbObject* o = s->object.get();
        if (s->erased && !openErased)
            return Morv::eWasErased;
        if (mode == KtDb::kForWrite && !o->isWriteEnabled()) {
            if (KtDbObjectAccess::readers(o) != 1)
                return Morv::eWasOpenForRead;
            KtDbObjectAccess::inTransaction(o) = false;
            Morv::ErrorStatus es = o->upgradeOpen();
            KtDbObjectAccess::inTransaction(o) = true;
            if (es != Morv::eOk)
                return es;
        } else if (mode == KtDb::kForWrite) {
            // Already writable for an outer level: an inner level that is aborted must still
            // put back what it changes from here on.
            recorder_->willChange(s);
        }
        obj = o;
        return Morv::eOk;
    }
    Morv::ErrorStatus es = ktdbOpenObjectImpl(obj, id, mode, openErased, nullptr);
    if (es != Morv::eOk)
        return es;
    KtDbObjectAccess::inTransaction(obj) = true;
    stack_.back()->d_->opened.push_back(obj);
    return Morv::eOk;
}

// With add, the object joins the top level's opened list unless some level already holds it, so it
// is never listed twice. Without add, it is removed from the top level's list only, and its flag
// is cleared.
Morv::ErrorStatus KtDbTransactionManager::addNewlyCreatedDBRObject(KtDbObject* obj, bool add) {
    if (stack_.empty())
        return Morv::eNotInTransaction;
    if (!obj || obj->objectId().isNull())
        return Morv::eInvalidInput;
    auto& opened = stack_.back()->d_->opened;
    if (add) {
        if (!KtDbObjectAccess::inTransaction(obj)) {
            KtDbObjectAccess::inTransaction(obj) = true;
            opened.push_back(obj);
        }
    } else {
        opened.erase(std::remove(opened.begin(), opened.end(), obj), opened.end());
        KtDbObjectAccess::inTransaction(obj) = false;
    }
    return Morv::eOk;
}
