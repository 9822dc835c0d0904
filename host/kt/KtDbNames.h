#pragma once

#include <string>
#include <string_view>

// Names of layers, states and filters compare without regard to case, with full Unicode
// case folding of their UTF-8 text.
std::string ktdbFoldCase(std::string_view utf8);
bool ktdbEqualNoCase(std::string_view a, std::string_view b);
