#pragma once

#include "DrawingBuilders.h"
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

    explicit LayoutDrawing(KtDbDatabase& db) {
        walls = addLayer(db, "Walls");
        doors = addLayer(db, "Doors");
        furniture = addLayer(db, "Furniture");
        frames = addLayer(db, "Frames");
        KtDbLayoutManager layouts(&db);
        EXPECT_EQ(layouts.findLayoutNamed("Layout1", layout1), Morv::eOk);
        KtDbObjectId planBlock;
        EXPECT_EQ(layouts.createLayout("Plan", plan, planBlock), Morv::eOk);
        KtDbObjectId paper = db.paperSpaceId();
        sheet1 = addViewport(paper, "Frames", 1);
        vp2 = addViewport(paper, "Frames", 2);
        vp3 = addViewport(paper, "Frames", 3);
        line1 = addEntity(paper, "Walls");
        planSheet = addViewport(planBlock, "Frames", 1);
        planVp = addViewport(planBlock, "Frames", 2);
        planLine = addEntity(planBlock, "Doors");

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
