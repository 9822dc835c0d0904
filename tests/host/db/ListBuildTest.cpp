/*
 * Tests ktutBuildList, ktutNewRb and ktutRelRb. It builds resbuf chains from pairs of group code
 * and value, ended by 0, and checks which member of the resval union each value lands in. It also
 * checks which inputs make the build return null, and that releasing a hand-made chain frees it.
 * Each built chain is held in a List, whose deleter hands the chain to ktutRelRb when the test
 * ends.
 */
#include "ktds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct RbFree {
    void operator()(resbuf* rb) const { ktutRelRb(rb); }
};
using List = std::unique_ptr<resbuf, RbFree>;

// Follows rbnext until null, so an empty chain counts 0.
std::size_t lengthOf(const resbuf* rb) {
    std::size_t n = 0;
    for (; rb; rb = rb->rbnext)
        ++n;
    return n;
}

TEST(ListBuilding, EveryValueTypeLandsInItsMember) {
    const double p3[3] = {1.5, -2.0, 3.25};
    const double p2[2] = {7.0, 8.0};
    ktds_name ename = {0x1234, 0};
    char bytes[] = {'\x00', '\x7f', '\xff'};
    ktds_binary bin{3, bytes};
    List l(ktutBuildList(kRtDxf0, "XRECORD", 5, "1F", 330, ename, 40, 2.5, 10, p3, kRtPoint, p2, 62,
                         -7, 290, 1, 90, std::int32_t{-70000}, 160, std::int64_t{1} << 40, 301,
                         "text \xc3\xa9", 310, &bin, kRtLb, kRtLe, -3, 1001, "APP", 1005, "2A",
                         1071, std::int32_t{0x02000080}, 0));
    ASSERT_TRUE(l);
    // Eighteen pairs come before the closing 0: every code from kRtDxf0 to 1071, with kRtLb and
    // kRtLe each counted as an item of its own.
    ASSERT_EQ(lengthOf(l.get()), 18u);
    const resbuf* rb = l.get();
    EXPECT_EQ(rb->restype, 0) << "kRtDxf0 stands for group 0";
    EXPECT_STREQ(rb->resval.rstring, "XRECORD");
    rb = rb->rbnext;
    EXPECT_EQ(rb->restype, 5);
    EXPECT_STREQ(rb->resval.rstring, "1F");
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rlname[0], 0x1234);
    EXPECT_EQ(rb->resval.rlname[1], 0);
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rreal, 2.5);
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rpoint[0], 1.5);
    EXPECT_EQ(rb->resval.rpoint[1], -2.0);
    EXPECT_EQ(rb->resval.rpoint[2], 3.25);
    rb = rb->rbnext;
    EXPECT_EQ(rb->restype, kRtPoint);
    EXPECT_EQ(rb->resval.rpoint[1], 8.0);
    EXPECT_EQ(rb->resval.rpoint[2], 0.0) << "a 2D point reads two values";
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rint, -7);
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rint, 1);
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rlong, -70000);
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rlong64, std::int64_t{1} << 40);
    rb = rb->rbnext;
    EXPECT_STREQ(rb->resval.rstring, "text \xc3\xa9");
    rb = rb->rbnext;
    ASSERT_EQ(rb->resval.rbinary.clen, 3);
    EXPECT_EQ(std::memcmp(rb->resval.rbinary.buf, bytes, 3), 0);
    EXPECT_NE(rb->resval.rbinary.buf, bytes) << "the list owns a copy";
    rb = rb->rbnext;
    EXPECT_EQ(rb->restype, kRtLb);
    // Steps over the kRtLe item as well, whose value is not checked.
    rb = rb->rbnext->rbnext;
    EXPECT_EQ(rb->restype, -3);
    rb = rb->rbnext;
    EXPECT_STREQ(rb->resval.rstring, "APP");
    rb = rb->rbnext;
    EXPECT_STREQ(rb->resval.rstring, "2A") << "extended-data handles are text";
    rb = rb->rbnext;
    EXPECT_EQ(rb->resval.rlong, 0x02000080);
}

TEST(ListBuilding, RefusesWhatItCannotHold) {
    const char* none = nullptr;
    // One bad pair makes the whole build return null rather than a shorter list, so the valid
    // leading pair 1, "a" comes back in none of these calls.
    EXPECT_EQ(ktutBuildList(1, "a", 9999, 1, 0), nullptr) << "unknown group code";
    EXPECT_EQ(ktutBuildList(1, "a", 155, 1.0, 0), nullptr) << "a gap in the DXF codes";
    EXPECT_EQ(ktutBuildList(8, "0", 2, none, 0), nullptr) << "a null string";
    EXPECT_EQ(ktutNewRb(9999), nullptr);
}

TEST(ListBuilding, NewItemsAreZeroedAndReleaseFreesHandMadeChains) {
    resbuf* a = ktutNewRb(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rbnext, nullptr);
    EXPECT_EQ(a->resval.rstring, nullptr);
    // The string and binary buffers are made with new[] by hand, not by the list functions.
    // Releasing the three-item chain shows that ktutRelRb frees such members all down the chain,
    // and that it returns kRtNorm for null.
    a->resval.rstring = new char[4]{'a', 'b', 'c', '\0'};
    a->rbnext = ktutNewRb(310);
    a->rbnext->resval.rbinary = {2, new char[2]{'\x01', '\x02'}};
    a->rbnext->rbnext = ktutNewRb(kRtReal);
    EXPECT_EQ(ktutRelRb(a), kRtNorm); // the sanitizer build checks that nothing leaks
    EXPECT_EQ(ktutRelRb(nullptr), kRtNorm);
}

} // namespace
