/*
 * Checks the texts that lists and dialogs show for lineweights, and the display names of reserved
 * linetype and plot style names. A weight is in hundredths of a millimetre: 25 shows as 0.25 mm,
 * or as 0.010 inch, because 0.25 / 25.4 = 0.00984 rounds up. In the same way 211 gives 2.11 mm, or
 * 0.083 inch from 0.0831. The list cell follows LWUNITS, which is either passed in or read from
 * the settings on each call. The dialog and state lists are given the choice of millimetres
 * directly.
 */
#include "KtEdSysVar.h"
#include "TempSettingsHome.h"
#include "layers/QmPropertyText.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kDefault = "Default";
constexpr std::optional<int> kInches = 0;
constexpr std::optional<int> kMillimetres = 1;
// This stands for an LWUNITS value that could not be read; the cell then shows millimetres.
constexpr std::optional<int> kUnreadable = std::nullopt;

TEST(LineweightText, LayerListCellFollowsLwunitsEachTime) {
    const struct {
        int weight;
        std::optional<int> lwunits;
        const char* text;
    } cases[] = {
        {-3, kMillimetres, "Default"}, {-2, kMillimetres, "Block"},
        {-1, kInches, "Layer"},        {0, kMillimetres, "0.00 mm"},
        {25, kMillimetres, "0.25 mm"}, {211, kMillimetres, "2.11 mm"},
        {25, kInches, "0.010 \""},     {0, kInches, "0.000 \""},
        {25, 2, "0.010 \""},           {25, kUnreadable, "0.25 mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qmLineweightCellText(c.weight, c.lwunits, kDefault), c.text)
            << c.weight << " " << c.lwunits.value_or(-1);
}

TEST(LineweightText, LayerListCellReadsTheUsersLwunits) {
    TempSettingsHome home;
    resbuf value{};
    value.restype = kRtShort;
    value.resval.rint = 0;
    // LWUNITS is set as a short through a resbuf. The two-argument cell text reads it again on
    // each call, so the second call follows the change to 1.
    ASSERT_EQ(ktedSetVar("LWUNITS", &value), kRtNorm);
    EXPECT_EQ(qmReadLwunits(), 0);
    EXPECT_EQ(qmLineweightCellText(25, kDefault), "0.010 \"");
    value.resval.rint = 1;
    ASSERT_EQ(ktedSetVar("LWUNITS", &value), kRtNorm);
    EXPECT_EQ(qmLineweightCellText(25, kDefault), "0.25 mm");
}

TEST(LineweightText, DialogAndStateListsKeepTheirOwnTexts) {
    // The dialog uses millimetres for 1 and for an unreadable value, and inches only for 0.
    EXPECT_TRUE(qmLineweightDialogUsesMillimetres(kMillimetres));
    EXPECT_TRUE(qmLineweightDialogUsesMillimetres(kUnreadable));
    EXPECT_FALSE(qmLineweightDialogUsesMillimetres(kInches));

    const struct {
        int weight;
        bool mm;
        const char* label;
        const char* item;
        const char* state;
    } cases[] = {
        {-3, true, "Default", "Default", "Default"},   {-2, true, "Default", "-0.02 mm", "ByBlock"},
        {-1, true, "Default", "-0.01 mm", "ByLayer"},  {0, true, "Default", "0.00 mm", "0.00 mm"},
        {25, true, "0.25 mm", "0.25 mm", "0.25 mm"},   {25, false, "0.010\"", "0.010\"", "0.010\""},
        {211, false, "0.083\"", "0.083\"", "0.083\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(qmLineweightLabelText(c.weight, c.mm, kDefault), c.label);
        EXPECT_EQ(qmLineweightItemText(c.weight, c.mm, kDefault), c.item);
        EXPECT_EQ(qmLineweightStateText(c.weight, c.mm, kDefault), c.state);
    }
}

// Only the reserved names themselves, in any case, get the fixed wording; Continuous2 and other
// names pass through unchanged.
TEST(ReservedNames, ContinuousAndNormalShowInTheLocalisedWording) {
    EXPECT_EQ(qmLinetypeDisplayName("CONTINUOUS"), "Continuous");
    EXPECT_EQ(qmLinetypeDisplayName("Dashed"), "Dashed");
    EXPECT_EQ(qmLinetypeDisplayName("Continuous2"), "Continuous2");
    EXPECT_EQ(qmPlotStyleDisplayName("normal"), "Normal");
    EXPECT_EQ(qmPlotStyleDisplayName("Style 1"), "Style 1");
}

} // namespace
