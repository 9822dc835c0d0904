/*
 * Each test gets a fresh current document with the module's resource library loaded,
 * SHOWLAYERUSAGE set to 0, and a temporary settings home, and TearDown closes every document so
 * the next test starts empty. The helpers list a snapshot's row names in row order, tell whether
 * an id still names a live object, and restore an erased layer record.
 */
#pragma once

// A current document with the module's strings loaded, as the layer manager runs in the host.

#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbTransactionManager.h"
#include "KtEdSysVar.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        // A status other than kRtNorm stops the test here, so no test runs with this variable left
        // unset.
        ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", 0), kRtNorm);
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    static std::vector<std::string> names(const QmLayerSnapshot& s) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < s.size(); ++i)
            list.push_back(s.row(i).name());
        return list;
    }
    // A null id and an erased one both count as absent.
    bool exists(KtDbObjectId id) const { return id.isValid() && !id.isErased(); }
    // The trailing true lets the open reach a record that is already erased, and erase(false) then
    // brings it back. A failed ASSERT here only returns from this helper, not from the calling
    // test.
    static void unerase(KtDbObjectId id) {
        KtDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(ktdbOpenObject(layer, id, KtDb::kForWrite, true), Morv::eOk);
        EXPECT_EQ(layer->erase(false), Morv::eOk);
        layer->close();
    }

    TempSettingsHome home;
    KtDbDatabase* db = nullptr;
};
