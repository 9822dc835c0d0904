#pragma once

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"

#include <gtest/gtest.h>

#include <string>

// A drawing with two paper layouts: "Layout1" (the active one) with its sheet viewport and the
// floating viewports 2 and 3, and "Plan" with its sheet and viewport 2. Viewport 2 of Layout1
// freezes "Furniture" and shows "Walls" red; viewport 3 freezes "Doors" and draws "Walls"
// 0.50 mm wide. The viewports lie on "Frames".
struct LayoutDrawing {
    KtDbObjectId walls, doors, furniture, frames;
    KtDbObjectId layout1, plan;     // LAYOUT objects
    KtDbObjectId sheet1, vp2, vp3;  // viewports of Layout1
    KtDbObjectId planSheet, planVp; // viewports of Plan
    KtDbObjectId line1, planLine;   // a LINE on each layout

    static KtDbObjectId layer(KtDbDatabase& db, const char* name) {
        KtDbLayerTable* t = nullptr;
        EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
        auto* rec = new KtDbLayerTableRecord();
        rec->setName(name);
        KtDbObjectId id;
        EXPECT_EQ(t->add(id, rec), Morv::eOk);
        rec->close();
        t->close();
        return id;
    }

    static KtDbObjectId append(KtDbObjectId block, KtDbEntity* ent, const char* layer) {
        KtDbBlockTableRecord* rec = nullptr;
        EXPECT_EQ(ktdbOpenObject(rec, block, KtDb::kForWrite), Morv::eOk);
        KtDbObjectId id;
        EXPECT_EQ(rec->appendKtDbEntity(id, ent), Morv::eOk);
        EXPECT_EQ(ent->setLayer(layer), Morv::eOk);
        ent->close();
        rec->close();
        return id;
    }

    static KtDbObjectId viewport(KtDbObjectId block, int number) {
        auto* vp = new KtDbViewport();
        KtDbTagList& t = vp->tagsForWrite();
        long i = t.find(69);
        EXPECT_GE(i, 0);
        t.set(static_cast<std::size_t>(i), std::to_string(number));
        return append(block, vp, "Frames");
    }

    explicit LayoutDrawing(KtDbDatabase& db) {
        walls = layer(db, "Walls");
        doors = layer(db, "Doors");
        furniture = layer(db, "Furniture");
        frames = layer(db, "Frames");
        KtDbLayoutManager layouts(&db);
        EXPECT_EQ(layouts.findLayoutNamed("Layout1", layout1), Morv::eOk);
        KtDbObjectId planBlock;
        EXPECT_EQ(layouts.createLayout("Plan", plan, planBlock), Morv::eOk);
        KtDbObjectId paper = db.paperSpaceId();
        sheet1 = viewport(paper, 1);
        vp2 = viewport(paper, 2);
        vp3 = viewport(paper, 3);
        line1 = append(paper, new KtDbEntity("LINE", "AcDbLine"), "Walls");
        planSheet = viewport(planBlock, 1);
        planVp = viewport(planBlock, 2);
        planLine = append(planBlock, new KtDbEntity("LINE", "AcDbLine"), "Doors");

        KtDbViewport* v = nullptr;
        EXPECT_EQ(ktdbOpenObject(v, vp2, KtDb::kForWrite), Morv::eOk);
        v->freezeLayersInViewport({furniture});
        v->close();
        EXPECT_EQ(ktdbOpenObject(v, vp3, KtDb::kForWrite), Morv::eOk);
        v->freezeLayersInViewport({doors});
        v->close();
        KtDbLayerTableRecord* w = nullptr;
        EXPECT_EQ(ktdbOpenObject(w, walls, KtDb::kForWrite), Morv::eOk);
        KtCmColor red;
        red.setColorIndex(1);
        EXPECT_EQ(w->setColor(red, vp2), Morv::eOk);
        EXPECT_EQ(w->setLineWeight(50, vp3), Morv::eOk);
        w->close();
    }
};
