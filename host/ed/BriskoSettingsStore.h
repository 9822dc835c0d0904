#pragma once

#include <cstdint>

// Changes with every change to the settings store and whenever another store is used, so
// that a value read from it may be kept until the number moves on.
std::uint64_t briskoSettingsGeneration();
