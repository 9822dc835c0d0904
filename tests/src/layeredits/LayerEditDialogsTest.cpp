/*
 * Drives the layer edits' lineweight command through the real dialog. A handler waits for the
 * modal lineweight dialog, records the weight it opened on, picks row 10 and then cancels or
 * accepts. Cancelling changes no layer and returns 0, while accepting gives both selected layers
 * the chosen weight and returns 2.
 */
#include "DialogDriver.h"
#include "LayerEditsFixture.h"
#include "layers/QmLayerEditsDialogs.h"
#include "pickers/CMorvLWListBox.h"
#include "pickers/CMorvLWListDia.h"

namespace {

struct LayerEditDialogs : LayerEditsFixture {
    // Owns the waits for dialogs, which end with the test.
    QObject pending;
    QmLayerEditDialogs dialogs;
};

TEST_F(LayerEditDialogs, TheLineweightDialogOpensOnTheClickedLayerAndItsChoiceReachesTheSelection) {
    ASSERT_EQ(change<KtDbLayerTableRecord>(a, [](auto* l) { return l->setLineWeight(25); }),
              Morv::eOk);
    // With these dialogs set as the pickers, setLineWeight opens a CMorvLWListDia on the clicked
    // layer's weight.
    edits.setPickers(&dialogs);
    auto weight = [](KtDbObjectId id) {
        return layer(id, [](auto* l) { return l->lineWeight(); });
    };
    const int bBefore = weight(b);

    int openedOn = 0;
    whenModal<CMorvLWListDia>(
        [&openedOn](CMorvLWListDia* d) {
            openedOn = d->oldValue();
            control<CMorvLWListBox>(d, CMorvLWListDia::kListId)->setCurrentRow(10); // 0.35 mm
            d->reject();
        },
        300, &pending);
    EXPECT_EQ(edits.setLineWeight(entry(a), entries({a, b})), 0);
    EXPECT_EQ(openedOn, 25);
    EXPECT_EQ(weight(a), 25);
    EXPECT_EQ(weight(b), bBefore);

    whenModal<CMorvLWListDia>(
        [](CMorvLWListDia* d) {
            control<CMorvLWListBox>(d, CMorvLWListDia::kListId)->setCurrentRow(10);
            d->accept();
        },
        300, &pending);
    EXPECT_EQ(edits.setLineWeight(entry(a), entries({a, b})), 2);
    EXPECT_EQ(weight(a), 35);
    EXPECT_EQ(weight(b), 35);
}

} // namespace
