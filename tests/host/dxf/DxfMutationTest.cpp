#include "DxfTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The fixture drawings, each also in the binary form.
std::vector<std::string> seedDrawings() {
    std::vector<std::string> seeds;
    for (const char* name : {"r12/floor_plan.dxf", "r2000_ansi1252.dxf", "r2004_ansi932.dxf",
                             "r2010_utf8.dxf", "r2018_crlf.dxf"})
        seeds.push_back(fileBytes(fixturePath(name)));
    const std::size_t text = seeds.size();
    for (std::size_t i = 0; i < text; ++i) {
        auto db = loadDxf(seeds[i]);
        if (!db)
            continue;
        db->setSaveFormat(db->dxfVersion(), true);
        seeds.push_back(saveDxf(*db));
    }
    return seeds;
}

// Damages a drawing the way files get damaged: bytes changed, cut out, repeated from
// elsewhere, odd numbers put in, the file cut short.
void damage(std::string& s, std::mt19937_64& rng) {
    static const char* const kOdd[] = {"-1",         "99999999999", "1e308", "nan", "-0",
                                       "2147483648", "65535",       "330",   "5",   "0"};
    const int edits = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 8) : 1;
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t pos = rng() % s.size();
        switch (rng() % 7) {
        case 0:
            s[pos] = static_cast<char>(rng());
            break;
        case 1:
            s.erase(pos, 1 + rng() % 40);
            break;
        case 2:
            s.insert(pos, std::string(1 + rng() % 5, "0123456789-.\n \r\t"[rng() % 16]));
            break;
        case 3:
            s.resize(pos);
            break;
        case 4:
            s.insert(pos, s.substr(rng() % s.size(), 1 + rng() % 200));
            break;
        case 5:
            s.insert(pos, std::string("\n") + kOdd[rng() % 10] + "\n");
            break;
        default:
            std::swap(s[pos], s[rng() % s.size()]);
            break;
        }
    }
}

// Damaged drawings either fail with a reason, or load and then save to a file that loads
// again with every object. The sanitizer build watches the reader meanwhile.
TEST(DxfMutation, DamagedDrawingsFailWithAReasonOrLoadAndRoundTrip) {
    const std::vector<std::string> seeds = seedDrawings();
    ASSERT_EQ(seeds.size(), 10u);
    std::mt19937_64 rng(20261213);
    int loaded = 0;
    for (int n = 0; n < 4000; ++n) {
        std::string bytes = seeds[rng() % seeds.size()];
        damage(bytes, rng);
        KtDbDatabase db(false);
        KtDbFileReport report;
        if (ktdxfReadBuffer(db, bytes, "damaged.dxf", &report) != Morv::eOk) {
            ASSERT_FALSE(report.error.empty()) << "input " << n << " failed without a reason";
            continue;
        }
        ++loaded;
        std::string saved;
        ASSERT_EQ(ktdxfWriteBuffer(db, saved, &report), Morv::eOk)
            << "input " << n << ": " << report.error;
        KtDbDatabase again(false);
        ASSERT_EQ(ktdxfReadBuffer(again, saved, "saved.dxf", &report), Morv::eOk)
            << "input " << n << ": " << report.error;
        ASSERT_EQ(again.impl().slots.size(), db.impl().slots.size()) << "input " << n;
    }
    EXPECT_GT(loaded, 400) << "the damage should leave many drawings readable";
}

} // namespace
