/*
 * Sets up each filter tree test: it loads the module's resource library, opens a new current
 * document with SHOWLAYERUSAGE set to 0, and then lets the test build filters in the drawing's
 * stored tree before open() makes the manager and the tree core over it. The core reaches the test
 * only through hooks that read and write the fixture's fields. The search, invert and dialog
 * fields feed the core, while shown, status and currentLine record what it displays. TearDown
 * drops the core before the manager it was made from, then closes every document.
 */
#pragma once

// A current drawing with a few layers, the manager over it, the filter tree's core, and a
// scripted user-interface service that records the message boxes.

#include "BriskoUiService.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtEdSysVar.h"
#include "KtLyLayerFilter.h"
#include "KtLyLayerFilterManager.h"
#include "TempSettingsHome.h"
#include "filtertree/QmFilterTreeCore.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmLayerEntry.h"
#include "manager/QmLayerPropManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FilterTreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed load is fatal in SetUp, so gtest skips the test body.
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        // Every test starts with SHOWLAYERUSAGE at 0; any result other than kRtNorm fails setup.
        ASSERT_EQ(ktedSetVarInt("SHOWLAYERUSAGE", 0), kRtNorm);
    }
    void TearDown() override {
        // The core is reset first because it was built from *manager; the manager goes next, and
        // only then are the documents under it closed.
        core.reset();
        manager.reset();
        ktDocManagerPtr()->closeAll();
    }

    // The manager (direct mode) over the drawing as it is now, and the tree filled.
    void open(int fillMode = QmFilterTreeCore::kExpandAll) {
        manager = std::make_unique<QmLayerPropManager>(db);
        // Direct mode is set before filters are loaded and layers refreshed, and the core is made
        // only after both, so it is built over a filled manager.
        manager->SetDirectMode(true);
        manager->LoadFilters();
        manager->Refresh();
        core = std::make_unique<QmFilterTreeCore>(*manager);
        QmFilterTreeHooks hooks;
        // Each hook captures this, so the core reads the fixture's fields live; a test may change
        // search, invert or dialog between calls and the core sees the new value.
        hooks.searchText = [this] { return search; };
        hooks.clearSearch = [this] { search.clear(); };
        hooks.invertFlag = [this] { return invert; };
        // Entries are turned into layer names at once, so tests compare plain strings instead of
        // entry pointers.
        hooks.showLayers = [this](const std::vector<const QmLayerEntry*>& layers) {
            shown = names(layers);
        };
        hooks.showStatus = [this](const std::string& s) { status = s; };
        hooks.showCurrentLayer = [this](const std::string& s) { currentLine = s; };
        // With no dialog set, the hook answers false.
        hooks.runFilterDialog = [this](KtLyLayerFilter* f) { return dialog ? dialog(f) : false; };
        core->setHooks(hooks);
        // The int parameter lets a test pass a fill mode constant without a cast; it is cast back
        // to FillMode here.
        core->Fill(static_cast<QmFilterTreeCore::FillMode>(fillMode));
    }

    // Filters added to the drawing's tree and stored, before open.
    KtLyLayerFilter* root() {
        KtLyLayerFilter* r = nullptr;
        KtLyLayerFilter* current = nullptr;
        // getFilters also returns the current filter, which is ignored; a failure is only an
        // EXPECT, so the caller goes on with whatever r holds.
        EXPECT_EQ(ktlyGetLayerFilterManager(db)->getFilters(r, current), Morv::eOk);
        return r;
    }
    static KtLyLayerFilter* addProperty(KtLyLayerFilter* parent, const std::string& name,
                                        const std::string& expression) {
        auto f = std::make_unique<KtLyLayerFilter>();
        EXPECT_EQ(f->setName(name), Morv::eOk);
        EXPECT_EQ(f->setFilterExpression(expression), Morv::eOk);
        // raw is taken before f is handed to addNested, since f may no longer hold the filter
        // after the move.
        KtLyLayerFilter* raw = f.get();
        EXPECT_EQ(parent->addNested(std::move(f)), Morv::eOk);
        return raw;
    }
    static KtLyLayerGroup* addGroup(KtLyLayerFilter* parent, const std::string& name,
                                    const std::vector<KtDbObjectId>& ids = {}) {
        auto g = std::make_unique<KtLyLayerGroup>();
        EXPECT_EQ(g->setName(name), Morv::eOk);
        // Ids are added in the order given; an empty list leaves the group with no layers.
        for (KtDbObjectId id : ids)
            g->addLayerId(id);
        KtLyLayerGroup* raw = g.get();
        EXPECT_EQ(parent->addNested(std::move(g)), Morv::eOk);
        return raw;
    }
    void store(KtLyLayerFilter* r, KtLyLayerFilter* current = nullptr) {
        // An ASSERT in a void helper returns from the helper only, so the calling test carries on
        // after a failure here.
        ASSERT_EQ(ktlyGetLayerFilterManager(db)->setFilters(r, current), Morv::eOk);
    }

    std::vector<std::string> names(const std::vector<const QmLayerEntry*>& layers) const {
        std::vector<std::string> list;
        for (const QmLayerEntry* e : layers)
            list.push_back(manager->Snapshot().find(e->objectId)->name());
        return list;
    }
    static std::vector<std::string> childTexts(const QmFilterTreeNode* node) {
        std::vector<std::string> texts;
        for (const auto& c : node->children)
            texts.push_back(c->text);
        return texts;
    }
    QmFilterTreeNode* node(const std::string& name) const {
        // Goes from name to filter through the manager, then to the tree node the core made for
        // that filter.
        return core->nodeOf(manager->FindFilter(name));
    }
    std::vector<BriskoScriptedUiService::Request> boxes() const {
        std::vector<BriskoScriptedUiService::Request> list;
        // Only message boxes are kept, in the order the scripted service recorded them.
        for (const auto& r : ui.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                list.push_back(r);
        return list;
    }

    // Declared first, so it is built before every member below it and destroyed after them.
    TempSettingsHome home;
    BriskoScriptedUiService ui;
    // The scope is built after ui, which it points to, and is destroyed before it.
    BriskoUiServiceScope uiScope{&ui};
    KtDbDatabase* db = nullptr;
    std::unique_ptr<QmLayerPropManager> manager;
    std::unique_ptr<QmFilterTreeCore> core;
    std::string search;
    bool invert = false;
    std::vector<std::string> shown;
    std::string status;
    std::string currentLine;
    std::function<bool(KtLyLayerFilter*)> dialog;
};
