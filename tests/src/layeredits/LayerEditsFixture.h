#pragma once

// A drawing in a document with the layers A, B and C beside layer 0, the palette's manager
// over it, the edits of its list, and stand-ins for what the user answers: the scripted
// user-interface service for message boxes, the colour dialog and the linetype chooser,
// and scripted pickers for lineweights and plot styles.

#include "BriskoUiService.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbTransactionManager.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmLayerEdits.h"
#include "manager/QmLayerPropManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Answers the lineweight and plot style pickers from a script; no answer cancels. Notes
// what each picker opened on, whether the document was locked and a transaction ran while
// it was open, and whether a watched layer was held open meanwhile.
class ScriptedPickers : public QmLayerEditPickers {
public:
    std::optional<int> weight;
    std::optional<std::string> plotStyle;
    std::vector<int> openedOnWeight;
    std::vector<std::string> openedOnPlotStyle;
    int locksWhileOpen = -1;
    int transactionsWhileOpen = -1;
    // A layer that must not be held open while a picker is (the clicked one).
    KtDbObjectId watched;
    bool watchedWasOpen = false;

    bool pickLineWeight(int& value) override {
        openedOnWeight.push_back(value);
        noteScope();
        if (!weight)
            return false;
        value = *weight;
        return true;
    }
    bool pickPlotStyle(std::string& name) override {
        openedOnPlotStyle.push_back(name);
        noteScope();
        if (!plotStyle)
            return false;
        name = *plotStyle;
        return true;
    }

private:
    void noteScope() {
        KtApDocument* doc = ktDocManagerPtr()->curDocument();
        locksWhileOpen = doc->lockCount();
        transactionsWhileOpen = doc->database()->transactionManager()->numActiveTransactions();
        watchedWasOpen = !watched.isNull() && ktdbStubObject(watched)->isReadEnabled();
    }
};

struct LayerEditsFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        zero = db->layerZero();
        a = addLayer(*db, "A");
        b = addLayer(*db, "B");
        c = addLayer(*db, "C");
        edits.hooks().layersChanged = [this](const std::vector<KtDbObjectId>& ids) {
            changed.insert(changed.end(), ids.begin(), ids.end());
        };
        edits.hooks().currentLayerShown = [this] { ++currentShown; };
    }
    void TearDown() override {
        if (manager && manager->InTransaction())
            manager->AbortEdit();
        manager.reset();
        ktDocManagerPtr()->closeAll();
    }

    // The palette's manager (direct mode) or the modal dialog's (transaction mode, its
    // transaction begun), over the drawing as it is now.
    QmLayerPropManager& startManager(bool direct = true) {
        if (manager && manager->InTransaction())
            manager->AbortEdit();
        manager.emplace(db);
        manager->SetDirectMode(direct);
        EXPECT_EQ(manager->BeginEdit(), Morv::eOk);
        manager->Refresh();
        edits.setManager(&*manager);
        return *manager;
    }

    const QmLayerEntry& entry(KtDbObjectId id) {
        if (!manager)
            startManager();
        const QmLayerRow* row = manager->Snapshot().find(id);
        EXPECT_NE(row, nullptr);
        return row->entry();
    }
    QmLayerEdits::Entries entries(std::initializer_list<KtDbObjectId> ids) {
        QmLayerEdits::Entries list;
        for (KtDbObjectId id : ids)
            list.push_back(&entry(id));
        return list;
    }

    template <class F> static auto layer(KtDbObjectId id, F&& f) {
        return read<KtDbLayerTableRecord>(id, std::forward<F>(f));
    }
    static std::string name(KtDbObjectId id) {
        return layer(id, [](KtDbLayerTableRecord* l) { return l->name(); });
    }

    // The message boxes shown so far: text, caption and type.
    struct Shown {
        std::string text, caption;
        int type;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> messages() const {
        std::vector<Shown> out;
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back({r.text, r.caption, r.type});
        return out;
    }
    static Shown refusal(int textId) {
        return {LoadModuleString(textId), {}, MB_OK | MB_ICONEXCLAMATION};
    }

    TempSettingsHome home;
    BriskoScriptedUiService service;
    BriskoUiServiceScope serviceScope{&service};
    KtDbDatabase* db = nullptr;
    KtDbObjectId zero, a, b, c;
    std::optional<QmLayerPropManager> manager;
    ScriptedPickers pickers;
    QmLayerEdits edits{nullptr, &pickers};
    std::vector<KtDbObjectId> changed;
    int currentShown = 0;
};
