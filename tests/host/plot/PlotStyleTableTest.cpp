/*
 * Tests reading and writing of plot style tables, both colour (.ctb) and named (.stb). The helpers
 * build a file the way the tests expect the format. It starts with a 48-byte head, then three
 * little-endian 32-bit words: the Adler-32 checksum of the compressed body, the length of the text
 * with its ending NUL, and the length of the body. The zlib-compressed text comes last. TableFile
 * lets a test spoil each part on its own, so the refusal tests can check that read names its
 * reason and leaves the table untouched. Round trips go through both BriskoPlotStyleTable's read,
 * save and load and MorvPlotManager's static wrappers.
 */
#include "BriskoPlotStyleTable.h"
#include "MorvPlotManager.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Both heads are 48 bytes and differ only in the table kind marker. Swapping one for the other is
// how a named text is made to pose as a colour table.
const std::string kColorHead = std::string("PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec");
const std::string kNamedHead = std::string("PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec");

// Appends the low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string deflated(const std::string& text) {
    // compressBound gives the worst-case size; compress lowers n to the real size, which resize
    // then keeps.
    uLongf n = compressBound(static_cast<uLong>(text.size()));
    std::string body(n, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(body.data()), &n,
                       reinterpret_cast<const Bytef*>(text.data()),
                       static_cast<uLong>(text.size())),
              Z_OK);
    body.resize(n);
    return body;
}

std::uint32_t adlerOf(const std::string& b) {
    // adler32(0, nullptr, 0) yields zlib's starting value for the checksum.
    return static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0),
                                              reinterpret_cast<const Bytef*>(b.data()),
                                              static_cast<uInt>(b.size())));
}

// A table file put together from its parts, each of which a test may spoil.
struct TableFile {
    std::string head = kNamedHead;
    std::string text;
    // A non-empty body is used as it stands, and its checksum and length are still computed from
    // it. A spoiled stream therefore passes the checksum and length checks and fails only when
    // inflated.
    std::string body; // the compressed text, made from text when empty
    long textLengthChange = 0;
    long bodyLengthChange = 0;
    std::uint32_t checksumChange = 0;

    // The text gets its ending NUL before compressing, and the stated length counts it. The length
    // changes are added before the value is cut to 32 bits, so textLengthChange -5 makes the head
    // claim five bytes fewer than the stream holds.
    std::string bytes() const {
        std::string full = text + '\0';
        std::string b = body.empty() ? deflated(full) : body;
        std::string out = head;
        le32(out, adlerOf(b) + checksumChange);
        le32(out, static_cast<std::uint32_t>(static_cast<long>(full.size()) + textLengthChange));
        le32(out, static_cast<std::uint32_t>(static_cast<long>(b.size()) + bodyLengthChange));
        return out + b;
    }
};

// A named table as another program writes it: CRLF line ends, tabs, keys this program does
// not know at every level, an unknown block, and a lineweight table of its own.
const std::string kForeignText = "description=\"Shop drawings\r\n"
                                 "aci_table_available=FALSE\r\n"
                                 "scale_factor=2.5\r\n"
                                 "apply_factor=TRUE\r\n"
                                 "custom_lineweight_display_units=1\r\n"
                                 "vendor_revision=\"7b\r\n"
                                 "plot_style{\r\n"
                                 "\t0{\r\n"
                                 "\t\tname=\"Normal\r\n"
                                 "\t\tlocalized_name=\"Normal\r\n"
                                 "\t\tdescription=\"\r\n"
                                 "\t\tcolor=-1006632961\r\n"
                                 "\t\tvendor_pen_speed=40\r\n"
                                 "\t}\r\n"
                                 "\t1{\r\n"
                                 "\t\tname=\"Cut lines\r\n"
                                 "\t\tlocalized_name=\"Schnittlinien\r\n"
                                 "\t\tdescription=\"a = b {not a block}\r\n"
                                 "\t\tcolor=-1040187137\r\n"
                                 "\t\tscreen=80\r\n"
                                 "\t\tadaptive_linetype=FALSE\r\n"
                                 "\t\tlineweight=2\r\n"
                                 "\t\tvendor_hatch{\r\n"
                                 "\t\t\tangle=45.0\r\n"
                                 "\t\t}\r\n"
                                 "\t}\r\n"
                                 "}\r\n"
                                 "custom_lineweight_table{\r\n"
                                 "\t0=0.0\r\n"
                                 "\t1=0.1\r\n"
                                 "\t2=0.35\r\n"
                                 "}\r\n"
                                 "vendor_media{\r\n"
                                 "\tsize=\"A3\r\n"
                                 "}\r\n";

