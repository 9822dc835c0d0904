#pragma once

#include "KtDbDatabase.h"
#include "KtDbTransactionManager.h"

// A transaction nested in the caller's (or the outermost one) for host code that changes a
// drawing as one step: everything is opened through it, so that objects the caller's
// transaction holds open are reached, not refused. Ended by commit; abandoned, it puts back
// what it changed.
class KtDbNestedTransaction {
public:
    explicit KtDbNestedTransaction(KtDbDatabase* db) : tm_(db->transactionManager()) {
        tm_->startTransaction();
    }
    ~KtDbNestedTransaction() {
        if (!ended_)
            tm_->abortTransaction();
    }
    KtDbNestedTransaction(const KtDbNestedTransaction&) = delete;
    KtDbNestedTransaction& operator=(const KtDbNestedTransaction&) = delete;

    template <class T> Morv::ErrorStatus open(T*& obj, KtDbObjectId id, KtDb::OpenMode mode) {
        return tm_->getObject(obj, id, mode);
    }
    void adopt(KtDbObject* obj) { tm_->addNewlyCreatedDBRObject(obj); }
    Morv::ErrorStatus commit() {
        ended_ = true;
        return tm_->endTransaction();
    }

private:
    KtDbTransactionManager* tm_;
    bool ended_ = false;
};
