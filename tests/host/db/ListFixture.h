#pragma once

// A new drawing made the working database of the list interface, with helpers to read
// lists and to make layers through the typed interface.

#include "DrawingBuilders.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbLayerTableRecord.h"
#include "ktds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

struct RbFree {
    void operator()(resbuf* rb) const { ktutRelRb(rb); }
};
using List = std::unique_ptr<resbuf, RbFree>;

class ListFixture : public ::testing::Test {
protected:
    KtDbDatabase db{true};

    void SetUp() override {
        ASSERT_TRUE(db.warnings().empty()) << db.warnings().front();
        ktdbSetWorkingDatabase(&db);
    }
    void TearDown() override { ktdbSetWorkingDatabase(nullptr); }

    static void nameOf(KtDbObjectId id, ktds_name out) {
        ASSERT_EQ(ktdbGetJdsName(out, id), Morv::eOk);
    }
    static KtDbObjectId idOf(const ktds_name name) {
        KtDbObjectId id;
        ktdbGetObjectId(id, name);
        return id;
    }

    // The n-th item of a code, or null.
    static const resbuf* item(const resbuf* rb, int code, int nth = 0) {
        for (; rb; rb = rb->rbnext)
            if (rb->restype == code && nth-- == 0)
                return rb;
        return nullptr;
    }

    KtDbObjectId addLayer(const std::string& name,
                          const std::function<void(KtDbLayerTableRecord*)>& setup = {}) {
        return ::addLayer(db, name, setup);
    }

    // Reads a layer through the typed interface.
    template <class F> auto withLayer(KtDbObjectId id, F f) {
        KtDbLayerTableRecord* rec = nullptr;
        EXPECT_EQ(ktdbOpenObject(rec, id, KtDb::kForRead), Morv::eOk);
        auto result = f(rec);
        rec->close();
        return result;
    }
};
