#pragma once

#include <string_view>

// The one validity rule for the names of layers, layer states and layer filters (UTF-8).
// Letters and digits are those of the user's locale; the locale is set back afterwards.
bool qmIsValidSymbolName(std::string_view name);

// Many names checked in a row (every layer of a state): while an object of this class
// lives, the checks switch to the user's character types once, and the locale is set back
// when the outermost one ends, as after a single check.
class QmNameCheckBatch {
public:
    QmNameCheckBatch();
    ~QmNameCheckBatch();
    QmNameCheckBatch(const QmNameCheckBatch&) = delete;
    QmNameCheckBatch& operator=(const QmNameCheckBatch&) = delete;
};
