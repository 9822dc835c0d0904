// load-memory [DRAWING]: peak memory of loading a drawing, and then of saving it, against
// the file's size. Without an argument it loads the 1,000,000-entity benchmark drawing (made
// first, in a separate process, when missing, so that making it does not count).
#include "DrawingGenerator.h"

#include "KtDbDatabase.h"

#include <cstdio>
#include <cstdlib>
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

    // Linux resets the peak to the current size on this request, so the save's own peak
    // can be read after it.
    bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    std::string out = path + ".load-memory.dxf";
    if (db.saveAs(out, &report) != Morv::eOk) {
        std::fprintf(stderr, "load-memory: %s\n", report.error.c_str());
        return 1;
    }
    long long savePeak = statusBytes("VmHWM:");
    std::remove(out.c_str());
    std::remove((out.substr(0, out.size() - 4) + ".bak").c_str());

    auto mb = [](long long b) { return static_cast<double>(b) / 1e6; };
    auto ratio = [size](long long b) { return static_cast<double>(b) / static_cast<double>(size); };
    std::printf("file                 %9.1f MB  %s\n", mb(size), path.c_str());
    std::printf("peak before loading  %9.1f MB\n", mb(before));
    std::printf("peak after loading   %9.1f MB  (x%.2f of the file; the load's own: x%.2f)\n",
                mb(peak), ratio(peak), ratio(peak - before));
    std::printf("resident when loaded %9.1f MB  (x%.2f)\n", mb(resident), ratio(resident));
    if (reset)
        std::printf("peak while saving    %9.1f MB  (x%.2f)\n", mb(savePeak), ratio(savePeak));
    return 0;
}
