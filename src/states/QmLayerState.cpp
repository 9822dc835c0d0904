#include "QmLayerState.h"

#include "KtDbNames.h"

#include <cstring>

// A state holds one record per layer: the record's fields are laid out without padding
// between the strings (with 64-bit pointers and 32-byte strings: 168 bytes, a 176-byte
// heap block).
static_assert(sizeof(void*) != 8 || sizeof(std::string) != 32 || sizeof(CQmLayerStateInfo) <= 168);

QmLayerStateMap::Entry* QmLayerStateMap::find(std::string_view name) {
    auto it = byName_.find(ktdbFoldCase(name));
    return it == byName_.end() ? nullptr : it->second;
}

const QmLayerStateMap::Entry* QmLayerStateMap::find(std::string_view name) const {
    auto it = byName_.find(ktdbFoldCase(name));
    return it == byName_.end() ? nullptr : it->second;
}

int QmLayerStateMap::indexOf(std::string_view name) const {
    return indexOf(find(name));
}

int QmLayerStateMap::indexOf(const Entry* entry) const {
    if (!entry)
        return -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == entry)
            return static_cast<int>(i);
    return -1;
}

QmLayerStateMap::Entry& QmLayerStateMap::add(std::unique_ptr<CQmLayerState> state,
                                             QmLayerStateInfos infos) {
    std::string key = ktdbFoldCase(state->name());
    auto it = byName_.find(key);
    if (it != byName_.end()) {
        it->second->state = std::move(state);
        it->second->infos = std::move(infos);
        return *it->second;
    }
    auto entry = std::make_unique<Entry>();
    entry->state = std::move(state);
    entry->infos = std::move(infos);
    Entry& added = *entry;
    entries_.push_back(std::move(entry));
    byName_.emplace(std::move(key), &added);
    return added;
}

std::unique_ptr<QmLayerStateMap::Entry> QmLayerStateMap::take(std::string_view name) {
    const int i = indexOf(name);
    if (i < 0)
        return nullptr;
    std::unique_ptr<Entry> entry = std::move(entries_[static_cast<std::size_t>(i)]);
    entries_.erase(entries_.begin() + i);
    byName_.erase(ktdbFoldCase(entry->state->name()));
    return entry;
}

bool QmLayerStateMap::remove(std::string_view name) {
    return take(name) != nullptr;
}

void QmLayerStateMap::clear() {
    byName_.clear();
    entries_.clear();
}

bool QmLayerStateMap::rename(Entry& entry, const std::string& name) {
    Entry* holder = find(name);
    if (holder && holder != &entry)
        return false;
    byName_.erase(ktdbFoldCase(entry.state->name()));
    entry.state->setStateName(name);
    byName_[ktdbFoldCase(name)] = &entry;
    return true;
}

void QmLayerStateMap::reorder(const std::vector<std::size_t>& order) {
    const std::size_t n = entries_.size();
    if (order.size() != n)
        return;
    std::vector<bool> seen(n, false);
    for (std::size_t i : order) {
        if (i >= n || seen[i])
            return; // not a permutation: the order stays as it was
        seen[i] = true;
    }
    std::vector<std::unique_ptr<Entry>> sorted;
    sorted.reserve(n);
    for (std::size_t i : order)
        sorted.push_back(std::move(entries_[i]));
    entries_ = std::move(sorted);
}

namespace {

class Digest {
public:
    void add(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
    }
    // Text a word at a time: a state's names are short, and a state of 100,000 layers
    // digests hundreds of thousands of them.
    void add(const std::string& s) {
        add(s.size());
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            add(w);
        }
        if (n) {
            std::uint64_t w = 0;
            for (std::size_t i = 0; i < n; ++i)
                w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
            add(w);
        }
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

} // namespace

std::uint64_t qmStateFingerprint(const CQmLayerState& state, const QmLayerStateInfos& infos) {
    Digest d;
    d.add(state.name());
    d.add(static_cast<std::uint32_t>(state.restoreMask()));
    d.add(state.description());
    d.add(static_cast<std::uint32_t>(state.spaceKind()));
    d.add(state.currentLayer());
    d.add(infos.size());
    for (const auto& info : infos) {
        if (!info) {
            d.add(0);
            continue;
        }
        d.add(info->name());
        d.add((std::uint64_t(static_cast<std::uint32_t>(info->flags())) << 32) |
              static_cast<std::uint32_t>(info->colorIndex()));
        d.add((std::uint64_t(static_cast<std::uint32_t>(info->trueColor())) << 32) |
              static_cast<std::uint32_t>(info->lineWeight()));
        d.add(static_cast<std::uint32_t>(info->transparency()));
        d.add(info->linetype());
        d.add(info->plotStyle());
        d.add(info->colorBook());
    }
    return d.value();
}
