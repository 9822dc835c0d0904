#include "KtDbDatabaseImpl.h"
#include "KtDbHandleMap.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <unordered_map>

namespace {

// Finding, adding, replacing and removing slots keeps every remaining slot findable, through
// growth and the moves that removal makes; compared with a plain map at each step.
TEST(HandleMap, FindsWhatRemainsThroughAddsReplacementsAndRemovals) {
    std::deque<KtDbSlot> slots;
    KtDbHandleMap map;
    std::unordered_map<std::uint64_t, KtDbSlot*> expected;
    std::mt19937_64 random(3);
    auto slotFor = [&](std::uint64_t handle) {
        KtDbSlot& s = slots.emplace_back();
        s.handle = handle;
        return &s;
    };
    for (int step = 0; step < 20000; ++step) {
        // Mostly consecutive handles, as a drawing has them, and a few far apart.
        const std::uint64_t handle = step % 7 == 0 ? random() | 1 : random() % 3000 + 1;
        switch (random() % 4) {
        case 0: {
            auto it = map.find(handle);
            if (it != map.end()) {
                EXPECT_EQ(it->second->handle, handle);
                map.erase(it);
            }
            expected.erase(handle);
            break;
        }
        case 1: {
            KtDbSlot* s = slotFor(handle);
            map.assign(s);
            expected[handle] = s;
            break;
        }
        default: {
            KtDbSlot* s = slotFor(handle);
            map.emplace(handle, s);
            expected.emplace(handle, s);
        }
        }
        ASSERT_EQ(map.size(), expected.size());
    }
    for (const auto& [handle, slot] : expected) {
        auto it = map.find(handle);
        ASSERT_FALSE(it == map.end()) << handle;
        EXPECT_EQ(it->second, slot);
    }
    EXPECT_TRUE(map.find(0) == map.end());
    map = KtDbHandleMap();
    EXPECT_TRUE(map.empty() && map.find(1) == map.end());
}

// Handles that all share their low bits (a file that numbers by a power of two) are still
// found, and removal still leaves the rest findable.
TEST(HandleMap, FindsHandlesThatShareTheirLowBits) {
    std::deque<KtDbSlot> slots;
    KtDbHandleMap map;
    for (std::uint64_t i = 1; i <= 3000; ++i) {
        KtDbSlot& s = slots.emplace_back();
        s.handle = i << 24;
        map.emplace(s.handle, &s);
    }
    for (std::uint64_t i = 1; i <= 3000; i += 2)
        map.erase(map.find(i << 24));
    ASSERT_EQ(map.size(), 1500u);
    for (std::uint64_t i = 1; i <= 3000; ++i) {
        auto it = map.find(i << 24);
        ASSERT_EQ(it == map.end(), i % 2 == 1) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(it->second, &slots[i - 1]);
        }
    }
}

} // namespace
