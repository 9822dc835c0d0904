/*
 * Tests the colour helpers of the layer code. qmParseColorText splits text into index, RGB and
 * book parts and reports how many it found. qmColorFromText and qmColorToText convert a KtCmColor
 * to and from that text, and the group-list pair writes and reads a colour in a resbuf list. The
 * last tests cover paint values and bare R,G,B state text. The resbuf helpers build, search and
 * list group lists for these checks.
 */
#include "layers/QmColorText.h"

#include <gtest/gtest.h>

namespace {

// Builds a true colour and adds a book and colour name only when a name is given. setNames takes
// the name before the book.
KtCmColor trueColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::string_view book = {},
                    std::string_view name = {}) {
    KtCmColor c;
    EXPECT_EQ(c.setRGB(r, g, b), Morv::eOk);
    if (!name.empty()) {
        EXPECT_EQ(c.setNames(name, book), Morv::eOk);
    }
    return c;
}

// One parser expectation. A result of -1 means unreadable, 0 an index only, 1 an index with RGB,
// and 2 an index, RGB and book.
struct ParseCase {
    const char* text;
    int result;
    int index;
    std::uint32_t rgb;
    const char* bookKey;
};

TEST(ColorText, ParserFindsTheIndexRgbAndBookParts) {
    // The rgb field packs red in the low byte, so "1;rgb: 1,2,3" gives 1 + 2*256 + 3*65536 =
    // 197121. A bad RGB part drops the result to 0. A book needs an RGB part and text on both
    // sides of the $, so BOOK:$X stays at 1.
    const ParseCase cases[] = {
        {"bylayer", 0, 256, 0xFFFFFF, ""},
        {"ByBlock", 0, 0, 0xFFFFFF, ""},
        {"  3  ", 0, 3, 0xFFFFFF, ""},
        {"256", 0, 256, 0xFFFFFF, ""},
        {"257", -1, 256, 0xFFFFFF, ""},
        {"-1", -1, 256, 0xFFFFFF, ""},
        {"12a", -1, 256, 0xFFFFFF, ""},
        {"", -1, 256, 0xFFFFFF, ""},
        {"MaGenTa", 0, 6, 0xFFFFFF, ""},
        {"purple", -1, 256, 0xFFFFFF, ""},
        {"1;RGB:255,0,0", 1, 1, 255, ""},
        {"1;rgb: 1,2,3 ", 1, 1, 1 + 2 * 256 + 3 * 65536, ""},
        {"1;RGB:256,0,0", 0, 1, 0xFFFFFF, ""},
        {"1;RGB:1,,3", 0, 1, 0xFFFFFF, ""},
        {"1;RGB:1,2,3,4", 0, 1, 0xFFFFFF, ""},
        {"1;RGB:1,2", 0, 1, 0xFFFFFF, ""},
        {"1;RGB:1,2,3;BOOK:$X", 1, 1, 1 + 2 * 256 + 3 * 65536, ""},
        {"1;RGB:1,2,3;BOOK:X$", 1, 1, 1 + 2 * 256 + 3 * 65536, ""},
        {"5;RGB:10,20,30;book: Guide$Deep Red ", 2, 5, 10 + 20 * 256 + 30 * 65536,
         "Guide$Deep Red"},
        {"1;BOOK:A$B", 0, 1, 0xFFFFFF, ""},
        {"1;something;BOOK:A$B", 0, 1, 0xFFFFFF, ""},
        {"1;2;3;4", -1, 1, 0xFFFFFF, ""},
    };
    // The index is compared only when the text parsed, and rgb only when an RGB part was found.
    // bookKey is compared in every case.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QmColorTextParts p = qmParseColorText(c.text);
        EXPECT_EQ(p.result, c.result);
        if (c.result >= 0) {
            EXPECT_EQ(p.index, c.index);
        }
        if (c.result >= 1) {
            EXPECT_EQ(p.rgb, c.rgb);
        }
        EXPECT_EQ(p.bookKey, c.bookKey);
    }
    // A null pointer parses to -1, just as an empty text does.
    EXPECT_EQ(qmParseColorText(nullptr).result, -1);
}

