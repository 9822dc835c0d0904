#pragma once

#include <cstddef>

// Text forms of numbers written straight into a caller's buffer, for the loops that make
// one per group (a binary file's reals) and cannot afford a string each.

// Room that ktdbWriteReal needs.
inline constexpr std::size_t kKtDbRealTextMost = 40;

// Writes the text that ktdbFormatReal gives for v (the shortest that reads back to the same
// double, with a decimal point) at out, which has room for kKtDbRealTextMost bytes. Returns
// the end of the text.
char* ktdbWriteReal(char* out, double v);
