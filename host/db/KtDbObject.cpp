#include "KtDbObject.h"

#include "KtDbDatabaseImpl.h"

#include <mutex>
#include <unordered_set>
#include <vector>

const KtRxClass* KtRxObject::desc() {
    static const KtRxClass c("KtRxObject", nullptr);
    return &c;
}

KTRX_DEFINE_MEMBERS(KtDbObject, KtRxObject)

namespace {
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// DXF type names are few; each object points at one shared copy of its name. A load makes a
// million objects of a dozen types, so each thread remembers the copies it has been given
// and takes the lock and the hash only for a name new to it. The copies never move or go.
const std::string* internType(std::string_view type) {
    constexpr std::size_t kRemembered = 16;
    thread_local std::vector<const std::string*> seen;
    for (const std::string* name : seen)
        if (std::string_view(*name) == type)
            return name;
    static std::mutex m;
    static std::unordered_set<std::string, NameHash, std::equal_to<>> names;
    const std::string* name = nullptr;
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = names.find(type);
        name = it != names.end() ? &*it : &*names.emplace(type).first;
    }
    if (seen.size() < kRemembered)
        seen.push_back(name);
    return name;
}
} // namespace

KtDbObject::KtDbObject(std::string_view dxfType) : type_(internType(dxfType)) {}

KtDbObject::~KtDbObject() = default;

void KtDbObject::operator delete(KtDbObject* object, std::destroying_delete_t) {
    const bool inBulkMemory = object->inBulkMemory_;
    object->~KtDbObject();
    if (!inBulkMemory)
        ::operator delete(object);
}

KtDbDatabase* KtDbObject::database() const {
    return slot_ ? slot_->db : nullptr;
}

KtDbHandle KtDbObject::getHandle() const {
    return slot_ ? KtDbHandle(slot_->handle) : KtDbHandle();
}

bool KtDbObject::isErased() const {
    return slot_ && slot_->erased;
}

bool KtDbObject::isUndoing() const {
    return slot_ && slot_->db->impl().undoing;
}

static long ownerIndex(const KtDbTagList& t) {
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        int c = t.code(i);
        if (c == 102) {
            std::string_view v = t.value(i);
            depth += (!v.empty() && v.front() == '{') ? 1 : -1;
            if (depth < 0)
                depth = 0;
        } else if (c == 330 && depth == 0) {
            return static_cast<long>(i);
        } else if (c == 1001) {
            break;
        }
    }
    return -1;
}

KtDbObjectId KtDbObject::ownerId() const {
    long i = ownerIndex(tags_);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags_.value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbObject::setOwnerId(KtDbObjectId owner) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    long i = ownerIndex(tags_);
    std::string h = handleText(owner);
    if (i >= 0) {
        tags_.set(static_cast<std::size_t>(i), h);
        return Morv::eOk;
    }
    // The owner goes after the handle and the 102 groups, before the first subclass marker.
    std::size_t at = 0;
    while (at < tags_.size() &&
           (tags_.code(at) == 5 || tags_.code(at) == 105 || tags_.code(at) == 102 ||
            tags_.code(at) == 330 || tags_.code(at) == 360))
        ++at;
    tags_.insert(at, 330, h);
    return Morv::eOk;
}

std::string KtDbObject::handleText(KtDbObjectId id) {
    return id.isNull() ? std::string("0") : id.handle().ascii();
}

KtDbObjectId KtDbObject::idFromHandleText(std::string_view hex) const {
    KtDbDatabase* db = database();
    std::uint64_t h = 0;
    if (!db || !KtDbHandle::parse(hex, h) || h == 0)
        return KtDbObjectId();
    return db->impl().idOf(h);
}

bool KtDbObject::assertWriteEnabled() {
    return slot_ == nullptr || writer_;
}

KtDbTagList& KtDbObject::tagsForWrite() {
    return tags_;
}

