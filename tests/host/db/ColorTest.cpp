/*
 * Exercises KtCmColor: its packed 32-bit value, colour methods and indices, RGB components, book
 * and colour names, and its conversion to and from DXF groups 62, 420 and 430, along with the
 * palette helpers ktcmNearestIndex and ktcmIndexToRGB. Small builders set one property, expect
 * success and return the colour by value, so each test starts from colours known to be valid.
 * sampleColors gathers one colour of each method for the round-trip tests. Whole colours are
 * compared with operator==, which the tests expect to take the names into account.
 */
#include "KtCmColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// EXPECT rather than ASSERT is used in these builders because gtest's ASSERT macros return void
// and cannot appear in a function that returns a value.
KtCmColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    KtCmColor c;
    EXPECT_EQ(c.setRGB(r, g, b), Morv::eOk);
    return c;
}

KtCmColor index(int i) {
    KtCmColor c;
    EXPECT_EQ(c.setColorIndex(i), Morv::eOk);
    return c;
}

// The RGB is set first because setNames refuses any colour that is not a true colour.
KtCmColor named(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::string_view name,
                std::string_view book) {
    KtCmColor c = rgb(r, g, b);
    EXPECT_EQ(c.setNames(name, book), Morv::eOk);
    return c;
}

KtCmColor method(KtCm::ColorMethod m) {
    KtCmColor c;
    EXPECT_EQ(c.setColorMethod(m), Morv::eOk);
    return c;
}

// Covers by layer (the default), by block (index 0), ordinary indices 1, 7 and 255, none (index
// 257), two true colours, a named true colour and foreground.
std::vector<KtCmColor> sampleColors() {
    return {KtCmColor(),
            index(0),
            index(1),
            index(7),
            index(255),
            index(257),
            rgb(10, 20, 30),
            rgb(0, 0, 0),
            named(200, 16, 46, "RED 186", "MY BOOK"),
            method(KtCm::kForeground)};
}

// Only the method, index and packed value are compared, not the whole colour, so names need not
// survive the packed value.
TEST(Color, PackedValueRoundTripsEveryMethod) {
    for (const KtCmColor& c : sampleColors()) {
        KtCmColor back;
        ASSERT_EQ(back.setColor(c.color()), Morv::eOk) << c.colorNameForDisplay();
        EXPECT_EQ(back.colorMethod(), c.colorMethod()) << c.colorNameForDisplay();
        EXPECT_EQ(back.colorIndex(), c.colorIndex()) << c.colorNameForDisplay();
        EXPECT_EQ(back.color(), c.color()) << c.colorNameForDisplay();
    }
}

// As these expectations show, the top byte holds the method (0xC0 by layer, 0xC1 by block, 0xC2
// RGB, 0xC3 index) and the low 24 bits hold 0xRRGGBB or the index. For example, index 42 packs as
// 0xC300002A, and the default packs as 0xC0000100, whose low bits are 256, the by-layer index.
TEST(Color, PackedValueLayout) {
    EXPECT_EQ(rgb(0x12, 0x34, 0x56).color(), 0xC2123456u);
    EXPECT_EQ(index(42).color(), 0xC300002Au);
    EXPECT_EQ(KtCmColor().color(), 0xC0000100u);
    EXPECT_EQ(index(0).color(), 0xC1000000u);
    KtCmColor c;
    ASSERT_EQ(c.setColor(0xC2FF8000u), Morv::eOk);
    EXPECT_TRUE(c.isByColor());
    EXPECT_EQ(c.red(), 0xFF);
    EXPECT_EQ(c.green(), 0x80);
    EXPECT_EQ(c.blue(), 0x00);
}

// Refused values include top bytes that name no method (0x00, 0xC4, 0xFF) and the index method
// carrying 0 or 256, which belong to by block and by layer. Because the colour starts out named,
// the final equality also shows that the names were kept.
TEST(Color, InvalidPackedValuesAndIndicesLeaveTheColourUnchanged) {
    KtCmColor c = named(1, 2, 3, "X", "B");
    const KtCmColor before = c;
    for (std::uint32_t bad : {0x00000005u, 0xC4000001u, 0xFF000000u, 0xC3000000u, 0xC3000100u})
        EXPECT_NE(c.setColor(bad), Morv::eOk) << std::hex << bad;
    for (int bad : {-1, 258, 1000, INT_MIN})
        EXPECT_NE(c.setColorIndex(bad), Morv::eOk) << bad;
    EXPECT_EQ(c, before);
}

