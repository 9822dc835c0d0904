// The resource library as the module meets it: loaded by absolute path through the host,
// every id the module names has a text, formats carry the placeholders their callers fill,
// and every image is a well-formed SVG document.
#include "KtRxModule.h"
#include "QmResourceIds.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>

namespace {

// The path is absolute because it is built on BRISKO_MODULE_DIR.
const std::string kLibrary = std::string(BRISKO_MODULE_DIR) + "/libQmLayerAppsRes.so";

// The named ids of the ids header: a constant added there without a text (or an image) is
// caught here.
std::map<std::string, int> namedIds(bool images) {
    // Keyed by name, so a name listed twice would keep only its last id; images chooses between
    // the image table and the string table.
    std::map<std::string, int> ids;
    using Ids = std::span<const QmRes::NamedId>;
    for (const QmRes::NamedId& named : images ? Ids(QmRes::kImageIds) : Ids(QmRes::kStringIds))
        ids[named.name] = named.id;
    return ids;
}

// The printf conversions of a format, in order ("sdd"); "%%" is plain text.
std::string conversions(const std::string& format) {
    std::string out;
    // Each '%' skips flags, width, precision, '*' and the length letters h, l and z, then takes
    // the next character. For "%-5.2ld of %s, 10%%" this gives "ds", since the second '%' of "%%"
    // is not added. A '%' at the very end adds nothing.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        while (i < format.size() && std::strchr("-+ #0123456789.*lhz", format[i]))
            ++i;
        if (i < format.size() && format[i] != '%')
            out += format[i];
    }
    return out;
}

// Splits on whitespace and lower-cases each word; as a set, neither order nor repeats count.
std::set<std::string> words(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        for (char& c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.insert(w);
    }
    return out;
}

class ResourceLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded through the host's LoadResourceDll rather than dlopen, and freed in TearDown only
        // when the load worked.
        handle_ = LoadResourceDll(kLibrary.c_str());
        ASSERT_NE(handle_, nullptr) << kLibrary;
    }
    void TearDown() override {
        if (handle_)
            FreeResourceDll(handle_);
    }
    // An id the library does not know gives an empty string, as UnknownIdsGiveNothing checks.
    std::string text(int id) const { return ktrxLoadResourceString(handle_, id); }
    // dlsym gives nullptr when the library exports no such name, so each caller checks the result
    // before calling it.
    template <class F> F symbol(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

TEST_F(ResourceLibrary, EveryNamedIdHasTextAndTheTableHoldsNothingElse) {
    const auto named = namedIds(false);
    // Requiring more than 100 keeps an empty or truncated table from passing the loop below
    // without checking anything.
    ASSERT_GT(named.size(), 100u);
    std::set<int> namedSet;
    for (const auto& [name, id] : named) {
        EXPECT_FALSE(text(id).empty()) << name << " " << id;
        namedSet.insert(id);
    }
    // qmResourceStringIds points list at the library's id array and returns its length. Comparing
    // the sets checks both ways, so neither a named id without text nor an unnamed id in the table
    // passes.
    auto ids = symbol<int (*)(const int**)>("qmResourceStringIds");
    ASSERT_NE(ids, nullptr);
    const int* list = nullptr;
    const int count = ids(&list);
    EXPECT_EQ(std::set<int>(list, list + count), namedSet);
}

TEST_F(ResourceLibrary, UnknownIdsGiveNothing) {
    for (int id : {-1, 0, 1, 6119, 99999})
        EXPECT_EQ(text(id), "") << id;
}

TEST_F(ResourceLibrary, CommandLocalNamesAreTheEnglishCommandNames) {
    const std::pair<int, const char*> cases[] = {
        {QmRes::kCmdLayerState, "LAYERSTATE"},
        {QmRes::kCmdLayerStateSave, "LAYERSTATESAVE"},
        {QmRes::kCmdLayFrz, "LAYFRZ"},
        {QmRes::kCmdLayer, "LAYER"},
        {QmRes::kCmdLayerClose, "LAYERCLOSE"},
        {QmRes::kCmdClassicLayer, "CLASSICLAYER"},
        {QmRes::kCmdLayerPalette, "LAYERPALETTE"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(text(id), name) << id;
}

// A text that is used as a format must carry exactly the inserts its caller supplies; a
// stray conversion in any other text would read an argument that is not there.
TEST_F(ResourceLibrary, FormatsCarryExactlyTheirPlaceholders) {
    // Keyed by id; any named string not in this map must contain no conversion at all.
    const std::map<int, std::string> formats = {
        {QmRes::kFrzViewportsPrompt, "s"},
        {QmRes::kFrzCurrentLayerRefused, "s"},
        {QmRes::kFrzLayerFrozen, "s"},
        {QmRes::kFrzLayerFrozenInViewport, "s"},
        {QmRes::kFrzAskCurrentInViewport, "s"},
        {QmRes::kEditRenameFailed, "s"},
        {QmRes::kEditNameTooLong, "d"},
        {QmRes::kManagerLayersNotDeleted, "d"},
        {QmRes::kManagerCurrentLayer, "s"},
        {QmRes::kManagerStatusLine, "sdd"},
        {QmRes::kNewLayerName, "d"},
        {QmRes::kFilterNameInUse, "s"},
        {QmRes::kStateAskRestoreImported, "s"},
        {QmRes::kStateAskReplace, "s"},
        {QmRes::kStateLastRestored, "s"},
        {QmRes::kStateColorPlotStyle, "d"},
        {QmRes::kStateAskDelete, "s"},
        {QmRes::kStateNeedsDesktop, "s"},
        {QmRes::kStateLayersNotWritten, "d"},
    };
    for (const auto& [name, id] : namedIds(false)) {
        auto it = formats.find(id);
        EXPECT_EQ(conversions(text(id)), it == formats.end() ? "" : it->second)
            << name << ": " << text(id);
    }
    char buffer[64];
    // Formatting kNewLayerName with 3 must give "Layer3", which shows that the single "d" is where
    // the number lands.
    std::snprintf(buffer, sizeof buffer, text(QmRes::kNewLayerName).c_str(), 3);
    EXPECT_STREQ(buffer, "Layer3");
}

// The freeze-by-pick command compares the global keywords; each list must offer them.
TEST_F(ResourceLibrary, KeywordListsOfferTheKeywordsTheCommandCompares) {
    const std::pair<int, const char*> cases[] = {
        {QmRes::kFrzObjectKeywords, "exit undo settings"},
        {QmRes::kFrzSettingsKeywords, "viewports block"},
        {QmRes::kFrzViewportsKeywords, "freeze vpfreeze"},
        {QmRes::kFrzBlockKeywords, "entity block no"},
        {QmRes::kFrzAskCurrentKeywords, "yes no"},
    };
    for (const auto& [id, expected] : cases) {
        const std::string list = text(id);
        // Each list holds local keywords, then " _ ", then the global ones. The global part must
        // match the expected words whatever their case or order, and the local part must have as
        // many words.
        const auto split = list.find(" _ ");
        ASSERT_NE(split, std::string::npos) << list;
        EXPECT_EQ(words(list.substr(split + 3)), words(expected)) << list;
        EXPECT_EQ(words(list.substr(0, split)).size(), words(expected).size()) << list;
    }
}

TEST_F(ResourceLibrary, TextsWithAGivenWordingKeepIt) {
    const std::pair<int, const char*> cases[] = {
        {QmRes::kFrzNothingToUndo, "\nEverything has been undone."},
        {QmRes::kFrzUnknownKeyword, "\nInvalid option keyword."},
        {QmRes::kFrzExpectsPoint, "Expects a point or Settings"},
        {QmRes::kFrzViewportsPrompt, "\nIn paper space viewport use [Freeze/Vpfreeze] <%s>:"},
        {QmRes::kExcessFiltersCaption, "Layer - Excess Layer Filters"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(text(id), expected) << id;
}

TEST_F(ResourceLibrary, EveryImageIsAnSvgDocument) {
    auto byId = symbol<const char* (*)(int, int*)>("qmResourceImage");
    auto byName = symbol<const char* (*)(const char*, int*)>("qmResourceImageByName");
    ASSERT_NE(byId, nullptr);
    ASSERT_NE(byName, nullptr);
    const auto named = namedIds(true);
    ASSERT_GE(named.size(), 18u);
    // Pointers are compared, so two ids count as sharing a picture only when the library returns
    // the same buffer for both.
    std::set<const char*> distinct;
    for (const auto& [name, id] : named) {
        int size = 0;
        const char* data = byId(id, &size);
        ASSERT_NE(data, nullptr) << name;
        ASSERT_GT(size, 0) << name;
        distinct.insert(data);
        // The first start element must be svg, in the SVG namespace and with a viewBox. The loop
        // then counts further start elements, which must number at least one, and reads to the end
        // so that a syntax error anywhere is caught.
        QXmlStreamReader xml(QByteArray(data, size));
        ASSERT_TRUE(xml.readNextStartElement()) << name;
        EXPECT_EQ(xml.name().toString(), "svg") << name;
        EXPECT_EQ(xml.namespaceUri().toString(), "http://www.w3.org/2000/svg") << name;
        EXPECT_TRUE(xml.attributes().hasAttribute("viewBox")) << name;
        int drawn = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++drawn;
        EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
        EXPECT_GT(drawn, 0) << name << " draws nothing";
    }
    EXPECT_EQ(distinct.size(), named.size()) << "two image numbers share one picture";

    // size starts at -1, so the check shows that an unknown id sets it to 0 as well as returning
    // nullptr.
    int size = -1;
    EXPECT_EQ(byId(999, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(byName("no-such-image", &size), nullptr);
    // Looking up "layer-on" by name must give the very buffer that kImgOn gives.
    EXPECT_EQ(byName("layer-on", &size), byId(QmRes::kImgOn, &size));
}

} // namespace
