// brisko-run: loads a drawing and saves it (or only checks it), printing what happened.

#include "KtDbDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

static void usage() {
    std::fprintf(stderr, "usage: brisko-run DRAWING [-o OUT]\n");
}

int main(int argc, char** argv) {
    std::string in, out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            usage();
            return 2;
        } else if (in.empty()) {
            in = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (in.empty()) {
        usage();
        return 2;
    }
    using clock = std::chrono::steady_clock;
    KtDbDatabase db(false);
    KtDbFileReport report;
    auto t0 = clock::now();
    Morv::ErrorStatus es = db.readDxfFile(in, &report);
    auto t1 = clock::now();
    for (const std::string& w : report.warnings)
        std::fprintf(stderr, "warning: %s\n", w.c_str());
    if (es != Morv::eOk) {
        std::fprintf(stderr, "error: %s\n", report.error.c_str());
        return 1;
    }
    std::printf("loaded %s (%s%s) in %.1f ms\n", in.c_str(), db.dxfVersion().c_str(),
                db.isBinaryDxf() ? ", binary" : "",
                std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (out.empty())
        return 0;
    KtDbFileReport saveReport;
    auto t2 = clock::now();
    es = db.saveAs(out, &saveReport);
    auto t3 = clock::now();
    if (es != Morv::eOk) {
        std::fprintf(stderr, "error: %s\n", saveReport.error.c_str());
        return 1;
    }
    std::printf("saved %s in %.1f ms\n", out.c_str(),
                std::chrono::duration<double, std::milli>(t3 - t2).count());
    return 0;
}
