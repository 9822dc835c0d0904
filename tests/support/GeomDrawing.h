/*
 * Builds DXF text for test drawings by joining group code and value pairs, then reads that text
 * into a database. Each helper returns a fragment made by groups, so fragments can be concatenated
 * freely: entities go into a block's body or the entities argument, and layers into the layers
 * argument. drawing wraps the three fragments in HEADER, TABLES, BLOCKS and ENTITIES sections and
 * always puts layer "0" first in the layer table. load parses the finished text and gives null
 * when reading fails.
 */
#pragma once

// Small drawings written as DXF text in the tests: tables of layers, a few blocks and the
// entities of model space.

#include "DxfFiler.h"
#include "KtDbEntity.h"

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace geomtest {

// Each pair becomes two lines, code then value, in list order; {{0, "LINE"}, {8, "A"}} gives
// "0\nLINE\n8\nA\n".
inline std::string groups(std::initializer_list<std::pair<int, std::string>> gs) {
    std::string s;
    for (const auto& [code, value] : gs)
        s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

// Default stream formatting keeps six significant digits: 2.5 gives "2.5", 3.0 gives "3", and
// 1234567 gives "1.23457e+06", so test coordinates should stay short.
inline std::string num(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

// flags: 1 frozen; a negative colour is an off layer.
inline std::string layer(const std::string& name, int color = 7, int flags = 0) {
    return groups({{0, "LAYER"},
                   {2, name},
                   {70, std::to_string(flags)},
                   {62, std::to_string(color)},
                   {6, "CONTINUOUS"}});
}

// Colour 256 is BYLAYER in DXF; both ends get z 0, so the line lies flat.
inline std::string line(const std::string& lay, double x1, double y1, double x2, double y2,
                        int color = 256) {
    return groups({{0, "LINE"},
                   {8, lay},
                   {62, std::to_string(color)},
                   {10, num(x1)},
                   {20, num(y1)},
                   {30, "0"},
                   {11, num(x2)},
                   {21, num(y2)},
                   {31, "0"}});
}

inline std::string circle(const std::string& lay, double x, double y, double r) {
    return groups({{0, "CIRCLE"}, {8, lay}, {10, num(x)}, {20, num(y)}, {30, "0"}, {40, num(r)}});
}

// The one scale value is written to groups 41, 42 and 43, so an insert always scales the same
// along all axes.
inline std::string insert(const std::string& lay, const std::string& block, double x, double y,
                          double scale = 1, double rotation = 0, int color = 256) {
    return groups({{0, "INSERT"},
                   {8, lay},
                   {62, std::to_string(color)},
                   {2, block},
                   {10, num(x)},
                   {20, num(y)},
                   {30, "0"},
                   {41, num(scale)},
                   {42, num(scale)},
                   {43, num(scale)},
                   {50, num(rotation)}});
}

// flags 4 with a path: an external reference.
inline std::string block(const std::string& name, double bx, double by, const std::string& body,
                         int flags = 0, const std::string& path = "") {
    // Group 1 is written even when the path is empty; the body sits between the header groups and
    // ENDBLK.
    return groups({{0, "BLOCK"},
                   {8, "0"},
                   {2, name},
                   {70, std::to_string(flags)},
                   {10, num(bx)},
                   {20, num(by)},
                   {30, "0"},
                   {3, name},
                   {1, path}}) +
           body + groups({{0, "ENDBLK"}, {8, "0"}});
}

inline std::string drawing(const std::string& layers, const std::string& blocks,
                           const std::string& entities) {
    return groups({{0, "SECTION"},
                   {2, "HEADER"},
                   {9, "$ACADVER"},
                   {1, "AC1009"},
                   {0, "ENDSEC"},
                   {0, "SECTION"},
                   {2, "TABLES"},
                   {0, "TABLE"},
                   {2, "LAYER"}}) +
           layer("0") + layers +
           groups({{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}}) + blocks +
           groups({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + entities +
           groups({{0, "ENDSEC"}, {0, "EOF"}});
}

inline std::unique_ptr<KtDbDatabase> load(const std::string& text) {
    auto db = std::make_unique<KtDbDatabase>(false);
    KtDbFileReport report;
    // The report is filled but not kept; only the status decides between the database and null.
    if (ktdxfReadBuffer(*db, text, "geom.dxf", &report) != Morv::eOk)
        return nullptr;
    return db;
}

} // namespace geomtest
