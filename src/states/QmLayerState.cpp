#include "QmLayerState.h"

#include "KtDbNames.h"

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
