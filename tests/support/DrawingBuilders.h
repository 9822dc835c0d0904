#pragma once

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <string>

// Small drawings built in code on top of a new drawing.

inline KtDbObjectId addLayer(KtDbDatabase& db, std::string_view name) {
    KtDbLayerTable* table = nullptr;
    EXPECT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
    if (!table)
        return KtDbObjectId();
    auto* layer = new KtDbLayerTableRecord();
    EXPECT_EQ(layer->setName(name), Morv::eOk);
    KtDbObjectId id;
    Morv::ErrorStatus es = table->add(id, layer);
    EXPECT_EQ(es, Morv::eOk) << name;
    if (es == Morv::eOk)
        layer->close();
    else
        delete layer;
    table->close();
    return id;
}

inline KtDbObjectId addBlock(KtDbDatabase& db, std::string_view name) {
    KtDbBlockTable* table = nullptr;
    EXPECT_EQ(ktdbOpenObject(table, db.blockTableId(), KtDb::kForWrite), Morv::eOk);
    auto* block = new KtDbBlockTableRecord();
    EXPECT_EQ(block->setName(name), Morv::eOk);
    KtDbObjectId id;
    EXPECT_EQ(table->add(id, block), Morv::eOk);
    block->close();
    table->close();
    return id;
}

// A generic entity (a LINE) on a layer, appended to a block table record.
inline KtDbObjectId addEntity(KtDbObjectId blockRecord, std::string_view layer,
                              KtDbEntity* ent = nullptr) {
    KtDbBlockTableRecord* rec = nullptr;
    EXPECT_EQ(ktdbOpenObject(rec, blockRecord, KtDb::kForWrite), Morv::eOk);
    if (!ent)
        ent = new KtDbEntity("LINE", "AcDbLine");
    KtDbObjectId id;
    EXPECT_EQ(rec->appendKtDbEntity(id, ent), Morv::eOk);
    EXPECT_EQ(ent->setLayer(layer), Morv::eOk) << layer;
    ent->close();
    rec->close();
    return id;
}

// Opens for write, applies a change and closes; the change's status.
template <class T, class F> Morv::ErrorStatus change(KtDbObjectId id, F&& f) {
    T* obj = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(obj, id, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    es = f(obj);
    obj->close();
    return es;
}

template <class T, class F> auto read(KtDbObjectId id, F&& f) {
    T* obj = nullptr;
    EXPECT_EQ(ktdbOpenObject(obj, id, KtDb::kForRead), Morv::eOk);
    auto r = f(obj);
    obj->close();
    return r;
}

// The groups as "code value" lines, for checks of what a file would hold.
inline std::string groupText(const KtDbTagList& t) {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i)
        s += std::to_string(t.code(i)) + " " + std::string(t.value(i)) + "\n";
    return s;
}

inline std::string groupText(KtDbObjectId id) {
    return read<KtDbObject>(id, [](KtDbObject* o) { return groupText(o->tags()); });
}
