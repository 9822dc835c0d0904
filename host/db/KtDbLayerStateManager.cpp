#include "KtDbLayerStateManager.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"

namespace {
constexpr std::string_view kLayerStates = "ACAD_LAYERSTATES";
}

KtDbObjectId KtDbLayerStateManager::layerStatesDictionaryId(bool createIfNotPresent) {
    if (!db_)
        return KtDbObjectId();
    KtDbObjectId tableId = db_->layerTableId();
    KtDbSlot* ts = tableId.slot();
    if (!ts || !ts->object)
        return KtDbObjectId();
    KtDbObjectId xdict = ts->object->extensionDictionary();
    if (!xdict.isValid() || xdict.isErased()) {
        if (!createIfNotPresent)
            return KtDbObjectId();
        KtDbObject* table = nullptr;
        if (ktdbOpenObject(table, tableId, KtDb::kForWrite) != Morv::eOk)
            return KtDbObjectId();
        Morv::ErrorStatus es = table->createExtensionDictionary();
        xdict = table->extensionDictionary();
        table->close();
        if (es != Morv::eOk)
            return KtDbObjectId();
    }
    const auto* dict = KtDbDictionary::cast(xdict.slot()->object.get());
    if (!dict)
        return KtDbObjectId();
    KtDbObjectId states;
    if (dict->getAt(kLayerStates, states) == Morv::eOk || !createIfNotPresent)
        return states;
    KtDbDictionary* writable = nullptr;
    if (ktdbOpenObject(writable, xdict, KtDb::kForWrite) != Morv::eOk)
        return KtDbObjectId();
    auto* created = new KtDbDictionary();
    Morv::ErrorStatus es = writable->setAt(kLayerStates, created, states);
    if (es == Morv::eOk)
        created->close();
    else
        delete created;
    writable->close();
    return states;
}
