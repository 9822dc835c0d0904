#pragma once

// The layers of a drawing as host data lists (the group-code list of each layer record),
// in layer table order and found by name without regard to case. The map owns the lists;
// a restore changes them in place and adds the lists of the layers it creates, and the
// caller writes them back.

#include "ktds.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct QmRbDeleter {
    void operator()(resbuf* rb) const { ktutRelRb(rb); }
};
using QmRbList = std::unique_ptr<resbuf, QmRbDeleter>;

class QmLayerDataMap {
public:
    struct Layer {
        std::string name;
        QmRbList list;
    };

    std::size_t size() const { return layers_.size(); }
    bool empty() const { return layers_.empty(); }
    Layer& at(std::size_t i) { return layers_[i]; }
    const Layer& at(std::size_t i) const { return layers_[i]; }

    // The layer's list, null when the map has no layer of that name.
    resbuf* find(std::string_view name) const;
    // The same, for names asked in the map's order (a state lists the layers as the table
    // has them): the layer at hint is tried first, and hint moves past the layer found.
    resbuf* find(std::string_view name, std::size_t& hint) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Adds a layer at the end; a layer of the same name gets the new list in its place.
    void add(std::string name, QmRbList list);
    void clear();
    // Room for n layers.
    void reserve(std::size_t n) {
        layers_.reserve(n);
        byName_.reserve(n);
    }

    auto begin() { return layers_.begin(); }
    auto end() { return layers_.end(); }
    auto begin() const { return layers_.begin(); }
    auto end() const { return layers_.end(); }

private:
    std::vector<Layer> layers_;
    std::unordered_map<std::string, std::size_t> byName_; // folded name
};

// Items of a data list: the first item of a group code, null when missing.
resbuf* qmFindGroup(resbuf* list, int code);
const resbuf* qmFindGroup(const resbuf* list, int code);