TEST(ColorText, TextSetsTheColourMethodAndValue) {
    KtCmColor c;
    qmColorFromText("bylayer", c);
    EXPECT_TRUE(c.isByLayer());
    qmColorFromText("byblock", c);
    EXPECT_TRUE(c.isByBlock());
    qmColorFromText(" 3 ", c);
    EXPECT_TRUE(c.isByACI());
    EXPECT_EQ(c.colorIndex(), 3);

    qmColorFromText("1;RGB:255,128,0", c);
    ASSERT_TRUE(c.isByColor());
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 128);
    EXPECT_EQ(c.blue(), 0);
    EXPECT_FALSE(c.hasBookName());

    qmColorFromText("1;RGB:255,0,0;BOOK:Guide$Deep Red", c);
    ASSERT_TRUE(c.isByColor());
    EXPECT_EQ(c.bookName(), "Guide");
    EXPECT_EQ(c.colorName(), "Deep Red");

    // A fresh KtCmColor formats as 256 in the next test. So index 7 here is set by qmColorFromText
    // for each rejected text, not left over from construction.
    for (const char* unreadable : {"1;2;3;4", "257", "nothing"}) {
        KtCmColor u;
        qmColorFromText(unreadable, u);
        EXPECT_TRUE(u.isByACI()) << unreadable;
        EXPECT_EQ(u.colorIndex(), 7) << unreadable;
    }
}

TEST(ColorText, FormatterWritesOnlyThePartsTheColourHas) {
    KtCmColor index;
    index.setColorIndex(1);
    KtCmColor byBlock;
    byBlock.setColorIndex(0);
    const struct {
        KtCmColor color;
        const char* text;
    } cases[] = {
        {KtCmColor(), "256"},
        {byBlock, "0"},
        {index, "1"},
        {trueColor(255, 0, 0), "1;RGB:255,0,0"},
        {trueColor(255, 0, 0, "Guide", "Deep Red"), "1;RGB:255,0,0;BOOK:Guide$Deep Red"},
    };
    // Each colour must also survive a round trip through its own text, compared as a whole,
    // including book and name.
    for (const auto& c : cases) {
        EXPECT_EQ(qmColorToText(c.color), c.text);
        KtCmColor back;
        qmColorFromText(qmColorToText(c.color).c_str(), back);
        EXPECT_EQ(back, c.color) << c.text;
    }
}

// A layer-style list with name (2), colour index (62) and flags (70). The negative 62 value lets
// the tests check that writers keep its sign.
resbuf* layerList(int aci62) {
    return ktutBuildList(2, "L1", 62, aci62, 70, 0, 0);
}

// Returns the first entry with the given group code, or nullptr if the list has none.
const resbuf* item(const resbuf* list, short code) {
    for (; list; list = list->rbnext)
        if (list->restype == code)
            return list;
    return nullptr;
}

// Lists the group codes in order, so a test can see which entries were inserted or removed and
// where.
std::vector<short> codes(const resbuf* list) {
    std::vector<short> out;
    for (; list; list = list->rbnext)
        out.push_back(list->restype);
    return out;
}

