/*
 * Keeps one filter manager per drawing in a process-wide registry, created on first request and
 * erased by a database reactor when the drawing says goodbye. A manager loads its tree lazily on
 * the first getFilters, picks the current filter by the name in the settings record, and on
 * setFilters writes the tree back through the filter store, taking the new current filter only
 * when the save succeeds. The invert and use-current flags are not cached: each getter reads the
 * settings record and each setter rewrites it.
 */
#include "KtLyLayerFilterManager.h"

#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtLyFilterStore.h"
#include "ktds.h"

#include <unordered_map>

namespace {

using Registry = std::unordered_map<const KtDbDatabase*, std::unique_ptr<KtLyLayerFilterManager>>;

Registry& registry() {
    static Registry managers;
    return managers;
}

// The manager goes with its drawing.
class ManagerReactor : public KtDbDatabaseReactor {
public:
    void goodbye(const KtDbDatabase* db) override {
        // Destroys this reactor too: nothing may follow.
        registry().erase(db);
    }
};

// Depth-first, parent before children, root included: when names repeat, the first one met wins.
const KtLyLayerFilter* findByName(const KtLyLayerFilter* f, const std::string& name) {
    if (f->name() == name)
        return f;
    for (const KtLyLayerFilter* c : f->getNestedFilters())
        if (const KtLyLayerFilter* found = findByName(c, name))
            return found;
    return nullptr;
}

bool inTree(const KtLyLayerFilter* f, const KtLyLayerFilter* root) {
    // Walks parent links upward, so it holds for root itself and every filter below it.
    for (; f; f = f->parent())
        if (f == root)
            return true;
    return false;
}

} // namespace

struct KtLyLayerFilterManager::Impl {
    std::unique_ptr<KtLyLayerFilter> root;
    KtLyLayerFilter* current = nullptr;
    KtLyStoredMap stored;
    std::vector<std::string> warnings;
    // Living inside Impl, the reactor is destroyed with its manager; the destructor unregisters it
    // first.
    ManagerReactor reactor;
};

KtLyLayerFilterManager::KtLyLayerFilterManager(KtDbDatabase* db)
    : db_(db), impl_(std::make_unique<Impl>()) {
    db_->addReactor(&impl_->reactor);
}

KtLyLayerFilterManager::~KtLyLayerFilterManager() {
    db_->removeReactor(&impl_->reactor);
}

Morv::ErrorStatus KtLyLayerFilterManager::reload() {
    // Cleared first so no pointer into the old tree outlives the replacement below.
    impl_->current = nullptr;
    impl_->root = ktlyLoadFilterTree(db_, impl_->stored, impl_->warnings);
    const std::string name = ktlyReadFilterSettings(db_).current;
    const KtLyLayerFilter* found = name.empty() ? nullptr : findByName(impl_->root.get(), name);
    // An empty stored name, or one no longer found in the tree, selects the root.
    impl_->current = const_cast<KtLyLayerFilter*>(found ? found : impl_->root.get());
    return Morv::eOk;
}

Morv::ErrorStatus KtLyLayerFilterManager::getFilters(KtLyLayerFilter*& root,
                                                     KtLyLayerFilter*& current) {
    if (!impl_->root)
        reload();
    root = impl_->root.get();
    current = impl_->current ? impl_->current : root;
    return Morv::eOk;
}

Morv::ErrorStatus KtLyLayerFilterManager::setFilters(KtLyLayerFilter* root,
                                                     KtLyLayerFilter* current) {
    // Only the tree this manager handed out is accepted, and current must lie inside it.
    if (!root || root != impl_->root.get() || (current && !inTree(current, root)))
        return Morv::eInvalidInput;
    if (!current)
        current = root;
    // The root is passed as an empty name, which reload maps back to the root.
    const std::string currentName = current == root ? std::string() : current->name();
    Morv::ErrorStatus es = ktlySaveFilterTree(db_, root, currentName, impl_->stored);
    if (es == Morv::eOk)
        impl_->current = current;
    return es;
}

bool KtLyLayerFilterManager::invertFilter() const {
    return ktlyReadFilterSettings(db_).invert;
}

Morv::ErrorStatus KtLyLayerFilterManager::setInvertFilter(bool invert) {
    // Read, change one field, write back, so the current name and the other flag are kept.
    KtLyFilterSettings s = ktlyReadFilterSettings(db_);
    s.invert = invert;
    return ktlyWriteFilterSettings(db_, s);
}

bool KtLyLayerFilterManager::useCurrentFilter() const {
    return ktlyReadFilterSettings(db_).useCurrent;
}

Morv::ErrorStatus KtLyLayerFilterManager::setUseCurrentFilter(bool use) {
    KtLyFilterSettings s = ktlyReadFilterSettings(db_);
    s.useCurrent = use;
    return ktlyWriteFilterSettings(db_, s);
}

const std::vector<std::string>& KtLyLayerFilterManager::loadWarnings() const {
    return impl_->warnings;
}

KtLyLayerFilterManager* ktlyGetLayerFilterManager(KtDbDatabase* db) {
    if (!db)
        return nullptr;
    // operator[] inserts an empty slot the first time a database is seen; the manager is then
    // built in it.
    std::unique_ptr<KtLyLayerFilterManager>& slot = registry()[db];
    if (!slot)
        slot.reset(new KtLyLayerFilterManager(db));
    return slot.get();
}

bool ktedGetInvertLayerFilterFlag() {
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(ktdbWorkingDatabase());
    return mgr && mgr->invertFilter();
}

Morv::ErrorStatus ktedSetInvertLayerFilterFlag(bool invert) {
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(ktdbWorkingDatabase());
    return mgr ? mgr->setInvertFilter(invert) : Morv::eNoDatabase;
}

bool ktedGetUseCurrentFilterFlag() {
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(ktdbWorkingDatabase());
    return mgr && mgr->useCurrentFilter();
}

Morv::ErrorStatus ktedSetUseCurrentFilterFlag(bool use) {
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(ktdbWorkingDatabase());
    return mgr ? mgr->setUseCurrentFilter(use) : Morv::eNoDatabase;
}
