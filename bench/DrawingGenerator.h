#pragma once

#include "MorvErrorStatus.h"

#include <cstdint>
#include <string>

class KtDbDatabase;

// What a generated drawing holds. Sizes go from a handful of layers up to 100,000 layers and
// 1,000,000 entities; the same options (the seed among them) always give the same drawing.
struct DrawingOptions {
    long layers = 100;
    long entities = 10'000; // in model space; block definitions come on top
    long blocks = -1;       // -1: one per 2,000 entities, at least 8 and at most 400
    int blockNesting = 2;   // how deep blocks insert other blocks
    int layerStates = 3;
    int describedLayerEvery = 5; // every n-th layer gets a description (extended data)
    std::uint64_t seed = 1;
};

struct DrawingSummary {
    long layers = 0;
    long modelSpaceEntities = 0;
    long blockEntities = 0;
    long blocks = 0;
    long layerStates = 0;
};

// Fills a new drawing (a database made with its default contents) through the database's
// programming interface: linetypes, layers with their properties, blocks with nested
// blocks, model space entities spread over the layers, layer states.
Morv::ErrorStatus generateDrawing(KtDbDatabase& db, const DrawingOptions& options,
                                  std::string& error, DrawingSummary* summary = nullptr);

// Generates a drawing and saves it (ASCII or binary R2018) to path.
Morv::ErrorStatus writeGeneratedDrawing(const std::string& path, const DrawingOptions& options,
                                        bool binary, std::string& error,
                                        DrawingSummary* summary = nullptr);

// The drawing the load and save benchmarks use: 1,000,000 model space entities on 2,000
// layers, as ASCII DXF. Generated into the temporary folder when it is not there yet, since
// it takes a while; returns its path, or an empty path with error set.
std::string millionEntityBenchDrawing(std::string& error);

// The name generateDrawing gives its n-th layer (0-based), e.g. "A-WALL-INTR-017".
std::string generatedLayerName(long n);