std::string tempFolder() {
    // mkdtemp replaces the six X's in the buffer itself, so pattern then names the folder it made.
    std::string pattern = (fs::temp_directory_path() / "brisko-plot-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PlotStyleTables : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // Each test's folder is made when the fixture is built and removed with all its contents in
    // TearDown.
    std::string folder_ = tempFolder();
};

TEST_F(PlotStyleTables, ColorAndNamedTablesComeBackAsTheyWereWritten) {
    BriskoPlotStyleTable color = BriskoPlotStyleTable::newColorTable();
    color.description = "Pens of the plotter room";
    // A colour table holds 255 styles, so indices 0 to 254 are its first and last.
    color.styles[0].color = BriskoPlotStyle::trueColor(10, 20, 30);
    color.styles[0].screen = 40;
    color.styles[254].lineweight = 12;
    color.styles[254].linepatternSize = 0.125;
    color.styles[6].colorPolicy = BriskoPlotStyle::kGrayscale;
    color.scaleFactor = 0.75;

    BriskoPlotStyleTable named = BriskoPlotStyleTable::newNamedTable();
    named.applyFactor = true;
    BriskoPlotStyle thick;
    thick.name = thick.localizedName = "Thick walls";
    thick.description = "Ausführung: 0.70 mm";
    thick.lineweight = 17;
    thick.endStyle = 1;
    thick.joinStyle = 2;
    thick.fillStyle = 65;
    thick.physicalPenNumber = 3;
    thick.virtualPenNumber = 12;
    named.styles.push_back(thick);

    for (const auto& [name, table] :
         {std::pair{"pens.ctb", color}, std::pair{"walls.stb", named}}) {
        SCOPED_TRACE(name);
        std::string why;
        ASSERT_TRUE(MorvPlotManager::SavePlotStyleTable(path(name), table, why)) << why;
        BriskoPlotStyleTable once, twice;
        ASSERT_TRUE(MorvPlotManager::LoadPlotStyleTable(path(name), once, &why)) << why;
        // Loading, saving the loaded table and loading again checks that a second save still gives
        // the same table.
        EXPECT_EQ(once, table);
        ASSERT_TRUE(MorvPlotManager::SavePlotStyleTable(path(name), once, why)) << why;
        ASSERT_TRUE(MorvPlotManager::LoadPlotStyleTable(path(name), twice, &why)) << why;
        EXPECT_EQ(twice, table);
    }
    EXPECT_EQ(fileBytes(path("pens.ctb")).substr(0, 48), kColorHead);
    EXPECT_EQ(fileBytes(path("walls.stb")).substr(0, 48), kNamedHead);
}

TEST_F(PlotStyleTables, ATableOfAnotherProgramKeepsItsUnknownKeysWhenSavedAgain) {
    TableFile file;
    file.text = kForeignText;
    BriskoPlotStyleTable t;
    std::string why;
    ASSERT_TRUE(t.read(file.bytes(), why)) << why;

    // The kind comes from the STBVER1 marker of the named head, not from the text.
    EXPECT_EQ(t.kind, BriskoPlotStyleTable::kNamed);
    EXPECT_EQ(t.description, "Shop drawings");
    EXPECT_EQ(t.scaleFactor, 2.5);
    EXPECT_TRUE(t.applyFactor);
    EXPECT_EQ(t.customLineweightDisplayUnits, 1);
    EXPECT_EQ(t.lineweights, (std::vector<double>{0.0, 0.1, 0.35}));
    // Styles keep the order of the file's numbered blocks, and findStyle matches names regardless
    // of case.
    ASSERT_EQ(t.styleNames(), (std::vector<std::string>{"Normal", "Cut lines"}));
    const BriskoPlotStyle* cut = t.findStyle("CUT LINES");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->localizedName, "Schnittlinien");
    // A value runs to the end of its line, so the '=' and braces inside it are not read as a key
    // or a block.
    EXPECT_EQ(cut->description, "a = b {not a block}");
    EXPECT_EQ(cut->color, BriskoPlotStyle::trueColor(0, 0, 255));
    EXPECT_EQ(cut->screen, 80);
    EXPECT_FALSE(cut->adaptiveLinetype);
    EXPECT_EQ(cut->lineweight, 2);
    // Keys the file leaves out take the values of a new style.
    EXPECT_EQ(cut->endStyle, BriskoPlotStyle::kObjectEndStyle);

    std::string saved = path("shop.stb");
    ASSERT_TRUE(t.save(saved, why)) << why;
    BriskoPlotStyleTable again;
    ASSERT_TRUE(again.load(saved, why)) << why;
    EXPECT_EQ(again, t);
    using Key = BriskoPlotStyleKey;
    // Unknown keys keep their raw value, leading quote included. An unknown block is kept as an
    // empty value flagged true, with its own keys inside, and order is kept at each level.
    EXPECT_EQ(again.otherKeys,
              (std::vector<Key>{{"vendor_revision", "\"7b", false, {}},
                                {"vendor_media", "", true, {{"size", "\"A3", false, {}}}}}));
    EXPECT_EQ(again.styles[0].otherKeys, (std::vector<Key>{{"vendor_pen_speed", "40", false, {}}}));
    EXPECT_EQ(again.styles[1].otherKeys,
              (std::vector<Key>{{"vendor_hatch", "", true, {{"angle", "45.0", false, {}}}}}));
}

