#pragma once

#include "KtEdWildcard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KtDbLayerTableRecord;

// A filter expression read once into rows of typed tests, so that a filter decides over a
// drawing of a hundred thousand layers without reading its text again for each of them.
class KtLyCompiledExpression {
public:
    // What a term tests.
    enum class Key {
        kName,
        kLinetype,
        kPlotStyleName,
        kColor,
        kLineWeight,
        kUsed,
        kOff,
        kFrozen,
        kLocked,
        kPlottable,
        kNewVpFrozen,
        kVpFrozen,
    };

    // Reads the text; an expression that cannot be read accepts nothing and error says
    // why. An empty expression accepts every layer.
    static std::unique_ptr<KtLyCompiledExpression> compile(std::string_view expression,
                                                           std::string& error);

    bool valid() const { return valid_; }
    bool accepts(const KtDbLayerTableRecord* layer) const;

private:
    // How a COLOR value compares.
    enum class ColorForm { kIndex, kRgb, kBook, kPattern };
    struct Term {
        Key key;
        bool flag = false;                            // boolean keys
        std::shared_ptr<KtEdWildcardMatcher> pattern; // NAME, LINETYPE, PLOTSTYLENAME, COLOR
        ColorForm colorForm = ColorForm::kPattern;
        int index = 0;         // COLOR index, LINEWEIGHT in hundredths of a millimetre
        std::uint32_t rgb = 0; // 0xRRGGBB
        std::string bookKey;   // case-folded "BOOK$NAME"
    };
    using Row = std::vector<Term>;

    static bool parseTerm(std::string_view text, Term& term, std::string& error);
    static bool testTerm(const Term& term, const KtDbLayerTableRecord* layer);
    static bool testColor(const Term& term, const KtDbLayerTableRecord* layer);

    std::vector<Row> rows_;
    bool valid_ = true;
};
