#pragma once

#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <string>

// A layer's record of the current document, open for read for the life of the object.
class LayerView {
public:
    explicit LayerView(const char* name) {
        KtDbDatabase* db = ktDocManagerPtr()->curDocument()->database();
        KtDbLayerTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(table->getAt(name, rec_, KtDb::kForRead), Morv::eOk) << name;
        table->close();
    }
    ~LayerView() {
        if (rec_)
            rec_->close();
    }
    const KtDbLayerTableRecord* operator->() const { return rec_; }
    explicit operator bool() const { return rec_ != nullptr; }

private:
    KtDbLayerTableRecord* rec_ = nullptr;
};
