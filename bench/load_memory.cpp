// load-memory [DRAWING]: peak memory of loading a drawing, against the file's size. Without
// an argument it loads the 1,000,000-entity benchmark drawing (made first, in a separate
// process, when missing, so that making it does not count).
#include "DrawingGenerator.h"

#include "KtDbDatabase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A "VmHWM:  1234 kB" style line of /proc/self/status, in bytes; -1 when missing.
long long statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long long kb = 0;
            in >> kb;
            return kb * 1024;
        }
        std::getline(in, key);
    }
    return -1;
}

std::string benchDrawingInChild() {
    pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        std::string error;
        std::string path = millionEntityBenchDrawing(error);
        if (path.empty())
            std::fprintf(stderr, "load-memory: %s\n", error.c_str());
        _exit(path.empty() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::string error;
    return millionEntityBenchDrawing(error); // there now: only names it
}

} // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : benchDrawingInChild();
    if (path.empty())
        return 1;
    std::error_code ec;
    auto size = static_cast<long long>(std::filesystem::file_size(path, ec));
    if (ec) {
        std::fprintf(stderr, "load-memory: %s: %s\n", path.c_str(), ec.message().c_str());
        return 1;
    }
    long long before = statusBytes("VmHWM:");
    KtDbDatabase db(false);
    KtDbFileReport report;
    if (db.readDxfFile(path, &report) != Morv::eOk) {
        std::fprintf(stderr, "load-memory: %s\n", report.error.c_str());
        return 1;
    }
    long long peak = statusBytes("VmHWM:");
    long long resident = statusBytes("VmRSS:");
    std::printf("file            %10.1f MB  %s\n"
                "peak before     %10.1f MB\n"
                "peak after load %10.1f MB\n"
                "resident now    %10.1f MB\n"
                "peak of the load / file size: %.2f (peak of the process / file size: %.2f)\n",
                size / 1e6, path.c_str(), before / 1e6, peak / 1e6, resident / 1e6,
                static_cast<double>(peak - before) / static_cast<double>(size),
                static_cast<double>(peak) / static_cast<double>(size));
    return 0;
}
