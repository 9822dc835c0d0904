#pragma once

#include <string_view>

// The one validity rule for the names of layers, layer states and layer filters (UTF-8).
// Letters and digits are those of the user's locale; the locale is set back afterwards.
bool qmIsValidSymbolName(std::string_view name);
