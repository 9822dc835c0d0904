#pragma once

#include "KtDbObject.h"

#include <memory>
#include <vector>

class KtDbDatabase;
class KtDbTransactionManager;

// One level of a nest of transactions. Objects reached through it are closed when the
// outermost transaction ends; abort puts back every object it changed, erased or created.
class KtDbTransaction {
public:
    ~KtDbTransaction();
    Morv::ErrorStatus getObject(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                bool openErased = false);
    KtDbTransactionManager* transactionManager() const { return manager_; }

private:
    friend class KtDbTransactionManager;
    explicit KtDbTransaction(KtDbTransactionManager* m);
    struct Data;
    KtDbTransactionManager* manager_;
    std::unique_ptr<Data> d_;
};

class KtDbTransactionManager {
public:
    explicit KtDbTransactionManager(KtDbDatabase* db);
    ~KtDbTransactionManager();

    KtDbTransaction* startTransaction();
    // Commits the innermost transaction.
    Morv::ErrorStatus endTransaction();
    // Aborts the innermost transaction: its changes are undone.
    Morv::ErrorStatus abortTransaction();
    int numActiveTransactions() const;
    KtDbTransaction* topTransaction() const;

    // Opens through the innermost transaction; the object stays open until the outermost
    // transaction ends, and a second request returns the same object.
    Morv::ErrorStatus getObject(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                bool openErased = false);
    template <class T>
    Morv::ErrorStatus getObject(T*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                bool openErased = false) {
        KtDbObject* o = nullptr;
        Morv::ErrorStatus es = getObject(o, id, mode, openErased);
        if (es == Morv::eOk && !o->isKindOf(T::desc()))
            es = Morv::eNotThatKindOfClass;
        obj = es == Morv::eOk ? static_cast<T*>(o) : nullptr;
        return es;
    }
    // Hands a new object (already in the database and open) to the innermost transaction,
    // which closes it at the end; add false takes it back.
    Morv::ErrorStatus addNewlyCreatedDBRObject(KtDbObject* obj, bool add = true);

    KtDbDatabase* database() const { return db_; }

private:
    friend class KtDbTransaction;
    class Recorder;
    KtDbDatabase* db_;
    std::vector<std::unique_ptr<KtDbTransaction>> stack_;
    std::unique_ptr<Recorder> recorder_;
    void closeAll(KtDbTransaction* t);
};
