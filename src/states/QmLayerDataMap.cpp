/*
 * Keeps layer data lists in insertion order, with a map from case-folded name to position. A
 * positional hint makes in-order lookups cheap.
 */
#include "QmLayerDataMap.h"

#include "KtDbNames.h"

resbuf* QmLayerDataMap::find(std::string_view name) const {
    auto it = byName_.find(ktdbFoldCase(name));
    return it == byName_.end() ? nullptr : layers_[it->second].list.get();
}

// Example: with hint 3 and layers_[3] named exactly name, the result is that layer and hint
// becomes 4. A case-only difference falls back to the folded lookup, which sets hint past the
// layer found.
resbuf* QmLayerDataMap::find(std::string_view name, std::size_t& hint) const {
    if (hint < layers_.size() && layers_[hint].name == name)
        return layers_[hint++].list.get();
    auto it = byName_.find(ktdbFoldCase(name));
    if (it == byName_.end())
        return nullptr;
    hint = it->second + 1;
    return layers_[it->second].list.get();
}

// A replaced layer keeps its position and its first spelling of the name.
void QmLayerDataMap::add(std::string name, QmRbList list) {
    std::string key = ktdbFoldCase(name);
    auto it = byName_.find(key);
    if (it != byName_.end()) {
        layers_[it->second].list = std::move(list);
        return;
    }
    byName_.emplace(std::move(key), layers_.size());
    layers_.push_back({std::move(name), std::move(list)});
}

void QmLayerDataMap::clear() {
    byName_.clear();
    layers_.clear();
}

// A linear scan for the first item with the code.
resbuf* qmFindGroup(resbuf* list, int code) {
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code)
            return rb;
    return nullptr;
}

const resbuf* qmFindGroup(const resbuf* list, int code) {
    return qmFindGroup(const_cast<resbuf*>(list), code);
}
