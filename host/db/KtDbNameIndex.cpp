/*
 * Keeps a hash table from a folded name to a slot, using linear probing over an array whose size
 * is a power of two. An entry is free when its slot is null, so a probe run ends at the first free
 * entry. For the same reason erase shifts later entries back instead of leaving markers. Each
 * entry keeps its hash, so rehash and erase never hash a name again. The array grows through
 * rehash whenever an insert or reserve would pass the fill limit; clear drops it.
 */
#include "KtDbNameIndex.h"

#include <bit>
#include <functional>
#include <utility>

namespace {

// Entries are at most three quarters used, which keeps probe runs short.
std::size_t capacityFor(std::size_t count) {
    // Example: 6 names need 6 + 2 + 1 = 9, rounded up to 16. The capacity always exceeds the
    // count, so every probe loop finds a free entry and stops.
    return count == 0 ? 0 : std::bit_ceil(count + count / 3 + 1);
}

// Spreads a hash over the whole table (Fibonacci hashing), so that the table's size need not
// be prime.
std::size_t spread(std::uint64_t key, unsigned shift) {
    // Keeps the top log2(capacity) bits of the product, so the index is below capacity. A capacity
    // of 1 gives shift 64, where the index must be 0 and a 64-bit shift would be undefined.
    return shift >= 64 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

unsigned shiftFor(std::size_t capacity) {
    // Example: capacity 16 has 4 trailing zeros, so the shift is 60 and the top 4 bits form the
    // index.
    return 64 - static_cast<unsigned>(std::countr_zero(capacity));
}

// Whether the entry at j, whose home is h, may move back to the hole at i: only when its
// home does not lie cyclically within (i, j].
bool mayFill(std::size_t i, std::size_t j, std::size_t h) {
    // Example: a hole at 5 and an entry at 7 whose home is 6. The home lies in (5, 7], and moving
    // the entry before it would hide it from probes; with home 4 it may move.
    return i <= j ? (h <= i || h > j) : (h <= i && h > j);
}

} // namespace

// ---- By name ----------------------------------------------------------------------------

std::uint64_t KtDbNameIndex::hashOf(std::string_view folded) {
    return std::hash<std::string_view>()(folded);
}

long KtDbNameIndex::locate(std::string_view folded, std::uint64_t hash) const {
    if (entries_.empty())
        return -1;
    const std::size_t mask = entries_.size() - 1;
    // The probe ends at a free entry; comparing the stored hash first skips most string compares.
    for (std::size_t i = spread(hash, shiftFor(entries_.size()));; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (!e.slot)
            return -1;
        if (e.hash == hash && e.name == folded)
            return static_cast<long>(i);
    }
}

KtDbSlot* KtDbNameIndex::find(std::string_view folded) const {
    long i = locate(folded, hashOf(folded));
    return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].slot;
}

void KtDbNameIndex::emplace(std::string folded, KtDbSlot* slot) {
    if (!slot)
        return;
    const std::uint64_t hash = hashOf(folded);
    // A name already present keeps its first slot.
    if (locate(folded, hash) >= 0)
        return;
    // Growth is checked against the count after this insert.
    if (capacityFor(size_ + 1) > entries_.size())
        rehash(capacityFor(size_ + 1));
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = spread(hash, shiftFor(entries_.size()));
    while (entries_[i].slot)
        i = (i + 1) & mask;
    entries_[i] = {hash, slot, std::move(folded)};
    ++size_;
}

void KtDbNameIndex::erase(std::string_view folded, const KtDbSlot* slot) {
    long found = locate(folded, hashOf(folded));
    if (found < 0 || entries_[static_cast<std::size_t>(found)].slot != slot)
        return;
    const std::size_t mask = entries_.size() - 1;
    const unsigned shift = shiftFor(entries_.size());
    std::size_t i = static_cast<std::size_t>(found);
    // Walks the run after the hole; each entry that may fill the hole moves there, and its old
    // place becomes the new hole, until a free entry ends the run.
    for (std::size_t j = (i + 1) & mask; entries_[j].slot; j = (j + 1) & mask) {
        if (mayFill(i, j, spread(entries_[j].hash, shift))) {
            entries_[i] = std::move(entries_[j]);
            i = j;
        }
    }
    entries_[i] = {};
    --size_;
}

void KtDbNameIndex::reserve(std::size_t count) {
    if (capacityFor(count) > entries_.size())
        rehash(capacityFor(count));
}

void KtDbNameIndex::clear() {
    entries_.clear();
    size_ = 0;
}

void KtDbNameIndex::rehash(std::size_t capacity) {
    // A fresh array is swapped in, and the old entries are moved into it by their stored hashes.
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    const std::size_t mask = capacity - 1;
    const unsigned shift = shiftFor(capacity);
    for (Entry& e : old) {
        if (!e.slot)
            continue;
        std::size_t i = spread(e.hash, shift);
        while (entries_[i].slot)
            i = (i + 1) & mask;
        entries_[i] = std::move(e);
    }
}
