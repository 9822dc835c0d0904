/*
 * Tells whether a lineweight value is one of twenty-four fixed values, by a linear search of a
 * constant table.
 */
#include "KtDbLineWeight.h"

#include <algorithm>
#include <array>

bool ktdbIsStandardLineWeight(int w) {
    static constexpr std::array<int, 24> kWeights = {0,  5,   9,   13,  15,  18,  20,  25,
                                                     30, 35,  40,  50,  53,  60,  70,  80,
                                                     90, 100, 106, 120, 140, 158, 200, 211};
    return std::find(kWeights.begin(), kWeights.end(), w) != kWeights.end();
}
