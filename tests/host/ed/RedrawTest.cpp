/*
 * Checks redraw listeners and ktedRedraw: every listener added hears each accepted redraw until it
 * is removed by its handle, and refused calls reach no listener. Each test removes the listeners
 * it added before it ends.
 */
#include "EdFixture.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtEdRedraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Heard {
    bool whole;
    int mode;
};

TEST(Redraw, ReachesEveryListenerUntilItIsTakenOff) {
    std::vector<Heard> heard;
    int a = ktedAddRedrawListener([&](const ktds_name ent, int mode) {
        // A null entity means a redraw of the whole view.
        heard.push_back({ent == nullptr, mode});
    });
    int b = ktedAddRedrawListener([&](const ktds_name, int mode) {
        heard.push_back({false, -mode});
    });
    EXPECT_EQ(ktedRedraw(nullptr, kKtedRedrawShow), kRtNorm);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].whole);
    // The second listener hears after the first, in the order they were added.
    EXPECT_EQ(heard[1].mode, -kKtedRedrawShow);
    ktedRemoveRedrawListener(b);
    ktedRemoveRedrawListener(b); // taking it off twice is harmless
    EXPECT_EQ(ktedRedraw(nullptr, kKtedRedrawShow), kRtNorm);
    // Only the first listener still hears, so exactly one entry is added.
    EXPECT_EQ(heard.size(), 3u);
    ktedRemoveRedrawListener(a);
}

TEST(Redraw, RefusesWhatCannotBeRedrawnAndTellsNoView) {
    TempSettingsHome home;
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
    ktds_name layerZero;
    ASSERT_EQ(ktdbGetJdsName(layerZero, doc->database()->layerZero()), Morv::eOk);
    int calls = 0;
    int h = ktedAddRedrawListener([&](const ktds_name, int) { ++calls; });
    const ktds_name none = {0, 0};
    struct Case {
        const ktds_name* ent;
        int mode;
        int result;
    } cases[] = {
        {&none, kKtedRedrawHighlight, kRtError}, // only the whole view can be shown again
        {&none, 0, kRtError},
        {&layerZero, 5, kRtError},
        {&layerZero, kKtedRedrawHighlight, kRtNorm},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktedRedraw(*c.ent, c.mode), c.result) << c.mode;
    // Of the four cases, only highlighting layer zero's name is accepted, so the listener is
    // called once.
    EXPECT_EQ(calls, 1);
    ktedRemoveRedrawListener(h);
    ktDocManagerPtr()->closeDocument(doc);
}

} // namespace