TEST(ColorGroupList, TrueAndBookColoursRoundTripAndKeepTheOffSign) {
    // Writing the book colour turns -5 into -1, keeping the sign, and inserts 420 and 430 between
    // 62 and 70. Code 420 holds red in the high byte: 255,0,0 gives 0xFF0000, whereas the parser's
    // rgb for the same red is 255.
    resbuf* list = layerList(-5);
    const KtCmColor book = trueColor(255, 0, 0, "Guide", "Deep Red");
    ASSERT_EQ(qmColorToGroupList(book, list), kRtNorm);
    EXPECT_EQ(codes(list), (std::vector<short>{2, 62, 420, 430, 70}));
    EXPECT_EQ(item(list, 62)->resval.rint, -1);
    EXPECT_EQ(item(list, 420)->resval.rlong, 0xFF0000);
    EXPECT_STREQ(item(list, 430)->resval.rstring, "Guide$Deep Red");
    KtCmColor back;
    ASSERT_EQ(qmColorFromGroupList(list, back), kRtNorm);
    EXPECT_EQ(back, book);

    // A plain true colour drops the book; an index colour drops the true colour too.
    const KtCmColor plain = trueColor(1, 2, 3);
    ASSERT_EQ(qmColorToGroupList(plain, list), kRtNorm);
    EXPECT_EQ(codes(list), (std::vector<short>{2, 62, 420, 70}));
    ASSERT_EQ(qmColorFromGroupList(list, back), kRtNorm);
    EXPECT_EQ(back, plain);

    KtCmColor index;
    index.setColorIndex(3);
    ASSERT_EQ(qmColorToGroupList(index, list), kRtNorm);
    EXPECT_EQ(codes(list), (std::vector<short>{2, 62, 70}));
    EXPECT_EQ(item(list, 62)->resval.rint, -3);
    ASSERT_EQ(qmColorFromGroupList(list, back), kRtNorm);
    EXPECT_TRUE(back.isByACI());
    EXPECT_EQ(back.colorIndex(), 3);
    ktutRelRb(list);

    // An entity list, led by code 8 instead of 2, with 62 set to 256 reads back as by layer.
    resbuf* entity = ktutBuildList(8, "L1", 62, 256, 0);
    ASSERT_EQ(qmColorFromGroupList(entity, back), kRtNorm);
    EXPECT_TRUE(back.isByLayer());
    ktutRelRb(entity);
}

// Without a 62 entry, both directions return kRtError, as does a null list. The colour passed to
// the reader stays at index 4.
TEST(ColorGroupList, AListWithoutAnIndexIsRefused) {
    resbuf* list = ktutBuildList(2, "L1", 420, std::int32_t{5}, 0);
    KtCmColor c;
    c.setColorIndex(4);
    EXPECT_EQ(qmColorToGroupList(c, list), kRtError);
    EXPECT_EQ(qmColorFromGroupList(list, c), kRtError);
    EXPECT_EQ(qmColorToGroupList(c, nullptr), kRtError);
    EXPECT_EQ(c.colorIndex(), 4);
    ktutRelRb(list);
}

// Indexes map through the palette with red in the low byte: index 1 gives 0xFF and index 5 gives
// 0xFF0000. A true colour keeps its bytes in that same order under a high byte of 0x02.
TEST(ColorPaintValue, TrueColoursArePaletteRelativeAndIndexesUseThePalette) {
    EXPECT_EQ(qmColorToPaintValue(trueColor(0x11, 0x22, 0x33)), 0x02332211u);
    KtCmColor red;
    red.setColorIndex(1);
    EXPECT_EQ(qmColorToPaintValue(red), 0x000000FFu);
    KtCmColor blue;
    blue.setColorIndex(5);
    EXPECT_EQ(qmColorToPaintValue(blue), 0x00FF0000u);
}

// A bare triple, even after leading words, gains the nearest index in front of it. A lone index or
// text already in index;RGB form passes through unchanged. The display text names an index colour,
// shows a valid triple as written, and shows 999,0,0 as white.
TEST(ColorStateText, ABareTripleBecomesTheNearestIndexWithItsRgb) {
    EXPECT_EQ(qmNormalizeBareTriple("255,0,0"), "1;RGB:255,0,0");
    EXPECT_EQ(qmNormalizeBareTriple("Colour 0,0,255"), "5;RGB:0,0,255");
    EXPECT_EQ(qmNormalizeBareTriple("3"), "3");
    EXPECT_EQ(qmNormalizeBareTriple("1;RGB:1,2,3"), "1;RGB:1,2,3");
    EXPECT_EQ(qmStateColorDisplayText("10,20,30"), "10,20,30");
    EXPECT_EQ(qmStateColorDisplayText("1"), "red");
    EXPECT_EQ(qmStateColorDisplayText("999,0,0"), "white");
}

} // namespace
