#include "KtLyHostFilters.h"

#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtLyExpression.h"

KtLyInUseFilter::KtLyInUseFilter() {
    name_ = "All Used Layers";
}

bool KtLyInUseFilter::filter(const KtDbLayerTableRecord* layer) const {
    return layer && layer->isInUse();
}

KtLyXrefFilter::KtLyXrefFilter(std::string blockName) : prefix_(ktdbFoldCase(blockName) + "|") {
    name_ = std::move(blockName);
}

bool KtLyXrefFilter::filter(const KtDbLayerTableRecord* layer) const {
    if (!layer)
        return false;
    const std::string name = layer->name();
    // Only the text up to and including the first bar is compared: for block "Site" the prefix is
    // the folded "site|", so "SITE|Walls" matches and "Site2|Walls" or "Walls" does not.
    const std::size_t bar = name.find('|');
    return bar != std::string::npos &&
           ktdbFoldCase(std::string_view(name).substr(0, bar + 1)) == prefix_;
}

KtLyForeignFilter::KtLyForeignFilter(std::string name, std::string expression) {
    name_ = std::move(name);
    expression_ = std::move(expression);
    if (!expression_.empty()) {
        std::string error;
        condition_ = KtLyCompiledExpression::compile(expression_, error);
    }
}

KtLyForeignFilter::~KtLyForeignFilter() = default;

bool KtLyForeignFilter::filter(const KtDbLayerTableRecord* layer) const {
    return layer && condition_ && condition_->accepts(layer);
}
