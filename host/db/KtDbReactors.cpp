/*
 * Keeps the database reactors and the per-object reactors, and sends them events. The lists are
 * created in the database's impl on the first add, and object reactors are keyed by the object's
 * slot. Until then every notify returns at once. Events that reach both kinds go to the object's
 * reactors first and then to the database reactors. notifyGoodbye tells the database reactors and
 * then drops all lists.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbObjectReactor.h"

#include <algorithm>

KTRX_DEFINE_MEMBERS(KtDbDatabaseReactor, KtRxObject)
KTRX_DEFINE_MEMBERS(KtDbObjectReactor, KtRxObject)

namespace {
// Null and already present reactors are ignored, so each reactor hears an event at most once.
template <class R> void addOnce(std::vector<R*>& v, R* r) {
    if (r && std::find(v.begin(), v.end(), r) == v.end())
        v.push_back(r);
}

// Removes every occurrence; a reactor that is not in the list leaves it unchanged.
template <class R> void removeFrom(std::vector<R*>& v, R* r) {
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
}

// Callbacks may add or remove reactors (a database reactor typically attaches an object
// reactor to what was appended), so each event walks a copy and skips a reactor that was
// removed by an earlier callback of the same event.
template <class R, class F> void each(const std::vector<R*>& live, F&& call) {
    // A reactor added during an event is not in the copy, so it first hears the next event.
    const std::vector<R*> copy = live;
    for (R* r : copy)
        if (std::find(live.begin(), live.end(), r) != live.end())
            call(r);
}
} // namespace

void KtDbDatabase::addReactor(KtDbDatabaseReactor* r) {
    if (!impl_->reactors)
        impl_->reactors = std::make_unique<KtDbReactorLists>();
    addOnce(impl_->reactors->database, r);
}

void KtDbDatabase::removeReactor(KtDbDatabaseReactor* r) {
    if (impl_->reactors)
        removeFrom(impl_->reactors->database, r);
}

void KtDbDatabase::notifyLayerTableChanged() {
    if (impl_->reactors)
        each(impl_->reactors->database,
             [this](KtDbDatabaseReactor* r) { r->layerTableChanged(this); });
}

void KtDbObject::addReactor(KtDbObjectReactor* r) {
    // An object without a slot, one not yet in a database, cannot take object reactors, and the
    // call does nothing.
    if (!slot_ || !r)
        return;
    KtDbDatabase::Impl& impl = slot_->db->impl();
    if (!impl.reactors)
        impl.reactors = std::make_unique<KtDbReactorLists>();
    // operator[] creates the slot's list on its first reactor.
    addOnce(impl.reactors->objects[slot_], r);
}

void KtDbObject::removeReactor(KtDbObjectReactor* r) {
    if (!slot_ || !slot_->db->impl().reactors)
        return;
    auto& objects = slot_->db->impl().reactors->objects;
    auto it = objects.find(slot_);
    if (it == objects.end())
        return;
    removeFrom(it->second, r);
    // Erasing an emptied list keeps a found map entry meaning the object has reactors, and keeps
    // the map from growing with dead slots.
    if (it->second.empty())
        objects.erase(it);
}

namespace {
template <class F> void eachObjectReactor(KtDbReactorLists& lists, const KtDbSlot* slot, F&& call) {
    auto it = lists.objects.find(slot);
    if (it == lists.objects.end())
        return;
    // Only the copy is walked, because a callback that erases the map entry would leave the
    // iterator it dangling.
    const std::vector<KtDbObjectReactor*> copy = it->second;
    for (KtDbObjectReactor* r : copy) {
        // An earlier callback may have detached this reactor or all of them.
        auto now = lists.objects.find(slot);
        if (now == lists.objects.end())
            return;
        if (std::find(now->second.begin(), now->second.end(), r) != now->second.end())
            call(r);
    }
}
} // namespace

void KtDbDatabase::Impl::notifyOpenedForModify(KtDbSlot* slot) {
    if (!reactors)
        return;
    eachObjectReactor(*reactors, slot,
                      [&](KtDbObjectReactor* r) { r->openedForModify(slot->object.get()); });
}

void KtDbDatabase::Impl::notifyModified(KtDbSlot* slot) {
    if (!reactors)
        return;
    const KtDbObject* o = slot->object.get();
    eachObjectReactor(*reactors, slot, [&](KtDbObjectReactor* r) { r->modified(o); });
    each(reactors->database, [&](KtDbDatabaseReactor* r) { r->objectModified(self, o); });
}

void KtDbDatabase::Impl::notifyClosed(KtDbSlot* slot) {
    if (!reactors)
        return;
    eachObjectReactor(*reactors, slot,
                      [&](KtDbObjectReactor* r) { r->objectClosed(slot->object.get()); });
}

void KtDbDatabase::Impl::notifyErased(KtDbSlot* slot, bool erased) {
    if (!reactors)
        return;
    const KtDbObject* o = slot->object.get();
    eachObjectReactor(*reactors, slot, [&](KtDbObjectReactor* r) { r->erased(o, erased); });
    each(reactors->database, [&](KtDbDatabaseReactor* r) { r->objectErased(self, o, erased); });
}

void KtDbDatabase::Impl::notifyAppended(KtDbSlot* slot) {
    // Appends are reported only to database reactors, and not at all when the slot holds no
    // object.
    if (!reactors || !slot->object)
        return;
    each(reactors->database,
         [&](KtDbDatabaseReactor* r) { r->objectAppended(self, slot->object.get()); });
}

void KtDbDatabase::Impl::notifyGoodbye() {
    if (!reactors)
        return;
    each(reactors->database, [&](KtDbDatabaseReactor* r) { r->goodbye(self); });
    // The lists are dropped after the event, so later notifications do nothing, and reactors added
    // during goodbye are dropped too.
    reactors.reset();
}

void KtDbDatabase::Impl::notifyPutBack(KtDbSlot* slot, bool wasErased,
                                       const KtDbObjectState& state) {
    KtDbObject* o = slot->object.get();
    // The object may still be open (an aborted transaction closes it afterwards): that close
    // must not report the change that was just taken back.
    if (o->isWriteEnabled())
        KtDbObjectAccess::putBack(o) = true;
    if (!reactors)
        return;
    // Exactly one event is chosen. An object that did not exist before is reported as unappended,
    // and one marked for reappend as reappended. A changed erase state is reported as erased with
    // the restored state, and anything else as modified. For example, wasErased true and
    // state.erased false give notifyErased(slot, false).
    if (!state.existed) {
        each(reactors->database, [&](KtDbDatabaseReactor* r) { r->objectUnAppended(self, o); });
    } else if (state.reappend) {
        each(reactors->database, [&](KtDbDatabaseReactor* r) { r->objectReAppended(self, o); });
    } else if (wasErased != state.erased) {
        notifyErased(slot, state.erased);
    } else {
        notifyModified(slot);
    }
}
