#pragma once

#include "KtDbObjectId.h"
#include "KtDbTagList.h"
#include "KtRxObject.h"
#include "MorvErrorStatus.h"

#include <new>
#include <string>

class KtDbObjectReactor;

namespace KtDb {
enum OpenMode { kForRead = 0, kForWrite = 1, kForNotify = 2 };
}

// Base of everything stored in a drawing. An object is its DXF type name and its groups in
// file order (KtDbTagList); subclasses add typed accessors over the groups they own and
// never keep a second copy of a value, so that a snapshot of the groups is a snapshot of
// the object (transactions and undo rely on this).
class KtDbObject : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtDbObject)
public:
    explicit KtDbObject(std::string_view dxfType);
    ~KtDbObject() override;
    KtDbObject(const KtDbObject&) = delete;
    KtDbObject& operator=(const KtDbObject&) = delete;
    // An object that a drawing made in its bulk memory (a load) is only destroyed here; the
    // memory goes back with the drawing's. Any other object is freed as usual.
    static void operator delete(KtDbObject* object, std::destroying_delete_t);

    const std::string& dxfName() const { return *type_; }
    KtDbObjectId objectId() const { return KtDbObjectId(slot_); }
    KtDbDatabase* database() const;
    KtDbHandle getHandle() const;
    // The owner: the first 330 group outside any 102 group.
    KtDbObjectId ownerId() const;
    Morv::ErrorStatus setOwnerId(KtDbObjectId owner);

    bool isReadEnabled() const { return readers_ > 0 || writer_ || notifier_; }
    bool isWriteEnabled() const { return writer_; }
    bool isNotifyEnabled() const { return notifier_; }
    bool isErased() const;
    bool isUndoing() const;
    bool isNewObject() const { return slot_ == nullptr; }

    Morv::ErrorStatus close();
    Morv::ErrorStatus upgradeOpen();
    Morv::ErrorStatus downgradeOpen();
    // Erases (true) or unerases (false); the object must be open for write.
    virtual Morv::ErrorStatus erase(bool erasing = true);

    const KtDbTagList& tags() const { return tags_; }
    // The groups for change; the object must be open for write (or not yet in a database).
    KtDbTagList& tagsForWrite();

    // Extension dictionary: the 360 inside the "{ACAD_XDICTIONARY" group.
    KtDbObjectId extensionDictionary() const;
    Morv::ErrorStatus createExtensionDictionary();
    // Reactors: the 330 groups inside "{ACAD_REACTORS".
    void addPersistentReactor(KtDbObjectId id);
    // Transient reactors: not stored in the drawing, not owned, kept once each.
    void addReactor(KtDbObjectReactor* r);
    void removeReactor(KtDbObjectReactor* r);

    // The object's handle value for a pointer group, "0" for the null id.
    static std::string handleText(KtDbObjectId id);
    // The object that a pointer value names in this object's database (null when none).
    KtDbObjectId idFromHandleText(std::string_view hex) const;

    // Called when the object's groups were replaced wholesale (load, abort, undo, list
    // edits), so that indexes kept elsewhere can be brought up to date.
    virtual void groupsReplaced() {}
    // A check made before an open for write; entities refuse on a locked layer.
    virtual Morv::ErrorStatus checkOpenForWrite() const { return Morv::eOk; }

protected:
    // Marks a change: the object must be writable. Returns false (and changes nothing) when
    // it is not.
    bool assertWriteEnabled();

private:
    friend struct KtDbObjectAccess;
    friend Morv::ErrorStatus ktdbOpenObjectImpl(KtDbObject*&, KtDbObjectId, KtDb::OpenMode, bool,
                                                const KtRxClass*);
    const std::string* type_;
    KtDbTagList tags_;
    KtDbSlot* slot_ = nullptr;
    std::uint16_t readers_ = 0;
    bool writer_ = false;
    bool notifier_ = false;
    bool inTransaction_ = false; // closed by the transaction that opened it
    bool putBack_ = false;       // its change was put back while open: the close reports none
    bool inBulkMemory_ = false;  // lives in its drawing's bulk memory (see operator delete)
};

Morv::ErrorStatus ktdbOpenObjectImpl(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                     bool openErased, const KtRxClass* expected);

// Opens the object of an id. On success obj is the open object, to be closed by the caller.
template <class T>
Morv::ErrorStatus ktdbOpenObject(T*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                 bool openErased = false) {
    KtDbObject* o = nullptr;
    Morv::ErrorStatus es = ktdbOpenObjectImpl(o, id, mode, openErased, T::desc());
    obj = es == Morv::eOk ? static_cast<T*>(o) : nullptr;
    return es;
}

// The object an id stands for, whether or not anyone has it open; null when the id names
// no object. For code that must reach an object already opened elsewhere without opening
// it again; the caller neither closes it nor keeps it beyond the opener's use.
KtDbObject* ktdbStubObject(KtDbObjectId id);

// Opens with an explicit class check (nullptr: any class).
inline Morv::ErrorStatus ktdbOpenObject(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                        bool openErased, const KtRxClass* expected) {
    return ktdbOpenObjectImpl(obj, id, mode, openErased, expected);
}