// Indices 0, 256 and 257 select by block, by layer and none instead of by ACI. A true colour
// reports the nearest palette entry as its index.
TEST(Color, SpecialIndicesSwitchTheMethod) {
    EXPECT_TRUE(index(0).isByBlock());
    EXPECT_TRUE(index(256).isByLayer());
    EXPECT_TRUE(index(257).isNone());
    EXPECT_TRUE(index(12).isByACI());
    EXPECT_EQ(index(12).colorIndex(), 12);
    EXPECT_EQ(rgb(255, 0, 0).colorIndex(), 1) << "a true colour reports its nearest index";
}

// Switching from index 30 to by colour takes the palette RGB of index 30. Switching an RGB colour
// to by ACI takes its nearest index, so 250,2,3 becomes 1.
TEST(Color, SwitchingMethodCarriesTheColourOver) {
    KtCmColor c = index(30);
    ASSERT_EQ(c.setColorMethod(KtCm::kByColor), Morv::eOk);
    // The mask drops the method byte so that only 0xRRGGBB is compared.
    EXPECT_EQ(c.color() & 0xFFFFFF, 0xFF7F00u);
    ASSERT_EQ(c.setRGB(250, 2, 3), Morv::eOk);
    ASSERT_EQ(c.setColorMethod(KtCm::kByACI), Morv::eOk);
    EXPECT_EQ(c.colorIndex(), 1);
    // After a detour through by layer, the next switch to by ACI lands on index 7.
    ASSERT_EQ(c.setColorMethod(KtCm::kByLayer), Morv::eOk);
    ASSERT_EQ(c.setColorMethod(KtCm::kByACI), Morv::eOk);
    EXPECT_EQ(c.colorIndex(), 7) << "by layer has no index of its own to keep";
    EXPECT_EQ(c.setColorMethod(static_cast<KtCm::ColorMethod>(0x42)), Morv::eInvalidInput);
}

// Index 21 reads back the RGB of its palette entry. The by-layer default has no entry, and its red
// reads 0.
TEST(Color, ComponentsOfAnIndexAreItsPaletteEntry) {
    KtCmColor c = index(21);
    EXPECT_EQ(c.red(), 0xFF);
    EXPECT_EQ(c.green(), 0x9F);
    EXPECT_EQ(c.blue(), 0x7F);
    EXPECT_EQ(KtCmColor().red(), 0);
}

// Each sample goes out through ktcmToGroups and back through ktcmFromGroups. The outputs are fresh
// for every sample, so nothing carries over from the previous one.
TEST(Color, DxfGroupsRoundTrip) {
    for (const KtCmColor& c : sampleColors()) {
        int aci = -1;
        std::optional<std::int32_t> trueColor;
        std::string book;
        ktcmToGroups(c, aci, trueColor, book);
        // DXF has no foreground of its own: it is stored, and read back, as index 7.
        const KtCmColor expected = c.isForeground() ? index(7) : c;
        EXPECT_EQ(ktcmFromGroups(aci, trueColor, book), expected) << c.colorNameForDisplay();
    }
}

TEST(Color, DxfGroupsOfATrueColour) {
    int aci = 0;
    std::optional<std::int32_t> trueColor;
    std::string book;
    // The nearest index of 0,0,250 is 5, and group 420 holds 250 as 0x0000FA. The key joins book,
    // '$' and name, and it still reads back even though the name holds a '$', because the key
    // splits at the first '$'.
    ktcmToGroups(named(0, 0, 250, "DEEP$BLUE", "BOOK"), aci, trueColor, book);
    EXPECT_EQ(aci, 5) << "62 carries the nearest index for readers without true colour";
    EXPECT_EQ(trueColor, 0x0000FA);
    EXPECT_EQ(book, "BOOK$DEEP$BLUE");

    // The outputs still hold the previous true colour's values, so this shows that ktcmToGroups
    // clears 420 and 430 rather than leaving them as they were.
    ktcmToGroups(index(3), aci, trueColor, book);
    EXPECT_EQ(aci, 3);
    EXPECT_FALSE(trueColor.has_value()) << "a stale 420 must not survive";
    EXPECT_TRUE(book.empty());
}

