#pragma once

// Names the drawing database gives a meaning of its own. The stored form is what a drawing
// holds; the localised form is what a user of this installation reads.
enum class KtDbReservedStringId : int {
    kByLayer = 0,
    kByBlock = 1,
    kZero = 2,       // the layer that always exists
    kContinuous = 3, // the solid linetype
    kStandard = 4,
    kNormal = 5,    // the default plot style name
    kDefPoints = 6, // the layer of dimension definition points
};

// The text of a reserved name (KtDbReservedStringId as a number), stored or localised; an
// empty text for an unknown number. The text lives as long as the program.
const char* ktdbGetReservedString(int id, bool localized);