TEST_F(PlotStyleTables, ABadTableIsRefusedWithItsReasonAndChangesNothing) {
    TableFile good;
    good.text = kForeignText;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    auto spoil = [&](const char* what, const char* reason, auto change) {
        TableFile f = good;
        change(f);
        cases.push_back({what, f.bytes(), reason});
    };
    // Forty bytes end inside the 48-byte head.
    cases.push_back({"cut inside the head", good.bytes().substr(0, 40), "too short"});
    spoil("other head", "head", [](TableFile& f) { f.head[20] = 'X'; });
    spoil("no head at all", "head", [](TableFile& f) { f.head = std::string(48, 'a'); });
    spoil("wrong checksum", "checksum", [](TableFile& f) { f.checksumChange = 1; });
    // The head claims one byte fewer than the body has.
    spoil("body longer than its head says", "compressed text",
          [](TableFile& f) { f.bodyLengthChange = -1; });
    spoil("text longer than its head says", "longer than its head",
          [](TableFile& f) { f.textLengthChange = -5; });
    spoil("text shorter than its head says", "shorter than its head",
          [](TableFile& f) { f.textLengthChange = 5; });
    // The stated text length grows by about two gigabytes, which the test expects to be refused as
    // too large for any stream.
    spoil("a length no stream can hold", "cannot hold",
          [](TableFile& f) { f.textLengthChange = 0x7FFFFFFF; });
    spoil("a broken stream", "broken", [](TableFile& f) { f.body = "\x78\x9c garbage here"; });
    // Half a valid stream still matches its checksum and length, so only inflating finds the cut.
    spoil("a cut stream", "broken", [](TableFile& f) {
        f.body = deflated(f.text + '\0');
        f.body.resize(f.body.size() / 2);
    });
    // The stated length grows with the inserted byte, so the refusal comes from the NUL inside the
    // text and not from a length check.
    spoil("a NUL inside the text", "NUL", [](TableFile& f) { f.text.insert(10, 1, '\0'); });
    spoil("a line that is no key", "neither", [](TableFile& f) { f.text += "just words\n"; });
    spoil("a value without key", "no key", [](TableFile& f) { f.text += "=5\n"; });
    spoil("a block never closed", "\"plot_style\" is never closed",
          [](TableFile& f) { f.text = "plot_style{\n 0{\n  name=\"Normal\n }\n"; });
    spoil("a close without a block", "never opened", [](TableFile& f) { f.text += "}\n"; });
    spoil("a number that is none", "\"screen\" is not a number",
          [](TableFile& f) { f.text.replace(f.text.find("screen=80"), 9, "screen=8O"); });
    spoil("a flag that is none", "\"apply_factor\" is neither TRUE nor FALSE", [](TableFile& f) {
        f.text.replace(f.text.find("apply_factor=TRUE"), 17, "apply_factor=yes");
    });
    spoil("a style that is no block", "not a style block",
          [](TableFile& f) { f.text = "plot_style{\n 0=\"Normal\n}\n"; });
    // The foreign text holds two styles, so under the colour head it is refused for not having
    // 255.
    spoil("a colour table of two styles", "holds 2 styles, not 255",
          [](TableFile& f) { f.head = kColorHead; });

    const BriskoPlotStyleTable before = BriskoPlotStyleTable::newColorTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each read starts from a copy of a fresh colour table; comparing with before afterwards
        // shows a failed read changed nothing.
        BriskoPlotStyleTable t = before;
        std::string why;
        EXPECT_FALSE(t.read(c.bytes, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(t, before);
    }

    // The same through the manager, from a file; and a file that is not there.
    std::ofstream(path("bad.stb"), std::ios::binary) << cases[3].bytes;
    BriskoPlotStyleTable t = before;
    std::string why;
    EXPECT_FALSE(MorvPlotManager::LoadPlotStyleTable(path("bad.stb"), t, &why));
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    EXPECT_FALSE(MorvPlotManager::LoadPlotStyleTable(path("none.stb"), t, &why));
    // For a file that is not there, the reason names the file.
    EXPECT_NE(why.find("none.stb"), std::string::npos) << why;
    EXPECT_EQ(t, before);
}

TEST_F(PlotStyleTables, ASaveThatCannotBeWrittenLeavesTheOldFile) {
    BriskoPlotStyleTable t = BriskoPlotStyleTable::newNamedTable();
    std::string why;
    ASSERT_TRUE(t.save(path("keep.stb"), why)) << why;
    const std::string old = fileBytes(path("keep.stb"));

    BriskoPlotStyleTable broken = t;
    // The table format is line based, so a value with a line break cannot be written.
    broken.styles[0].description = "two\nlines";
    EXPECT_FALSE(broken.save(path("keep.stb"), why));
    EXPECT_NE(why.find("line break"), std::string::npos) << why;
    BriskoPlotStyleTable short254 = BriskoPlotStyleTable::newColorTable();
    // Removing one style leaves a colour table of 254, which save refuses.
    short254.styles.pop_back();
    EXPECT_FALSE(short254.save(path("keep.stb"), why));
    EXPECT_NE(why.find("255"), std::string::npos) << why;

    EXPECT_EQ(fileBytes(path("keep.stb")), old);
    // The folder must hold only keep.stb afterwards, so a failed save leaves no other file behind.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_TRUE(entry.path().filename() == "keep.stb") << entry.path();
}

TEST_F(PlotStyleTables, TheShippedTablesOpen) {
    // BRISKO_SUPPORT_DIR is joined to the literal at compile time, so the shipped tables are read
    // from the source tree.
    const std::string folder = BRISKO_SUPPORT_DIR "/plotstyles";
    BriskoPlotStyleTable mono, gray, named;
    std::string why;
    ASSERT_TRUE(mono.load(folder + "/monochrome.ctb", why)) << why;
    ASSERT_TRUE(gray.load(folder + "/grayscale.ctb", why)) << why;
    ASSERT_TRUE(named.load(folder + "/brisko.stb", why)) << why;
    ASSERT_EQ(mono.styles.size(), 255u);
    for (const BriskoPlotStyle& s : mono.styles)
        EXPECT_EQ(s.color, BriskoPlotStyle::trueColor(0, 0, 0)) << s.name;
    // colorPolicy is a set of bits, so only the grayscale bit is tested.
    EXPECT_EQ(gray.styles[100].colorPolicy & BriskoPlotStyle::kGrayscale,
              BriskoPlotStyle::kGrayscale);
    EXPECT_EQ(named.kind, BriskoPlotStyleTable::kNamed);
    // Only the first three styles are relied on, so more may be added to the shipped table.
    ASSERT_GE(named.styles.size(), 3u);
    EXPECT_EQ(named.styles[0].name, "Normal");
}

} // namespace
