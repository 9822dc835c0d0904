/*
 * Counts, per document, how many commands from a fixed list are running, so the palette can hold
 * back layer edits while a document is busy. Started commands are also stacked, so each finish is
 * matched to the document its start was counted in. Names match exactly and are case-sensitive.
 */
#include "palette/QmLayerPaletteBusyMap.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Commands that work on the view or bring other drawings' contents in: the palette would
// read or write layers under them.
constexpr std::array<std::string_view, 16> kBusyCommands{
    "-LAYER", "-INSERT", "-WBLOCK", "3DORBIT", "DWFATTACH", "DXFIN",   "DXFOUT", "EXPORT",
    "IMPORT", "INSERT",  "NEW",     "OPEN",    "PAN",       "VPLAYER", "WBLOCK", "ZOOM",
};

} // namespace

bool QmLayerPaletteBusyMap::isBusyCommand(std::string_view globalName) {
    // A linear search over the sixteen names.
    return std::find(kBusyCommands.begin(), kBusyCommands.end(), globalName) != kBusyCommands.end();
}

void QmLayerPaletteBusyMap::commandStarted(const KtApDocument* doc, std::string_view globalName) {
    // A null document or a name not on the list is not counted. The count entry is created here
    // even without add.
    if (!doc || !isBusyCommand(globalName))
        return;
    ++counts_[doc];
    running_.push_back({doc, std::string(globalName)});
}

void QmLayerPaletteBusyMap::commandFinished(const KtApDocument* doc, std::string_view globalName) {
    if (!isBusyCommand(globalName))
        return;
    // Searches from the innermost entry for the same name. For example, OPEN started in A and
    // finished with B current counts A down.
    auto started = std::find_if(running_.rbegin(), running_.rend(),
                                [&](const Running& r) { return r.name == globalName; });
    if (started != running_.rend()) {
        doc = started->doc;
        // Converts the reverse iterator so that it names the matched entry itself.
        running_.erase(std::next(started).base());
    }
    // With no matching start, the passed document is used, and its count never drops below 0.
    auto it = counts_.find(doc);
    if (it != counts_.end() && it->second > 0)
        --it->second;
}

std::int32_t QmLayerPaletteBusyMap::count(const KtApDocument* doc) const {
    auto it = counts_.find(doc);
    return it == counts_.end() ? 0 : it->second;
}

void QmLayerPaletteBusyMap::remove(const KtApDocument* doc) {
    counts_.erase(doc);
    // Running entries of the document go too, so a later finish cannot match a document that is
    // gone.
    std::erase_if(running_, [doc](const Running& r) { return r.doc == doc; });
}

void QmLayerPaletteBusyMap::clear() {
    counts_.clear();
    running_.clear();
}
