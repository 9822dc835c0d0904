#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbTransactionManager.h"
#include "KtEdPickFirst.h"

#include <gtest/gtest.h>

namespace {

// A drawing with a line on each of the layers A, B and C, all three picked first.
class PickFirst : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        a = addLayer(*db, "A");
        b = addLayer(*db, "B");
        c = addLayer(*db, "C");
        onA = addEntity(db->modelSpaceId(), a);
        onB = addEntity(db->modelSpaceId(), b);
        onC = addEntity(db->modelSpaceId(), c);
        ASSERT_EQ(ktedSetPickFirst({onA, onB, onC}), Morv::eOk);
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    KtApDocument* doc = nullptr;
    KtDbDatabase* db = nullptr;
    KtDbObjectId a, b, c, onA, onB, onC;
};

TEST_F(PickFirst, DropsTheObjectsOfALayerThatWentOffOrFrozen) {
    ASSERT_EQ(change<KtDbLayerTableRecord>(a, [](auto* l) { return l->setIsOff(true); }),
              Morv::eOk);
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(true); }),
              Morv::eOk);

    // Only the layer named is looked at.
    EXPECT_EQ(ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer, a), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onB, onC}));
    // A layer that is shown keeps its objects.
    EXPECT_EQ(ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer, c), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onB, onC}));
    // Without a layer, every hidden one counts.
    EXPECT_EQ(ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onC}));
}

TEST_F(PickFirst, InsideATransactionTheLayerIsReadThroughItAndLeftToItToClose) {
    KtDbTransactionManager* tm = db->transactionManager();
    tm->startTransaction();
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(tm->getObject(l, a, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(l->setIsFrozen(true), Morv::eOk);
    ASSERT_EQ(l->downgradeOpen(), Morv::eOk);
    EXPECT_EQ(ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer, a), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onB, onC}));
    ASSERT_EQ(tm->endTransaction(), Morv::eOk);
    // Nothing is left open once the transaction has closed what it held.
    EXPECT_FALSE(ktdbStubObject(a)->isReadEnabled());
    EXPECT_FALSE(ktdbStubObject(onA)->isReadEnabled());
}

TEST_F(PickFirst, EachDocumentKeepsItsOwnSelection) {
    KtApDocument* other = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(other), Morv::eOk);
    EXPECT_TRUE(ktedGetPickFirst().empty());
    // Objects of another drawing are refused and change nothing.
    EXPECT_EQ(ktedSetPickFirst({onA}), Morv::eInvalidInput);
    ASSERT_EQ(ktDocManagerPtr()->activateDocument(doc), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onA, onB, onC}));
}

TEST_F(PickFirst, ErasedObjectsLeaveTheSelectionAndUnknownActionsAreRefused) {
    ASSERT_EQ(change<KtDbEntity>(onB, [](auto* e) { return e->erase(); }), Morv::eOk);
    EXPECT_EQ(ktedGetPickFirst(), (std::vector<KtDbObjectId>{onA, onC}));
    EXPECT_EQ(ktedPickFirstAction(8, a), Morv::eInvalidInput);
    ktDocManagerPtr()->closeAll();
    EXPECT_EQ(ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer, a), Morv::eNoDatabase);
    EXPECT_TRUE(ktedGetPickFirst().empty());
}

} // namespace
