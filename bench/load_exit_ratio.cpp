// load-exit-ratio [--runs N] [--brisko-run PATH] [DRAWING]...: how fast brisko-run opens a
// drawing and ends (the whole process: start, load, exit) against the floor, read-split,
// which only reads the same file and splits it into groups. Both run as processes of their
// own, taking turns, N times each (5 by default) in one invocation, so that the ratio of
// their medians is measured under the same load of the machine. It also gives brisko-run's
// peak memory against the file's size.
//
// Without a drawing it uses the 1,000,000-entity benchmark drawing as ASCII and as binary
// DXF, made in the temporary folder when missing.
#include "DrawingGenerator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;   // user and system time, less exposed to what else the machine runs
    double loadMs = -1; // as brisko-run reports it, -1 for the floor
    long long peakBytes = 0;
};

// Runs the program with one argument, its standard output read through a pipe. Returns
// false when it could not be started or did not succeed.
bool runOnce(const std::string& program, const std::vector<std::string>& args, Run& run) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        std::fprintf(stderr, "load-exit-ratio: cannot run %s: %s\n", program.c_str(),
                     std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    run.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    const std::size_t at = text.find(" in ");
    run.loadMs = at == std::string::npos ? -1 : std::atof(text.c_str() + at + 4);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "load-exit-ratio: %s failed:\n%s", program.c_str(), text.c_str());
        return false;
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string benchDrawing(bool binary, std::string& error) {
    std::string ascii = millionEntityBenchDrawing(error);
    if (ascii.empty() || !binary)
        return ascii;
    std::string path = ascii.substr(0, ascii.size() - 4) + "-binary.dxf";
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    DrawingOptions options;
    options.layers = 2'000;
    options.entities = 1'000'000;
    if (writeGeneratedDrawing(path, options, true, error) != Morv::eOk)
        return {};
    return path;
}

bool measure(const std::string& drawing, const std::string& floor, const std::string& runner,
             int runs) {
    std::error_code ec;
    const auto size = static_cast<double>(std::filesystem::file_size(drawing, ec));
    if (ec) {
        std::fprintf(stderr, "load-exit-ratio: %s: %s\n", drawing.c_str(), ec.message().c_str());
        return false;
    }
    std::vector<double> floorMs, runMs, loadMs, peak, floorCpu, runCpu;
    for (int i = 0; i < runs; ++i) {
        Run f, r;
        // Taking turns in both orders, so that neither always runs with a warm cache.
        const bool floorFirst = i % 2 == 0;
        if (floorFirst && !runOnce(floor, {drawing}, f))
            return false;
        if (!runOnce(runner, {drawing}, r))
            return false;
        if (!floorFirst && !runOnce(floor, {drawing}, f))
            return false;
        floorMs.push_back(f.wallMs);
        runMs.push_back(r.wallMs);
        loadMs.push_back(r.loadMs);
        peak.push_back(static_cast<double>(r.peakBytes));
        floorCpu.push_back(f.cpuMs);
        runCpu.push_back(r.cpuMs);
    }
    const double mb = size / 1e6;
    const double fm = median(floorMs), rm = median(runMs), lm = median(loadMs);
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i)
        ratios.push_back(floorMs[static_cast<std::size_t>(i)] / runMs[static_cast<std::size_t>(i)]);
    std::printf("%s (%.1f MB), medians of %d runs:\n", drawing.c_str(), mb, runs);
    std::printf("  read-split          %8.1f ms  %7.1f MB/s\n", fm, mb / fm * 1e3);
    std::printf("  brisko-run          %8.1f ms  %7.1f MB/s  (load %.1f ms, the rest %.1f ms)\n",
                rm, mb / rm * 1e3, lm, rm - lm);
    std::printf("  speed against floor %8.1f %%  (ratio of medians; median of the runs' ratios "
                "%.1f %%, from %.1f to %.1f %%)\n",
                fm / rm * 100, median(ratios) * 100,
                *std::min_element(ratios.begin(), ratios.end()) * 100,
                *std::max_element(ratios.begin(), ratios.end()) * 100);
    std::printf("  CPU time            %8.1f ms floor, %.1f ms brisko-run: %.1f %%\n",
                median(floorCpu), median(runCpu), median(floorCpu) / median(runCpu) * 100);
    std::printf("  peak memory         %8.1f MB = %.2f x the file\n", median(peak) / 1e6,
                median(peak) / size);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    const std::filesystem::path self =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string runner = (self.parent_path() / "brisko-run").string();
    std::string floor = (self / "read-split").string();
    std::vector<std::string> drawings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--brisko-run" && i + 1 < argc)
            runner = argv[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "usage: load-exit-ratio [--runs N] [--brisko-run PATH] "
                                 "[DRAWING]...\n");
            return 2;
        } else
            drawings.push_back(a);
    }
    if (drawings.empty()) {
        for (bool binary : {false, true}) {
            std::string error;
            std::string path = benchDrawing(binary, error);
            if (path.empty()) {
                std::fprintf(stderr, "load-exit-ratio: %s\n", error.c_str());
                return 1;
            }
            drawings.push_back(path);
        }
    }
    for (const std::string& d : drawings)
        if (!measure(d, floor, runner, runs))
            return 1;
    return 0;
}
