#pragma once

// A point or position in world coordinates.
struct KtGePoint3d {
    double x = 0, y = 0, z = 0;
    bool operator==(const KtGePoint3d&) const = default;
};
