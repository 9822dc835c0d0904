/*
 * Tests the layer name rules and the making of a current layer in QmLayerEdits. The length limit
 * follows the EXTNAMES value; typed names are trimmed and checked before they are stored. Layer 0
 * and layers carrying the extra flag bit keep their names. setCurrentLayer refuses frozen and
 * flagged layers, and its calls are counted through the fixture's hooks. Each case resets A's name
 * and EXTNAMES, then compares the boxes shown and the name stored.
 */
#include "KtEdSysVar.h"
#include "LayerEditsFixture.h"

namespace {

using LayerRename = LayerEditsFixture;
using LayerSetCurrent = LayerEditsFixture;

// Builds the piece `times` times; with a two-byte UTF-8 piece, the byte length is twice the
// character count.
std::string repeat(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The pairs show that a limit of 0 stands for no limit: it is the result for 2 and for -1.
TEST(LayerNameLimit, ExtnamesZeroAllows31AndOne255AndAnyOtherValueNoLimit) {
    for (auto [extnames, limit] : {std::pair{0, 31}, {1, 255}, {2, 0}, {-1, 0}})
        EXPECT_EQ(qmLayerNameLengthLimit(extnames), limit) << extnames;
}

TEST_F(LayerRename, TypedNamesAreTrimmedCheckedAndStoredOrRefusedWithTheirMessage) {
    // The expected texts are written out; the assert below checks that the resource is the "%d"
    // format these literals fill in.
    const Shown tooLong31{"A layer name can have at most 31 characters.",
                          LoadModuleString(QmRes::kEditNameTooLongCaption),
                          MB_OK | MB_ICONEXCLAMATION};
    Shown tooLong255 = tooLong31;
    tooLong255.text = "A layer name can have at most 255 characters.";
    ASSERT_EQ(LoadModuleString(QmRes::kEditNameTooLong),
              "A layer name can have at most %d characters.");
    const Shown invalid = refusal(QmRes::kEditInvalidLayerName);
    // The name-in-use message is formatted with the name as typed, "b".
    const Shown inUse = {
        LoadModuleStringFormatted(QmRes::kEditRenameFailed, "b"), {}, MB_OK | MB_ICONEXCLAMATION};
    // Cases in order: limits at and past 31 and 255; 31 two-byte characters, which pass as 31
    // characters even though they are 62 bytes; trimming; a comma and a name of spaces, both
    // invalid; "b", which clashes with B regardless of case; and "a", which is A itself in another
    // case and so is allowed.
    const struct {
        int extnames;
        std::string typed;
        std::optional<Shown> message; // none: stored
        std::string stored;           // the name A has afterwards
    } cases[] = {
        {0, repeat("x", 31), {}, repeat("x", 31)},
        {0, repeat("x", 32), tooLong31, "A"},
        {0, repeat("\xC3\xA9", 31), {}, repeat("\xC3\xA9", 31)}, // characters, not bytes
        {1, repeat("x", 255), {}, repeat("x", 255)},
        {1, repeat("x", 256), tooLong255, "A"},
        {1, " \tOuter walls \n", {}, "Outer walls"},
        {1, "Walls,outer", invalid, "A"},
        {1, "   ", invalid, "A"},
        {1, "b", inUse, "A"}, // B is there already
        {1, "a", {}, "a"},    // only the case changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extnames) + " " + c.typed.substr(0, 40));
        // A is set back to "A" before each case, since an earlier case may have renamed it.
        ASSERT_EQ(change<KtDbLayerTableRecord>(a, [](auto* l) { return l->setName("A"); }),
                  Morv::eOk);
        // The system variable is set per case, because the limit is read from it at rename time.
        ASSERT_EQ(ktedSetVarInt("EXTNAMES", c.extnames), kRtNorm);
        service.clear();
        // canRename depends on the layer, not on the typed text, so it is true for A in every
        // case.
        EXPECT_TRUE(edits.canRename(entry(a)));
        // rename returns true exactly when the name is stored, which is when no message is
        // expected.
        EXPECT_EQ(edits.rename(entry(a), c.typed), !c.message);
        EXPECT_EQ(messages(), c.message ? std::vector<Shown>{*c.message} : std::vector<Shown>{});
        EXPECT_EQ(name(a), c.stored);
    }
}

TEST_F(LayerRename, LayerZeroAndExternalReferenceLayersKeepTheirNames) {
    // The layer is built with the extra flag bit set.
    const KtDbObjectId xref = addLayer(*db, "X|A", [](KtDbLayerTableRecord* l) {
        ASSERT_EQ(l->setFlags(l->flags() | 16), Morv::eOk);
    });
    for (KtDbObjectId id : {zero, xref}) {
        SCOPED_TRACE(name(id));
        service.clear();
        // canRename shows the refusal box itself when it says no.
        EXPECT_FALSE(edits.canRename(entry(id)));
        EXPECT_EQ(messages(), std::vector<Shown>{refusal(QmRes::kEditRenameRefusedLayer)});
        // Not even when asked without the check first.
        const std::string before = name(id);
        // rename refuses even when canRename was not asked first, so the check is kept inside
        // rename too.
        EXPECT_FALSE(edits.rename(entry(id), "Other"));
        EXPECT_EQ(name(id), before);
    }
}

TEST_F(LayerSetCurrent, FrozenAndExternalReferenceLayersAreRefusedWithTheirMessage) {
    // B frozen, and the flagged layer below, are the two refused cases.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setIsFrozen(true); }),
              Morv::eOk);
    const KtDbObjectId xref = addLayer(*db, "X|B", [](KtDbLayerTableRecord* l) {
        ASSERT_EQ(l->setFlags(l->flags() | 16), Morv::eOk);
    });
    startManager();
    for (KtDbObjectId id : {b, xref}) {
        SCOPED_TRACE(name(id));
        service.clear();
        // Refused: eRefused, and the current layer stays layer 0.
        EXPECT_EQ(edits.setCurrentLayer(id), Morv::eRefused);
        EXPECT_EQ(messages(), std::vector<Shown>{refusal(QmRes::kEditCannotMakeCurrent)});
        EXPECT_EQ(db->clayer(), zero);
    }
    // The currentLayerShown hook runs on refusals too: once for each of the two.
    EXPECT_EQ(currentShown, 2);
    // A refused make-current reports no changed rows.
    EXPECT_TRUE(changed.empty());

    service.clear();
    // C is neither frozen nor flagged, so it becomes current with no box.
    EXPECT_EQ(edits.setCurrentLayer(c), Morv::eOk);
    EXPECT_EQ(db->clayer(), c);
    EXPECT_TRUE(messages().empty());
    // The third call to the hook, from the accepted make-current.
    EXPECT_EQ(currentShown, 3);
    // The rows of the old and the new current layer show their status again.
    EXPECT_EQ(changed, (std::vector<KtDbObjectId>{zero, c}));
}

} // namespace
