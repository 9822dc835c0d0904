// gen-drawing: writes a generated drawing of a chosen size, for benchmarks and for trying
// the program on big drawings.
#include "DrawingGenerator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Prints the command syntax to standard error; main calls it for --help, which exits 0, and for
// any bad or missing argument, which exits 2.
void usage() {
    std::fprintf(stderr, "usage: gen-drawing --layers N --entities M [--blocks B] [--states S]\n"
                         "                   [--nesting D] [--seed S] [--binary] OUT.dxf\n");
}

// Accepts only a whole non-negative decimal: "12x" fails because parsing stops before the end,
// "-3" parses but fails the sign test, and an empty string or a value too big for long fails
// through the error code.
bool parseCount(std::string_view text, long& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= 0;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    DrawingOptions options;
    bool binary = false;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        long value = 0;
        // Takes the next argument as the option's value, stores it and steps past it; when that
        // argument is missing or not a count, it names the option and returns false.
        auto number = [&](long& target) {
            if (i + 1 >= argc || !parseCount(argv[i + 1], value)) {
                std::fprintf(stderr, "gen-drawing: %s needs a number of 0 or more\n", argv[i]);
                return false;
            }
            target = value;
            ++i;
            return true;
        };
        // Clamped options are parsed into these locals first and copied only on success, so
        // --nesting 40 becomes 16 and --states 5000 becomes 1000; when the number fails, the chain
        // falls through to the final else, which prints usage and returns 2.
        long nesting = options.blockNesting, states = options.layerStates, seed = 1;
        bool ok = true;
        if (a == "--layers")
            ok = number(options.layers);
        else if (a == "--entities")
            ok = number(options.entities);
        else if (a == "--blocks")
            ok = number(options.blocks);
        else if (a == "--nesting" && (ok = number(nesting)))
            options.blockNesting = static_cast<int>(std::min(nesting, 16L));
        else if (a == "--states" && (ok = number(states)))
            options.layerStates = static_cast<int>(std::min(states, 1000L));
        else if (a == "--seed" && (ok = number(seed)))
            options.seed = static_cast<std::uint64_t>(seed);
        else if (a == "--binary")
            binary = true;
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && out.empty())
            out = a;
        else {
            // Reached for an unknown option or a second output name.
            usage();
            return 2;
        }
        // Catches a bad number for --layers, --entities or --blocks, whose branches assign ok in
        // the body instead of the condition.
        if (!ok)
            return 2;
    }
    if (out.empty()) {
        usage();
        return 2;
    }

    // The time covers building the drawing and writing it, as the printed line states.
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    DrawingSummary summary;
    // Exit code 1 separates a failed generation or write from a usage error.
    if (writeGeneratedDrawing(out, options, binary, error, &summary) != Morv::eOk) {
        std::fprintf(stderr, "gen-drawing: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %ld layers, %ld model space entities, %ld blocks (%ld entities), %ld layer "
                "states; built and saved in %.2f s\n",
                out.c_str(), summary.layers, summary.modelSpaceEntities, summary.blocks,
                summary.blockEntities, summary.layerStates, secondsSince(t0));
    return 0;
}