Morv::ErrorStatus KtDbObject::close() {
    // The transaction that holds the object closes its own open when it ends; a reader that
    // opened it besides the transaction gives its open back here, or the object would stay
    // open for read after the transaction and refuse every later write.
    if (inTransaction_) {
        if (readers_ > 1)
            --readers_;
        return Morv::eOk;
    }
    const bool written = writer_ && !putBack_;
    if (writer_) {
        writer_ = false;
        putBack_ = false;
    } else if (notifier_)
        notifier_ = false;
    else if (readers_ > 0)
        --readers_;
    if (slot_ && slot_->db->impl().reactors) {
        // A written object reports its change when it is closed, as callers expect.
        if (written)
            slot_->db->impl().notifyModified(slot_);
        slot_->db->impl().notifyClosed(slot_);
    }
    return Morv::eOk;
}

Morv::ErrorStatus KtDbObject::upgradeOpen() {
    if (writer_)
        return Morv::eWasOpenForWrite;
    if (notifier_)
        return Morv::eWasOpenForNotify;
    if (readers_ != 1)
        return readers_ == 0 ? Morv::eNotOpenForWrite : Morv::eWasOpenForRead;
    Morv::ErrorStatus es = checkOpenForWrite();
    if (es != Morv::eOk)
        return es;
    if (slot_)
        slot_->db->impl().noteWillChange(slot_);
    readers_ = 0;
    writer_ = true;
    if (slot_)
        slot_->db->impl().notifyOpenedForModify(slot_);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbObject::downgradeOpen() {
    if (!writer_)
        return Morv::eNotOpenForWrite;
    const bool written = !putBack_;
    writer_ = false;
    putBack_ = false;
    readers_ = 1;
    if (slot_ && written)
        slot_->db->impl().notifyModified(slot_);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbObject::erase(bool erasing) {
    if (!slot_)
        return Morv::eNullObjectId;
    if (!writer_)
        return Morv::eNotOpenForWrite;
    if (slot_->erased == erasing)
        return erasing ? Morv::eWasErased : Morv::eOk;
    slot_->erased = erasing;
    slot_->db->impl().markIndexesDirty();
    slot_->db->impl().notifyErased(slot_, erasing);
    return Morv::eOk;
}

// Extension dictionaries and reactors live in 102 groups right after the handle.
static long controlGroup(const KtDbTagList& t, std::string_view name, std::size_t& end) {
    for (std::size_t i = 0; i < t.size() && t.code(i) != 100 && t.code(i) != 1001; ++i) {
        if (t.code(i) == 102 && t.value(i) == name) {
            end = i + 1;
            while (end < t.size() && !(t.code(end) == 102 && t.value(end) == "}"))
                ++end;
            return static_cast<long>(i);
        }
    }
    return -1;
}

KtDbObjectId KtDbObject::extensionDictionary() const {
    std::size_t end = 0;
    long i = controlGroup(tags_, "{ACAD_XDICTIONARY", end);
    if (i < 0)
        return KtDbObjectId();
    for (std::size_t k = static_cast<std::size_t>(i) + 1; k < end; ++k)
        if (tags_.code(k) == 360)
            return idFromHandleText(tags_.value(k));
    return KtDbObjectId();
}

// Where a new 102 group goes: after the handle and any 102 groups already there.
static std::size_t controlInsertPoint(const KtDbTagList& t) {
    std::size_t at = 0;
    while (at < t.size() && (t.code(at) == 5 || t.code(at) == 105))
        ++at;
    while (at < t.size() && t.code(at) == 102) {
        while (at < t.size() && !(t.code(at) == 102 && t.value(at) == "}"))
            ++at;
        ++at;
    }
    return std::min(at, t.size());
}

void KtDbObject::addPersistentReactor(KtDbObjectId id) {
    if (!assertWriteEnabled())
        return;
    std::string h = handleText(id);
    std::size_t end = 0;
    long i = controlGroup(tags_, "{ACAD_REACTORS", end);
    if (i >= 0) {
        for (std::size_t k = static_cast<std::size_t>(i) + 1; k < end; ++k)
            if (tags_.value(k) == h)
                return;
        tags_.insert(end, 330, h);
        return;
    }
    // Reactors come before the extension dictionary group.
    std::size_t xend = 0;
    long x = controlGroup(tags_, "{ACAD_XDICTIONARY", xend);
    std::size_t at = x >= 0 ? static_cast<std::size_t>(x) : controlInsertPoint(tags_);
    tags_.insert(at, 102, "{ACAD_REACTORS");
    tags_.insert(at + 1, 330, h);
    tags_.insert(at + 2, 102, "}");
}
