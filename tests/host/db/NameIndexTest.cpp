#include "KtDbDatabaseImpl.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

std::string nameOf(int i) {
    return "layer-" + std::to_string(i);
}

// Enough names that the index grows several times and its probe runs cross and wrap, so
// that removals have to move later entries of a run back.
TEST(NameIndex, FindsEveryNameThroughGrowthAndRemovals) {
    constexpr int kCount = 5000;
    std::deque<KtDbSlot> slots(kCount);
    KtDbNameIndex index;
    for (int i = 0; i < kCount; ++i)
        index.emplace(nameOf(i), &slots[static_cast<std::size_t>(i)]);
    ASSERT_EQ(index.size(), static_cast<std::size_t>(kCount));

    for (int i = 0; i < kCount; i += 3)
        index.erase(nameOf(i), &slots[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kCount; ++i) {
        KtDbSlot* want = i % 3 == 0 ? nullptr : &slots[static_cast<std::size_t>(i)];
        ASSERT_EQ(index.find(nameOf(i)), want) << nameOf(i);
    }
    EXPECT_EQ(index.find("layer-"), nullptr);
    EXPECT_EQ(index.find(""), nullptr);

    // Removed names can come back, now for other records.
    for (int i = 0; i < kCount; i += 3)
        index.emplace(nameOf(i), &slots[static_cast<std::size_t>((i + 1) % kCount)]);
    for (int i = 0; i < kCount; i += 3)
        ASSERT_EQ(index.find(nameOf(i)), &slots[static_cast<std::size_t>((i + 1) % kCount)]);
}

TEST(NameIndex, KeepsTheFirstRecordOfANameAndRemovesOnlyItsOwnEntry) {
    KtDbSlot first, second;
    KtDbNameIndex index;
    index.emplace("walls", &first);
    index.emplace("walls", &second);
    EXPECT_EQ(index.find("walls"), &first);
    EXPECT_EQ(index.size(), 1u);

    index.erase("walls", &second); // not the record the name stands for
    EXPECT_EQ(index.find("walls"), &first);
    index.erase("walls", &first);
    EXPECT_EQ(index.find("walls"), nullptr);

    index.emplace("doors", &second);
    index.clear();
    EXPECT_EQ(index.find("doors"), nullptr);
    EXPECT_EQ(index.size(), 0u);
}

} // namespace
