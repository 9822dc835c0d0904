// Writes the seed corpus of the fuzz target: each drawing named on the command line as it
// is and, when it loads, saved in the binary form, so that the fuzzer starts from both
// forms of the reader. Usage: dxf_seeds OUTDIR DRAWING...

#include "DxfFiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_seeds OUTDIR DRAWING...\n");
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    std::filesystem::create_directories(outDir);
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string stem = "seed" + std::to_string(i - 1) + "_" +
                                 std::filesystem::path(argv[i]).stem().string();
        if (!in || !writeFile(outDir / (stem + ".dxf"), text.str())) {
            std::fprintf(stderr, "dxf_seeds: cannot copy %s\n", argv[i]);
            status = 1;
            continue;
        }
        // A fixture that is meant not to load (a broken drawing) is a seed only as it is.
        KtDbDatabase db(false);
        KtDbFileReport report;
        if (ktdxfReadBuffer(db, text.str(), argv[i], &report) != Morv::eOk)
            continue;
        db.setSaveFormat(db.dxfVersion(), true);
        std::string binary;
        if (ktdxfWriteBuffer(db, binary, &report) != Morv::eOk ||
            !writeFile(outDir / (stem + ".bin.dxf"), binary)) {
            std::fprintf(stderr, "dxf_seeds: cannot write the binary form of %s: %s\n", argv[i],
                         report.error.c_str());
            status = 1;
        }
    }
    return status;
}
