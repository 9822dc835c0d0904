/*
 * Maps a reserved-name id to its stored or localized spelling; both columns are equal in this
 * table.
 */
#include "KtDbReservedString.h"

#include <array>

namespace {

struct ReservedName {
    const char* stored;
    const char* localized; // English is the language of this installation
};

constexpr std::array<ReservedName, 7> kReservedNames = {{
    {"ByLayer", "ByLayer"},
    {"ByBlock", "ByBlock"},
    {"0", "0"},
    {"Continuous", "Continuous"},
    {"Standard", "Standard"},
    {"Normal", "Normal"},
    {"Defpoints", "Defpoints"},
}};

} // namespace

const char* ktdbGetReservedString(int id, bool localized) {
    // Only ids 0 to 6 are valid; a negative or larger id returns an empty string rather than
    // indexing out of range.
    if (id < 0 || id >= static_cast<int>(kReservedNames.size()))
        return "";
    const ReservedName& n = kReservedNames[static_cast<std::size_t>(id)];
    return localized ? n.localized : n.stored;
}
