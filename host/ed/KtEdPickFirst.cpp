#include "KtEdPickFirst.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbTransactionManager.h"

#include <unordered_map>
#include <unordered_set>

namespace {

KtApDocument* currentDocument() {
    return ktDocManagerPtr()->curDocument();
}

// Reads an object: through the drawing's transaction while one runs (an edit that changes
// layers inside a transaction asks right after its change, and the transaction holds the
// layer), else opened for read and closed again.
template <class T, class F> bool readObject(KtDbObjectId id, F&& read) {
    KtDbDatabase* db = id.database();
    KtDbTransactionManager* tm = db ? db->transactionManager() : nullptr;
    T* obj = nullptr;
    if (tm && tm->numActiveTransactions() > 0) {
        if (tm->getObject(obj, id, KtDb::kForRead) != Morv::eOk)
            return false;
        read(obj);
        return true;
    }
    if (ktdbOpenObject(obj, id, KtDb::kForRead) != Morv::eOk)
        return false;
    read(obj);
    obj->close();
    return true;
}

// Whether the layer is off or frozen; a layer that cannot be read counts as shown.
bool isHidden(KtDbObjectId layerId) {
    bool hidden = false;
    readObject<KtDbLayerTableRecord>(
        layerId, [&](KtDbLayerTableRecord* l) { hidden = l->isOff() || l->isFrozen(); });
    return hidden;
}

// Whether the object is an entity on the layer (or on any hidden layer when layerId is
// null). hiddenLayers caches the answers for the second form.
bool isOnHiddenLayer(KtDbObjectId id, KtDbObjectId layerId,
                     std::unordered_map<KtDbObjectId, bool>& hiddenLayers) {
    KtDbObjectId on;
    if (!readObject<KtDbEntity>(id, [&](KtDbEntity* ent) { on = ent->layerId(); }))
        return false;
    if (!layerId.isNull())
        return on == layerId;
    auto [it, added] = hiddenLayers.try_emplace(on, false);
    if (added)
        it->second = isHidden(on);
    return it->second;
}

Morv::ErrorStatus dropObjectsOnHiddenLayer(KtApDocument* doc, KtDbObjectId layerId) {
    std::vector<KtDbObjectId> ids = doc->pickFirst();
    if (ids.empty() || (!layerId.isNull() && !isHidden(layerId)))
        return Morv::eOk;
    std::unordered_map<KtDbObjectId, bool> hiddenLayers;
    std::erase_if(ids, [&](KtDbObjectId id) { return isOnHiddenLayer(id, layerId, hiddenLayers); });
    if (ids.size() != doc->pickFirst().size())
        doc->setPickFirst(std::move(ids));
    return Morv::eOk;
}

} // namespace

std::vector<KtDbObjectId> ktedGetPickFirst() {
    KtApDocument* doc = currentDocument();
    if (!doc)
        return {};
    std::vector<KtDbObjectId> ids = doc->pickFirst();
    std::erase_if(ids, [](KtDbObjectId id) { return !id.isValid() || id.isErased(); });
    return ids;
}

Morv::ErrorStatus ktedSetPickFirst(const std::vector<KtDbObjectId>& ids) {
    KtApDocument* doc = currentDocument();
    if (!doc)
        return Morv::eNoDatabase;
    std::vector<KtDbObjectId> kept;
    kept.reserve(ids.size());
    std::unordered_set<KtDbObjectId> seen;
    for (KtDbObjectId id : ids) {
        if (id.isNull() || id.database() != doc->database())
            return Morv::eInvalidInput;
        if (seen.insert(id).second)
            kept.push_back(id);
    }
    doc->setPickFirst(std::move(kept));
    return Morv::eOk;
}

Morv::ErrorStatus ktedPickFirstAction(int action, KtDbObjectId layer) {
    KtApDocument* doc = currentDocument();
    if (!doc)
        return Morv::eNoDatabase;
    switch (action) {
    case kKtEdPickFirstDropHiddenLayer:
        return dropObjectsOnHiddenLayer(doc, layer);
    default:
        return Morv::eInvalidInput;
    }
}
