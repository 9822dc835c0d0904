#pragma once

// A small drawing in a document, its layers loaded as the layer state commands load them,
// the Layer State Manager object over them, and the scripted user-interface service that
// answers the message boxes and pickers the dialogs show.

#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbSymbolTable.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "layerdata/CMorvLayerP.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct StateDialogFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        addLayer(*db, "Walls", [](KtDbLayerTableRecord* l) { l->setColorIndex(1); });
        addLayer(*db, "Doors", [](KtDbLayerTableRecord* l) { l->setLineWeight(35); });
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    // Loads the drawing's layers into the manager, as a command does before it shows a dialog.
    CQmLayerStateManDlg& manager() {
        if (!loaded) {
            data.setDatabase(db);
            data.setModelSpace(true);
            EXPECT_EQ(data.loadLayers(), 1);
            data.stateManager().setCurrentLayerName("0");
            loaded = true;
        }
        return data.stateManager();
    }

    // A state of the present layers, saved without a window.
    CQmLayerStateManDlg::Entry& savedState(const std::string& name, const std::string& text = {}) {
        bool created = false;
        CQmLayerStateManDlg::Entry* entry = manager().saveStateByName(name, text, &created);
        EXPECT_TRUE(entry && created) << name;
        return *entry;
    }

    KtDbObjectId layerId(std::string_view name) const {
        KtDbObjectId id;
        read<KtDbSymbolTable>(db->layerTableId(),
                              [&](KtDbSymbolTable* t) { return t->getAt(name, id); });
        return id;
    }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back(r.text);
        return out;
    }

    // Presses the button with that id, as the user's click does.
    static void press(QWidget* dialog, int id) {
        auto* button = control<QAbstractButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    // Owns the waits for dialogs, which end with the test.
    QObject pending;
    TempSettingsHome home;
    BriskoScriptedUiService service;
    BriskoUiServiceScope scope{&service};
    KtDbDatabase* db = nullptr;
    CMorvLayerP data;
    bool loaded = false;
};