// Values of 62 outside the usable range (999, INT_MIN) fall back to by layer. Group 420 is read as
// 0xRRGGBB even with a method byte on top, so 0x102030 gives 16,32,48. Group 430 names a colour
// only when a 420 is present. A key without '$' becomes a name with no book, while "$" leaves the
// name empty, which is refused.
TEST(Color, DxfGroupsAsFoundInFiles) {
    struct Case {
        int aci62;
        std::optional<std::int32_t> true420;
        const char* book430;
        const char* display;
    };
    const Case cases[] = {
        {-5, std::nullopt, "", "blue"}, // a layer that is off keeps its colour
        {256, std::nullopt, "", "ByLayer"},
        {0, std::nullopt, "", "ByBlock"},
        {999, std::nullopt, "", "ByLayer"},
        {INT_MIN, std::nullopt, "", "ByLayer"},
        {1, 0x00102030, "", "16,32,48"},
        {1, static_cast<std::int32_t>(0xC2102030u), "", "16,32,48"}, // stray method byte
        {5, 0x0000FF, "BOOK$NAVY", "BOOK$NAVY"},
        {5, std::nullopt, "BOOK$NAVY", "blue"}, // a book name without a true colour
        {5, 0x0000FF, "BAD", "BAD"},
        {5, 0x0000FF, "$", "0,0,255"}, // an unusable key keeps the colour unnamed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktcmFromGroups(c.aci62, c.true420, c.book430).colorNameForDisplay(), c.display)
            << c.aci62 << " " << c.book430;
}

// White maps to 7 rather than 255, so where two entries share a colour the earlier index wins.
// Note also that grey 128 maps to 8 while 130 maps to 253.
TEST(Color, NearestIndex) {
    struct Case {
        int r, g, b, expected;
    };
    const Case cases[] = {
        {255, 0, 0, 1},     {0, 0, 255, 5},         {255, 255, 255, 7}, // before 255
        {128, 128, 128, 8}, {130, 130, 130, 253},   {51, 51, 51, 250},       {0, 0, 0, 18},
        {250, 10, 5, 1},    {0xCC, 0x66, 0x66, 13}, {0x4C, 0x26, 0x2F, 249}, {100, 100, 100, 252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktcmNearestIndex(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                   static_cast<std::uint8_t>(c.b)),
                  c.expected)
            << c.r << "," << c.g << "," << c.b;
}

// Checks the palette table as a whole, so that a mistyped entry shows: each index is its own
// nearest index unless an earlier one has the same colour, and the hue band pairs a full
// colour with a paler one of the same brightness.
TEST(Color, PaletteIsConsistent) {
    // These indices repeat the colour of an earlier index, so their nearest index has to come out
    // lower.
    const std::vector<int> duplicates = {10, 50, 90, 130, 170, 210, 255};
    for (int i = 1; i <= 255; ++i) {
        std::uint32_t p = ktcmIndexToRGB(i);
        // Palette entries carry no method byte, only 0xRRGGBB.
        ASSERT_EQ(p >> 24, 0u) << i;
        int nearest =
            ktcmNearestIndex(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p));
        bool dup = std::find(duplicates.begin(), duplicates.end(), i) != duplicates.end();
        if (dup)
            EXPECT_LT(nearest, i) << i;
        else
            EXPECT_EQ(nearest, i) << i;
    }
    auto parts = [](std::uint32_t p) {
        return std::vector<std::uint32_t>{p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
    };
    // This walks the pairs 10/11, 12/13 up to 248/249. The full colour has a zero component, while
    // its pale partner has none and shares the same largest component.
    for (int i = 10; i < 250; i += 2) {
        auto full = parts(ktcmIndexToRGB(i));
        auto pale = parts(ktcmIndexToRGB(i + 1));
        EXPECT_EQ(*std::min_element(full.begin(), full.end()), 0u) << i;
        EXPECT_EQ(*std::max_element(full.begin(), full.end()),
                  *std::max_element(pale.begin(), pale.end()))
            << i;
        EXPECT_GT(*std::min_element(pale.begin(), pale.end()), 0u) << i + 1;
    }
    // Every tenth index from 10 to 240 starts a band at full brightness 0xFF.
    for (int brightest = 10; brightest < 250; brightest += 10) {
        auto full = parts(ktcmIndexToRGB(brightest));
        EXPECT_EQ(*std::max_element(full.begin(), full.end()), 0xFFu) << brightest;
    }
    // Index 0, 256, 257 and out-of-range values have no palette entry and give kKtCmNoRGB.
    for (int noEntry : {0, 256, 257, -1})
        EXPECT_EQ(ktcmIndexToRGB(noEntry), kKtCmNoRGB) << noEntry;
}

// Indices 1 to 7 display by colour name and other indices by number. True colours display as
// r,g,b, and named colours as book$name, or as the name alone when there is no book.
TEST(Color, DisplayNames) {
    struct Case {
        KtCmColor color;
        const char* display;
    };
    const Case cases[] = {
        {KtCmColor(), "ByLayer"},
        {index(0), "ByBlock"},
        {index(1), "red"},
        {index(2), "yellow"},
        {index(3), "green"},
        {index(4), "cyan"},
        {index(5), "blue"},
        {index(6), "magenta"},
        {index(7), "white"},
        {index(8), "8"},
        {index(255), "255"},
        {rgb(12, 0, 255), "12,0,255"},
        {named(1, 2, 3, "Warm Grey", ""), "Warm Grey"},
        {named(1, 2, 3, "Warm Grey", "Studio"), "Studio$Warm Grey"},
        {method(KtCm::kForeground), "Foreground"},
        {index(257), "None"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.colorNameForDisplay(), c.display);
}

// Each key is split at its first '$' and must read back through getDictionaryKey to equal names. A
// key whose name part is empty is refused with eInvalidInput, and the names already set are kept.
TEST(Color, DictionaryKeys) {
    struct Case {
        const char* key;
        const char* book;
        const char* name;
    };
    const Case cases[] = {
        {"BOOK$NAME", "BOOK", "NAME"},
        {"BOOK$PRICE $5", "BOOK", "PRICE $5"}, // the first '$' separates
        {"BOOK$$", "BOOK", "$"},
        {"$LOOSE", "", "LOOSE"},
        {"PLAIN", "", "PLAIN"},
    };
    for (const Case& c : cases) {
        KtCmColor color = rgb(9, 9, 9);
        ASSERT_EQ(color.setNamesFromDictionaryKey(c.key), Morv::eOk) << c.key;
        EXPECT_EQ(color.bookName(), c.book) << c.key;
        EXPECT_EQ(color.colorName(), c.name) << c.key;
        EXPECT_EQ(color.hasBookName(), *c.book != '\0') << c.key;
        KtCmColor again = rgb(9, 9, 9);
        ASSERT_EQ(again.setNamesFromDictionaryKey(color.getDictionaryKey()), Morv::eOk) << c.key;
        EXPECT_EQ(again, color) << "the key reads back to the same names: " << c.key;
    }
    for (const char* bad : {"", "BOOK$", "$"}) {
        KtCmColor color = named(9, 9, 9, "KEEP", "ME");
        EXPECT_EQ(color.setNamesFromDictionaryKey(bad), Morv::eInvalidInput) << bad;
        EXPECT_EQ(color.getDictionaryKey(), "ME$KEEP") << bad;
    }
}

// Names may be set only on a true colour, with a non-empty name and a book free of '$', since the
// key splits at the first '$'.
TEST(Color, NamesBelongToOneTrueColour) {
    KtCmColor c = index(5);
    EXPECT_EQ(c.setNames("Navy", "Book"), Morv::eInvalidInput) << "only a true colour is named";
    EXPECT_FALSE(c.hasColorName());

    c = rgb(0, 0, 128);
    EXPECT_EQ(c.setNames("Navy", "Bad$Book"), Morv::eInvalidInput)
        << "such a book name would not survive its dictionary key";
    EXPECT_EQ(c.setNames("", "Book"), Morv::eInvalidInput);
    ASSERT_EQ(c.setNames("Navy", "Book"), Morv::eOk);
    EXPECT_NE(c, rgb(0, 0, 128)) << "names take part in equality";

    // Changing the RGB drops both names. setNames with two empty strings also clears them, leaving
    // an empty key.
    ASSERT_EQ(c.setRGB(0, 0, 129), Morv::eOk);
    EXPECT_FALSE(c.hasColorName()) << "a changed colour is no longer the book's colour";
    EXPECT_FALSE(c.hasBookName());
    ASSERT_EQ(c.setNames("Navy", "Book"), Morv::eOk);
    ASSERT_EQ(c.setNames("", ""), Morv::eOk);
    EXPECT_EQ(c.getDictionaryKey(), "");
}

} // namespace
