// The preview list's columns as stored per user: read as they were left, and the defaults
// for every column when any value is missing or unusable.

#include "BriskoSettings.h"
#include "TempSettingsHome.h"
#include "filters/QmFilterColumnSet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

constexpr const char* kSettings = "Software\\Brisko\\R1\\Profiles\\P\\UserInterfaceSettings";
// Model space uses the first 12 columns; the layout list also has VpFreeze.
constexpr std::array<const char*, 13> kNames = {
    "Status",     "Name",      "On",   "Freeze",      "Lock",  "Color",   "LineType",
    "LineWeight", "PlotStyle", "Plot", "NewVpFreeze", "Descr", "VpFreeze"};

// Stores widths 100 + column and positions in reverse order for a space's columns.
void store(bool modelSpace, int count) {
    // For count 12, column 0 gets width 100 and index 11, and column 11 gets width 111 and index
    // 0.
    BriskoRegKey key;
    ASSERT_EQ(key.create(qmFilterColumnSetKey(kSettings, modelSpace)), Morv::eOk);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(key.setString(std::string(kNames[i]) + "Width", std::to_string(100 + i)),
                  Morv::eOk);
        ASSERT_EQ(key.setString(std::string(kNames[i]) + "Index", std::to_string(count - 1 - i)),
                  Morv::eOk);
    }
}

TEST(FilterColumnSet, DefaultsPutTheViewportFreezeColumnBeforeTheDescription) {
    TempSettingsHome home;
    const QmFilterColumnSet model = qmReadFilterColumnSet(kSettings, true);
    EXPECT_FALSE(model.stored);
    // Without stored values model space gets 12 columns in their natural order.
    EXPECT_EQ(model.widths, (std::vector<int>{30, 70, 30, 40, 35, 60, 80, 80, 60, 40, 60, 90}));
    EXPECT_EQ(model.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const QmFilterColumnSet layout = qmReadFilterColumnSet(kSettings, false);
    EXPECT_EQ(layout.widths.size(), 13u);
    // In the layout's defaults the description and viewport freeze columns swap places, which puts
    // VpFreeze at position 11, before Descr at 12.
    EXPECT_EQ(layout.positions[11], 12) << "description";
    EXPECT_EQ(layout.positions[12], 11) << "viewport freeze";
}

TEST(FilterColumnSet, StoredValuesAreReadPerSpace) {
    TempSettingsHome home;
    store(true, 12);
    const QmFilterColumnSet model = qmReadFilterColumnSet(kSettings, true);
    EXPECT_TRUE(model.stored);
    EXPECT_EQ(model.widths[0], 100);
    EXPECT_EQ(model.positions[0], 11);
    // Values stored for model space do not count as stored for the layout.
    EXPECT_FALSE(qmReadFilterColumnSet(kSettings, false).stored) << "the layout's set is apart";
}

TEST(FilterColumnSet, AnyUnusableValueGivesTheDefaultsForAllColumns) {
    struct Case {
        const char* what;
        const char* value;
        const char* text;
    } cases[] = {
        {"missing", "NameWidth", nullptr},
        {"not a number", "NameWidth", "wide"},
        {"a negative width", "NameWidth", "-5"},
        {"two columns in one place", "NameIndex", "0"},
        {"a place past the last column", "NameIndex", "40"},
    };
    // Each case starts from a fresh settings home with all 12 columns stored and then spoils a
    // single value.
    for (const Case& c : cases) {
        TempSettingsHome home;
        store(true, 12);
        BriskoRegKey key;
        ASSERT_EQ(key.open(qmFilterColumnSetKey(kSettings, true), BriskoRegKey::kWrite), Morv::eOk);
        // A null text means the value is deleted instead of overwritten.
        if (c.text)
            ASSERT_EQ(key.setString(c.value, c.text), Morv::eOk);
        else
            ASSERT_EQ(key.deleteValue(c.value), Morv::eOk);
        const QmFilterColumnSet set = qmReadFilterColumnSet(kSettings, true);
        EXPECT_FALSE(set.stored) << c.what;
        // Name's default width is 70 and column 0's default position is 0; getting both shows the
        // whole set fell back to the defaults.
        EXPECT_EQ(set.widths[1], 70) << c.what;
        EXPECT_EQ(set.positions[0], 0) << c.what;
    }
}

} // namespace
