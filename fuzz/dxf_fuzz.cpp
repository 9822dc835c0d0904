// libFuzzer target of the DXF reader and writer. The property, for any bytes: either the
// read fails with a reason, or the drawing loads, saves, and the saved file loads again
// with as many objects, and saving that gives the same bytes as the first save. A crash,
// a sanitizer report or a leak is a finding too (libFuzzer and the sanitizers see those).
// fuzz/run runs it; fuzz/README.md tells how to run it longer and what to do with a finding.

#include "DxfFiler.h"
#include "KtDbDatabaseImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "dxf_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Where two saves part: the offset and a few bytes of each from there, escaped.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto shown = [&](const std::string& s) {
        std::string out;
        for (std::size_t i = at - std::min<std::size_t>(at, 24); i < std::min(s.size(), at + 40); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            char esc[8];
            std::snprintf(esc, sizeof esc, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
            out += esc;
        }
        return out;
    };
    return "byte " + std::to_string(at) + ": '" + shown(a) + "' then '" + shown(b) + "'";
}

std::size_t liveObjects(const KtDbDatabase& db) {
    std::size_t n = 0;
    for (const auto& slot : db.impl().slots)
        n += slot.object && !slot.erased;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KtDbDatabase db(false);
    KtDbFileReport report;
    if (ktdxfReadBuffer(db, bytes, "fuzz.dxf", &report) != Morv::eOk) {
        if (report.error.empty())
            finding("the read failed without a reason", "");
        return 0;
    }
    std::string saved;
    if (ktdxfWriteBuffer(db, saved, &report) != Morv::eOk)
        finding("a drawing that loaded does not save", report.error);

    KtDbDatabase again(false);
    KtDbFileReport againReport;
    if (ktdxfReadBuffer(again, saved, "saved.dxf", &againReport) != Morv::eOk)
        finding("the saved file does not load", againReport.error);
    if (liveObjects(again) != liveObjects(db))
        finding("the saved file loads with another number of objects",
                std::to_string(liveObjects(db)) + " loaded, " + std::to_string(liveObjects(again)) +
                    " after the save");
    std::string savedAgain;
    if (ktdxfWriteBuffer(again, savedAgain, &againReport) != Morv::eOk)
        finding("the reloaded drawing does not save", againReport.error);
    if (savedAgain != saved)
        finding("a second save gives other bytes than the first", firstDifference(saved, savedAgain));
    return 0;
}
