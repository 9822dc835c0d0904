#pragma once

// The drawing most benchmarks of the layer manager work on: a new current document filled
// with generated layers only (no entities, blocks or layer states).

#include "DrawingGenerator.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the benchmark with a message when the drawing cannot be made.
inline KtApDocument* newLayersDocument(long layers) {
    KtApDocument* doc = nullptr;
    if (ktDocManagerPtr()->newDocument(doc) != Morv::eOk)
        std::abort();
    DrawingOptions options;
    options.layers = layers;
    options.entities = 0;
    options.blocks = 0;
    options.layerStates = 0;
    std::string error;
    if (generateDrawing(*doc->database(), options, error) != Morv::eOk) {
        std::fprintf(stderr, "generating the drawing: %s\n", error.c_str());
        std::abort();
    }
    return doc;
}

// The drawing of newLayersDocument, made on the first call and shared by every benchmark of
// the program after it (of the size the first call asked for).
inline KtDbDatabase& sharedLayersDrawing(long layers) {
    static KtDbDatabase* db = newLayersDocument(layers)->database();
    return *db;
}
