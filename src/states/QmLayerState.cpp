/*
 * Implements the state collection, which owns entries through stable heap pointers indexed by
 * case-folded name, and the state fingerprint. A fingerprint mixes each layer record's numbers and
 * text digests into a running value, in order. It then mixes in the state's own fields and the
 * layer count. qmStateFingerprint runs the same steps over a whole record list.
 */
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

// Compares addresses in a linear scan, so an entry from another map gives -1.
int QmLayerStateMap::indexOf(const Entry* entry) const {
    if (!entry)
        return -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == entry)
            return static_cast<int>(i);
    return -1;
}

// Replacing keeps the Entry object, so its position and any pointer to it stay valid; the key is
// case-folded, so a name that differs only in case replaces the old one.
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
    // Taken before the move; moving the unique_ptr does not move the Entry, so the address stored
    // in byName_ stays valid.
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
    // Erasing shifts the later positions down by one; byName_ holds pointers, not positions, so it
    // needs no update.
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
    // Renaming an entry to its own name in another case is allowed, because the only holder is the
    // entry itself.
    if (holder && holder != &entry)
        return false;
    // The old key is erased before the name changes, because it is computed from the current name.
    byName_.erase(ktdbFoldCase(entry.state->name()));
    entry.state->setStateName(name);
    byName_[ktdbFoldCase(name)] = &entry;
    return true;
}

// Example: order {2, 0, 1} puts the old third entry first. byName_ is untouched because it points
// to Entries, which do not move.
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

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// memcpy reads a word at any alignment.
std::uint64_t word8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

std::uint64_t word4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A text's digest: its length and its bytes, read as few words as cover them (the last
// two may overlap). A state's names are short, and a state of 100,000 layers digests
// hundreds of thousands of them.
std::uint64_t textDigest(std::string_view s, std::uint64_t seed) {
    // Example: 20 bytes take one word in the loop, then words at offsets 8 and 12, which overlap
    // by 4 bytes; 5 bytes take 32-bit reads at 0 and 1; 3 bytes take bytes 0, 1 and 2.
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = mix(seed, n);
    // The loop stops above 16, so 9 to 16 bytes remain for the two-word tail.
    for (; n > 16; p += 8, n -= 8)
        h = mix(h, word8(p));
    if (n >= 8)
        return mix(mix(h, word8(p)), word8(p + n - 8));
    if (n >= 4)
        return mix(h, (word4(p) << 32) | word4(p + n - 4));
    if (n > 0) {
        const auto byte = [p](std::size_t i) {
            return std::uint64_t(static_cast<unsigned char>(p[i]));
        };
        return mix(h, (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1));
    }
    // An empty text contributes only its length, mixed with the seed.
    return h;
}

} // namespace

// The same function the fingerprint uses internally, so digests a reader computes ahead of time
// give the same result as addLayer(const CQmLayerStateInfo*).
std::uint64_t QmStateFingerprint::textDigest(std::string_view text, Text field) {
    return ::textDigest(text, field);
}

void QmStateFingerprint::addLayer(const CQmLayerStateInfo* info) {
    // A missing record still counts and changes the value, so a gap in the list changes the
    // fingerprint.
    if (!info) {
        ++count_;
        layers_ = mix(layers_, 0);
        return;
    }
    addLayer(*info, ::textDigest(info->name(), kLayerName),
             ::textDigest(info->linetype(), kLinetype), ::textDigest(info->plotStyle(), kPlotStyle),
             ::textDigest(info->colorBook(), kColorBook));
}

void QmStateFingerprint::addLayer(const CQmLayerStateInfo& info, std::uint64_t layerName,
                                  std::uint64_t linetype, std::uint64_t plotStyle,
                                  std::uint64_t colorBook) {
    // Each pair of 32-bit fields is packed into one 64-bit word before mixing.
    ++count_;
    // The numbers and the texts are joined apart before they meet the layers before: only
    // the last step waits for the previous layer.
    const std::uint64_t numbers =
        mix(mix(mix(5, (std::uint64_t(static_cast<std::uint32_t>(info.flags())) << 32) |
                           static_cast<std::uint32_t>(info.colorIndex())),
                (std::uint64_t(static_cast<std::uint32_t>(info.trueColor())) << 32) |
                    static_cast<std::uint32_t>(info.lineWeight())),
            static_cast<std::uint32_t>(info.transparency()));
    const std::uint64_t texts = mix(mix(layerName, linetype), mix(plotStyle, colorBook));
    layers_ = mix(layers_, mix(texts, numbers));
}

std::uint64_t QmStateFingerprint::of(const CQmLayerState& state) const {
    // The state's texts start from seeds 6, 7 and 8, which differ from the layer text seeds 1 to
    // 4.
    std::uint64_t h = ::textDigest(state.name(), 6);
    h = mix(h, static_cast<std::uint32_t>(state.restoreMask()));
    h = mix(h, ::textDigest(state.description(), 7));
    h = mix(h, static_cast<std::uint32_t>(state.spaceKind()));
    h = mix(h, ::textDigest(state.currentLayer(), 8));
    // The count is mixed in, so the number of layer records affects the result, not just their
    // running mix.
    h = mix(h, count_);
    return mix(h, layers_);
}

std::uint64_t qmStateFingerprint(const CQmLayerState& state, const QmLayerStateInfos& infos) {
    QmStateFingerprint f;
    for (const auto& info : infos)
        f.addLayer(info.get());
    return f.of(state);
}
