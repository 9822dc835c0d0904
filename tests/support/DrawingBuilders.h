#pragma once

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// Small drawings built in code on top of a new drawing: the one place where tests add
// layers, blocks, lines, block references and viewports.

// A layer; setup, when given, changes the new record before it is closed.
inline KtDbObjectId addLayer(KtDbDatabase& db, std::string_view name,
                             const std::function<void(KtDbLayerTableRecord*)>& setup = {}) {
    KtDbLayerTable* table = nullptr;
    EXPECT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
    if (!table)
        return KtDbObjectId();
    auto* layer = new KtDbLayerTableRecord();
    EXPECT_EQ(layer->setName(name), Morv::eOk);
    KtDbObjectId id;
    Morv::ErrorStatus es = table->add(id, layer);
    EXPECT_EQ(es, Morv::eOk) << name;
    table->close();
    if (es != Morv::eOk) {
        delete layer;
        return id;
    }
    if (setup)
        setup(layer);
    layer->close();
    return id;
}

inline void addLayers(KtDbDatabase& db, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        addLayer(db, name);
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

// An entity (a LINE without points when none is given) on a layer, named or by id,
// appended to a block table record.
template <class Layer>
KtDbObjectId addEntity(KtDbObjectId blockRecord, const Layer& layer, KtDbEntity* ent = nullptr) {
    KtDbBlockTableRecord* rec = nullptr;
    EXPECT_EQ(ktdbOpenObject(rec, blockRecord, KtDb::kForWrite), Morv::eOk);
    if (!ent)
        ent = new KtDbEntity("LINE", "AcDbLine");
    KtDbObjectId id;
    EXPECT_EQ(rec->appendKtDbEntity(id, ent), Morv::eOk);
    EXPECT_EQ(ent->setLayer(layer), Morv::eOk);
    ent->close();
    rec->close();
    return id;
}

template <class Layer>
KtDbObjectId addLine(KtDbObjectId blockRecord, const Layer& layer, KtGePoint3d from,
                     KtGePoint3d to) {
    auto* line = new KtDbEntity("LINE", "AcDbLine");
    KtDbTagList& t = line->tagsForWrite();
    for (auto [code, v] :
         {std::pair{10, from.x}, {20, from.y}, {30, from.z}, {11, to.x}, {21, to.y}, {31, to.z}})
        t.append(code, ktdbFormatReal(v));
    return addEntity(blockRecord, layer, line);
}

template <class Layer>
KtDbObjectId addBlockReference(KtDbObjectId space, KtDbObjectId block, const Layer& layer,
                               KtGePoint3d at = {}) {
    auto* ref = new KtDbBlockReference();
    EXPECT_EQ(ref->setBlockTableRecord(block), Morv::eOk);
    EXPECT_EQ(ref->setPosition(at), Morv::eOk);
    return addEntity(space, layer, ref);
}

// Where a floating viewport lies on its sheet and what of model space it shows.
struct ViewportPlace {
    KtGePoint3d centre{};
    double width = 0, height = 0;
    KtGePoint3d viewCentre{};
    double viewHeight = 0;
};

// A viewport with that number (1 is the sheet itself) on a layer of a paper space block;
// a place, when given, sets its centre, size and view.
template <class Layer>
KtDbObjectId addViewport(KtDbObjectId paper, const Layer& layer, int number,
                         const ViewportPlace* place = nullptr) {
    auto* vp = new KtDbViewport();
    KtDbTagList& t = vp->tagsForWrite();
    auto set = [&t](int code, const std::string& value) {
        long i = t.find(code);
        EXPECT_GE(i, 0) << code;
        if (i >= 0)
            t.set(static_cast<std::size_t>(i), value);
    };
    set(69, std::to_string(number));
    if (place)
        for (auto [code, v] : {std::pair{10, place->centre.x},
                               {20, place->centre.y},
                               {40, place->width},
                               {41, place->height},
                               {12, place->viewCentre.x},
                               {22, place->viewCentre.y},
                               {45, place->viewHeight}})
            set(code, ktdbFormatReal(v));
    return addEntity(paper, layer, vp);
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
