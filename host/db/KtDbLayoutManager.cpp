/*
 * Manages the layouts of db_, which live under the ACAD_LAYOUT entry of the named objects
 * dictionary. layouts() lists them with the model layout first and the rest by tab order. The
 * other methods build on that list to find a layout by name, to create a layout with a fresh
 * paper-space block, and to make a layout current. Which layout is current follows from $TILEMODE
 * and from which block is named *Paper_Space, so switching layouts renames blocks. The current
 * viewport is the layout's 331 link.
 */
#include "KtDbLayoutManager.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayout.h"

#include <algorithm>

namespace {

// Resolves id to a live object of type T in db only. The result is null for an id of another
// database, a missing or erased object, or a type that T::cast rejects.
template <class T> T* objectOf(KtDbObjectId id, KtDbDatabase* db) {
    KtDbSlot* s = id.slot();
    return s && s->db == db && s->object && !s->erased ? T::cast(s->object.get()) : nullptr;
}

// When the named objects dictionary cannot be resolved, id stays default-constructed; the result
// of getAt is not checked.
KtDbObjectId layoutDictionaryId(KtDbDatabase* db) {
    auto* named = objectOf<KtDbDictionary>(db->namedObjectsDictionaryId(), db);
    KtDbObjectId id;
    if (named)
        named->getAt("ACAD_LAYOUT", id);
    return id;
}

// Renames a block record, which carries its BLOCK entity, the inserts and where its entities
// are kept along (see KtDbBlockTableRecord::nameChanged).
Morv::ErrorStatus renameBlock(KtDbObjectId record, std::string_view name) {
    KtDbBlockTableRecord* rec = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(rec, record, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    es = rec->setName(name);
    rec->close();
    return es;
}

} // namespace

// The model layout gets the key -1, so it sorts first whatever its tab order. stable_sort keeps
// dictionary order among equal keys: for example, Model 0, A 2, B 1 and C 1 give Model, B, C, A.
std::vector<KtDbObjectId> KtDbLayoutManager::layouts() const {
    std::vector<std::pair<int, KtDbObjectId>> found;
    if (auto* dict = objectOf<KtDbDictionary>(layoutDictionaryId(db_), db_))
        for (const KtDbDictionary::Entry& e : dict->entries())
            if (auto* layout = objectOf<KtDbLayout>(e.id, db_))
                found.emplace_back(layout->isModelLayout() ? -1 : layout->getTabOrder(), e.id);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<KtDbObjectId> ids;
    for (const auto& f : found)
        ids.push_back(f.second);
    return ids;
}

Morv::ErrorStatus KtDbLayoutManager::findLayoutNamed(std::string_view name,
                                                     KtDbObjectId& layoutId) const {
    // Compares names ignoring case and returns the first match in layouts() order; layoutId stays
    // null unless a match is found.
    layoutId = KtDbObjectId();
    for (KtDbObjectId id : layouts())
        if (ktdbEqualNoCase(objectOf<KtDbLayout>(id, db_)->getLayoutName(), name)) {
            layoutId = id;
            return Morv::eOk;
        }
    return Morv::eKeyNotFound;
}

KtDbObjectId KtDbLayoutManager::getActiveLayoutBTRId() const {
    return db_->tilemode() ? db_->modelSpaceId() : db_->paperSpaceId();
}

// The block record's layout link is used only when it names a live layout. Otherwise the first
// layout whose own 330 names the block is returned, or a null id when none does.
KtDbObjectId KtDbLayoutManager::getActiveLayoutId() const {
    KtDbObjectId block = getActiveLayoutBTRId();
    if (auto* rec = objectOf<KtDbBlockTableRecord>(block, db_))
        if (objectOf<KtDbLayout>(rec->getLayoutId(), db_))
            return rec->getLayoutId();
    // A drawing whose record lost its 340 still names the block from the layout's side.
    for (KtDbObjectId id : layouts())
        if (objectOf<KtDbLayout>(id, db_)->getBlockTableRecordId() == block)
            return id;
    return KtDbObjectId();
}

std::string KtDbLayoutManager::getActiveLayoutName() const {
    auto* layout = objectOf<KtDbLayout>(getActiveLayoutId(), db_);
    return layout ? layout->getLayoutName() : std::string();
}

// Returns eDuplicateKey when a layout with the same name already exists, ignoring case. The layout
// goes into the dictionary under name first; then a block record is created, and each is linked to
// the other.
Morv::ErrorStatus KtDbLayoutManager::createLayout(std::string_view name, KtDbObjectId& layoutId,
                                                  KtDbObjectId& blockTableRecordId) {
    layoutId = blockTableRecordId = KtDbObjectId();
    KtDbObjectId existing;
    if (findLayoutNamed(name, existing) == Morv::eOk)
        return Morv::eDuplicateKey;
    // The next free "*Paper_SpaceN"; N counts from 0 as DXF writers number them.
    std::string blockName;
    // Tries *Paper_Space0, *Paper_Space1 and so on until no BLOCK_RECORD has that name, so the
    // unnumbered *Paper_Space is never picked.
    for (int n = 0; blockName.empty(); ++n) {
        std::string candidate = "*Paper_Space" + std::to_string(n);
        if (!db_->impl().recordByName("BLOCK_RECORD", candidate))
            blockName = candidate;
    }
    // The new tab order is one past the highest: tabs 0, 1 and 3 give 4, and with no layouts the
    // new tab order is 1.
    int tab = 0;
    for (KtDbObjectId id : layouts())
        tab = std::max(tab, objectOf<KtDbLayout>(id, db_)->getTabOrder());

    // Until setAt succeeds nothing else holds the layout, so every earlier failure deletes it.
    auto* layout = new KtDbLayout();
    if (Morv::ErrorStatus es = layout->setLayoutName(name); es != Morv::eOk) {
        delete layout;
        return es;
    }
    layout->setTabOrder(tab + 1);
    KtDbDictionary* dict = nullptr;
    if (Morv::ErrorStatus es = ktdbOpenObject(dict, layoutDictionaryId(db_), KtDb::kForWrite);
        es != Morv::eOk) {
        delete layout;
        return es;
    }
    Morv::ErrorStatus es = dict->setAt(name, layout, layoutId);
    dict->close();
    if (es != Morv::eOk) {
        delete layout;
        return es;
    }
    KtDbBlockTable* table = nullptr;
    es = ktdbOpenObject(table, db_->blockTableId(), KtDb::kForWrite);
    auto* rec = new KtDbBlockTableRecord();
    // The record is deleted only when setName or table->add did not succeed; the table is closed
    // only if it was opened.
    if (es == Morv::eOk && (es = rec->setName(blockName)) == Morv::eOk &&
        (es = table->add(blockTableRecordId, rec)) == Morv::eOk) {
        rec->setLayoutId(layoutId);
        rec->close();
    } else {
        delete rec;
    }
    if (table)
        table->close();
    // The layout's 330 is written only once the block exists, and from here on the layout is
    // closed in every case.
    if (es == Morv::eOk)
        es = layout->setBlockTableRecordId(blockTableRecordId);
    layout->close();
    return es;
}

// For the model layout, only $TILEMODE is set to 1 and no block is renamed. A paper layout needs a
// live block record that impl().blockOf finds.
Morv::ErrorStatus KtDbLayoutManager::setCurrentLayoutId(KtDbObjectId layoutId) {
    auto* layout = objectOf<KtDbLayout>(layoutId, db_);
    if (!layout)
        return Morv::eInvalidInput;
    if (layout->isModelLayout()) {
        db_->setHeaderVar("$TILEMODE", 70, "1");
        return Morv::eOk;
    }
    KtDbObjectId block = layout->getBlockTableRecordId();
    auto* rec = objectOf<KtDbBlockTableRecord>(block, db_);
    if (!rec || !db_->impl().blockOf(block.slot()))
        return Morv::eInvalidInput;
    KtDbObjectId paper = db_->paperSpaceId();
    if (block != paper) {
        // Only the active layout's block is "*Paper_Space": the two swap names, and with them
        // their place in the file. Each keeps its id, so the links with the layouts hold.
        if (paper.isNull() || !db_->impl().blockOf(paper.slot()))
            return Morv::eInvalidInput;
        // Three renames are needed because two records cannot share a name at the same time. For
        // example, with block *Paper_Space2 and paper *Paper_Space, paper becomes *Paper_Space2$,
        // block becomes *Paper_Space, and paper becomes *Paper_Space2. The $ is repeated until the
        // parked name is free.
        std::string inactiveName = rec->name();
        std::string parked = inactiveName + "$";
        while (db_->impl().recordByName("BLOCK_RECORD", parked))
            parked += "$";
        Morv::ErrorStatus es = renameBlock(paper, parked);
        if (es == Morv::eOk)
            es = renameBlock(block, "*Paper_Space");
        if (es == Morv::eOk)
            es = renameBlock(paper, inactiveName);
        // A failed rename returns before $TILEMODE changes; renames already done stay as they are.
        if (es != Morv::eOk)
            return es;
    }
    db_->setHeaderVar("$TILEMODE", 70, "0");
    return Morv::eOk;
}

Morv::ErrorStatus KtDbLayoutManager::setCurrentLayout(std::string_view name) {
    KtDbObjectId id;
    Morv::ErrorStatus es = findLayoutNamed(name, id);
    return es == Morv::eOk ? setCurrentLayoutId(id) : es;
}

// Collects each viewport entity in the layout's block, in iterator order. The list is empty when
// the layout, its block record or the iterator is unavailable.
std::vector<KtDbObjectId> KtDbLayoutManager::viewportsOf(KtDbObjectId layoutId) const {
    std::vector<KtDbObjectId> ids;
    auto* layout = objectOf<KtDbLayout>(layoutId, db_);
    auto* rec =
        layout ? objectOf<KtDbBlockTableRecord>(layout->getBlockTableRecordId(), db_) : nullptr;
    KtDbBlockTableRecordIterator* it = nullptr;
    if (!rec || rec->newIterator(it) != Morv::eOk)
        return ids;
    for (; !it->done(); it->step())
        if (objectOf<KtDbViewport>(it->objectId(), db_))
            ids.push_back(it->objectId());
    delete it;
    return ids;
}

// Returns 2 while $TILEMODE is set, and 1 when no paper viewport is current.
int KtDbLayoutManager::currentViewportNumber() const {
    if (db_->tilemode())
        return 2;
    KtDbObjectId vp = currentViewportId();
    auto* v = objectOf<KtDbViewport>(vp, db_);
    return v ? v->number() : 1;
}

// Returns a null id in model space or when the active layout cannot be resolved.
KtDbObjectId KtDbLayoutManager::currentViewportId() const {
    if (db_->tilemode())
        return KtDbObjectId();
    KtDbObjectId layoutId = getActiveLayoutId();
    auto* layout = objectOf<KtDbLayout>(layoutId, db_);
    if (!layout)
        return KtDbObjectId();
    KtDbObjectId vp = layout->activeViewportId();
    auto* v = objectOf<KtDbViewport>(vp, db_);
    // The layout's own sheet viewport (number 1), a viewport erased since or one of another
    // layout all mean the sheet.
    if (!v || v->number() <= 1 || v->ownerId() != layout->getBlockTableRecordId())
        return KtDbObjectId();
    return vp;
}

Morv::ErrorStatus KtDbLayoutManager::setCurrentViewportNumber(int number) {
    if (db_->tilemode())
        return Morv::eRefused;
    KtDbObjectId layoutId = getActiveLayoutId();
    if (!objectOf<KtDbLayout>(layoutId, db_))
        return Morv::eInvalidInput;
    KtDbObjectId target;
    std::vector<KtDbObjectId> viewports = viewportsOf(layoutId);
    // Viewport 1 is picked whether it is on or off; any other number must be on.
    for (KtDbObjectId id : viewports) {
        auto* v = objectOf<KtDbViewport>(id, db_);
        if (v->number() == number && (number == 1 || v->isOn())) {
            target = id;
            break;
        }
    }
    // Number 1 may leave target null, which stores no active viewport. Asking for 3 when viewport
    // 3 is off returns eInvalidInput and leaves the layout unchanged.
    if (number < 1 || (number > 1 && target.isNull()))
        return Morv::eInvalidInput;
    KtDbLayout* layout = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(layout, layoutId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    // The sheet is kept as the layout's own viewport when it has one, else as no viewport.
    es = layout->setActiveViewportId(target);
    layout->close();
    return es;
}
