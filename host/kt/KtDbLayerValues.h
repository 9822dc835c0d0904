#pragma once

#include "KtCmColor.h"
#include "KtDbObjectId.h"

#include <cstdint>
#include <string_view>

class KtDbLayerTableRecord;

// What lists show of a layer, read in one pass over the record's groups instead of one
// pass per accessor. Each value is the one its accessor of KtDbLayerTableRecord gives; the
// texts point into the record and hold while it stays open and unchanged.
struct KtDbLayerValues {
    std::string_view name;
    std::int64_t flags = 0; // group 70: frozen 1, frozen in new viewports 2, locked 4, ...
    bool off = false;
    bool plottable = true;
    KtCmColor color;
    std::string_view linetypeName;
    int lineWeight = -3;
    KtDbObjectId plotStyleNameId;
    std::string_view description;
};

// Fills the values of an open layer; false (values untouched) for no layer.
bool ktdbReadLayerValues(const KtDbLayerTableRecord* layer, KtDbLayerValues& values);
