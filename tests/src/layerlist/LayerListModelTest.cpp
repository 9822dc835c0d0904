// The layer list's item model: rows over the entries handed in, values from the snapshot,
// and exact row signals when layers change, appear or go.

#include "LayerListFixture.h"
#include "layers/QmLayerSortOrder.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>

namespace {

using namespace QmLayerColumn;

struct LayerListModel : LayerListFixture {
    void SetUp() override {
        LayerListFixture::SetUp();
        a = addLayer(*db, "A", [](KtDbLayerTableRecord* l) { l->setIsFrozen(true); });
        b = addLayer(*db, "B");
        c = addLayer(*db, "Layer10", [](KtDbLayerTableRecord* l) { l->setDescription("roof"); });
        d = addLayer(*db, "Layer2", [](KtDbLayerTableRecord* l) { l->setIsLocked(true); });
        refresh();
        model.setColumnSpecs(allColumns(),
                             QString::fromStdString(LoadModuleString(QmRes::kColDescription)));
        model.setSnapshot(&manager->Snapshot());
    }
    KtDbObjectId a, b, c, d;
    QmLayerListModel model;
};

TEST_F(LayerListModel, ShowsTheHandedInEntriesWithTheSnapshotsValues) {
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<const QmLayerEntry*> entries = manager->GetEntries();
    // The dialog's filter hands in a part of the layers.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const QmLayerEntry* e) { return e->objectId == b; }),
                  entries.end());
    model.setCurrentLayer(db->clayer());
    model.fill(entries);
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);
    EXPECT_EQ(shownNames(model), (std::vector<std::string>{"0", "A", "Layer2", "Layer10"}));

    auto cell = [&](KtDbObjectId id, int column, int role) {
        return model.index(model.rowOfLayer(id), model.sectionOf(column)).data(role);
    };
    EXPECT_EQ(cell(a, kFreeze, QmLayerListRole::kImage).toInt(), QmRes::kImgFrozen);
    EXPECT_EQ(cell(d, kFreeze, QmLayerListRole::kImage).toInt(), QmRes::kImgThawed);
    EXPECT_EQ(cell(d, kLock, QmLayerListRole::kImage).toInt(), QmRes::kImgLocked);
    EXPECT_EQ(cell(db->clayer(), kStatus, QmLayerListRole::kImage).toInt(), QmRes::kImgCurrent);
    EXPECT_EQ(cell(a, kStatus, QmLayerListRole::kImage).toInt(), QmRes::kImgInUse);
    EXPECT_EQ(cell(c, kExtra12, Qt::DisplayRole).toString(), "roof");
    EXPECT_FALSE(cell(c, kExtra11, Qt::DisplayRole).isValid()); // the viewport freeze icon
    EXPECT_EQ(cell(c, kExtra11, QmLayerListRole::kImage).toInt(), QmRes::kImgVpThawed);
    EXPECT_TRUE(model.flags(model.index(0, model.sectionOf(kName))) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, model.sectionOf(kExtra12))) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, model.sectionOf(kColor))) & Qt::ItemIsEditable);

    // A drag offers the list's format with one zero byte and no names.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0, 0)}));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->formats(), QStringList{kQmLayerListMimeType});
    EXPECT_EQ(drag->data(kQmLayerListMimeType), QByteArray(1, '\0'));
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction);
}

TEST_F(LayerListModel, FollowsARereadWithExactRowSignals) {
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.fill(manager->GetEntries());
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // One layer frozen: one row repainted.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(true); }),
              Morv::eOk);
    model.applyChanges(manager->Reread({b}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), model.rowOfLayer(b));
    EXPECT_EQ(changed[0][1].toModelIndex().row(), model.rowOfLayer(b));
    EXPECT_EQ(model.index(model.rowOfLayer(b), model.sectionOf(kFreeze))
                  .data(QmLayerListRole::kImage)
                  .toInt(),
              QmRes::kImgFrozen);

    // One layer erased: its row alone goes.
    const int rowOfA = model.rowOfLayer(a);
    ASSERT_EQ(change<KtDbLayerTableRecord>(a, [](auto* l) { return l->erase(); }), Morv::eOk);
    model.applyChanges(manager->Reread({a}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), rowOfA);
    EXPECT_EQ(removed[0][2].toInt(), rowOfA);
    EXPECT_EQ(model.rowOfLayer(a), -1);

    // A new layer appears as one inserted row; one the filter rejects does not.
    const KtDbObjectId e = addLayer(*db, "E");
    const KtDbObjectId hidden = addLayer(*db, "Hidden");
    model.applyChanges(manager->Reread({e, hidden}),
                       [&](const QmLayerRow& row) { return row.id() != hidden; });
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), inserted[0][2].toInt());
    EXPECT_EQ(model.rowOfLayer(hidden), -1);
    // It takes its place in the list's order.
    EXPECT_EQ(shownNames(model), (std::vector<std::string>{"0", "B", "E", "Layer2", "Layer10"}));
    EXPECT_EQ(inserted[0][1].toInt(), model.rowOfLayer(e));
    // So in a descending order by another column, where the names fall back descending too.
    model.sort(model.sectionOf(kFreeze), Qt::DescendingOrder);
    const KtDbObjectId c2 = addLayer(*db, "C");
    model.applyChanges(manager->Reread({c2}));
    EXPECT_EQ(shownNames(model),
              (std::vector<std::string>{"B", "Layer2", "Layer10", "E", "C", "0"}));
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);

    // A renamed layer is sorted by its new name next time, also when the list was sorted
    // since the last rows came.
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);
    ASSERT_EQ(change<KtDbLayerTableRecord>(d, [](auto* l) { return l->setName("Aardvark"); }),
              Morv::eOk);
    model.applyChanges(manager->Reread({d}));
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);
    EXPECT_EQ(shownNames(model),
              (std::vector<std::string>{"0", "Aardvark", "B", "C", "E", "Layer10"}));
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(LayerListModel, SortKeepsTheSelectionWithItsLayers) {
    model.fill(manager->GetEntries());
    QItemSelectionModel selection(&model);
    model.sort(model.sectionOf(kName), Qt::AscendingOrder);
    selection.select(model.index(model.rowOfLayer(c), 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    model.sort(model.sectionOf(kFreeze), Qt::DescendingOrder);
    EXPECT_EQ(model.rowAt(0)->id(), a); // the one frozen layer first
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].row(), model.rowOfLayer(c));
}

} // namespace
