#pragma once

// A current drawing with layers, the manager's snapshot of them in direct mode, and the
// layer list's full column set, as the manager dialog gives it.

#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtEdSysVar.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "controls/QmLayerListModel.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class LayerListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", 0), kRtNorm);
    }
    void TearDown() override {
        manager.reset();
        ktDocManagerPtr()->closeAll();
    }

    // The manager in direct mode over the drawing's layers as they are now.
    QmLayerPropManager& refresh() {
        manager = std::make_unique<QmLayerPropManager>(db);
        manager->SetDirectMode(true);
        manager->Refresh();
        return *manager;
    }

    // Every column, with the description as 12 (titled as string 1867).
    static std::vector<QmLayerListModel::ColumnSpec> allColumns() {
        const char* titles[] = {
            "S",        "Name",       "On",         "Freeze", "Lock",          "Color",
            "Linetype", "Lineweight", "Plot Style", "Plot",   "New VP Freeze", "VP Freeze"};
        std::vector<QmLayerListModel::ColumnSpec> specs;
        for (int id = 0; id <= 11; ++id)
            specs.push_back({id, QString::fromLatin1(titles[id]), id == 1 ? 120 : 60});
        specs.push_back(
            {12, QString::fromStdString(LoadModuleString(QmRes::kColDescription)), 120});
        return specs;
    }

    std::vector<std::string> shownNames(const QmLayerListModel& model) const {
        std::vector<std::string> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.push_back(model.rowAt(r)->name());
        return out;
    }

    TempSettingsHome home;
    KtDbDatabase* db = nullptr;
    std::unique_ptr<QmLayerPropManager> manager;
};
