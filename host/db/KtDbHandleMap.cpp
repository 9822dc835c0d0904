#include "KtDbHandleMap.h"

#include "KtDbDatabaseImpl.h"

#include <bit>
#include <utility>

namespace {
// Handles are mostly consecutive numbers, given out in the order the objects were made and
// read. Placed by their low bits they sit side by side as their slots do, so that a load,
// which looks up each new handle and the ones just read, stays in the cache. Handles that
// crowd into one run that way (a file whose handles step by a power of two) are spread
// instead: multiplied by this odd constant (2^64 divided by the golden ratio), the table
// indexed by the top bits.
constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;
constexpr std::size_t kLongestRun = 64;
} // namespace

KtDbHandleMap::iterator::Arrow KtDbHandleMap::iterator::operator->() const {
    return Arrow{{(*at_)->handle, *at_}};
}

std::size_t KtDbHandleMap::home(std::uint64_t handle) const {
    return spread_ ? static_cast<std::size_t>((handle * kSpread) >> shift_)
                   : static_cast<std::size_t>(handle) & (capacity_ - 1);
}

KtDbHandleMap::iterator KtDbHandleMap::find(std::uint64_t handle) const {
    if (size_ == 0)
        return end();
    for (std::size_t i = home(handle);; i = (i + 1) & (capacity_ - 1)) {
        KtDbSlot* s = table_[i];
        if (!s)
            return end();
        if (s->handle == handle)
            return iterator(&table_[i]);
    }
}

void KtDbHandleMap::emplace(std::uint64_t handle, KtDbSlot* slot) {
    (void)handle; // the slot's own, by the contract
    put(slot, false);
}

void KtDbHandleMap::assign(KtDbSlot* slot) {
    put(slot, true);
}

void KtDbHandleMap::put(KtDbSlot* slot, bool replace) {
    // At most three quarters full, so that a search ends soon at a free entry.
    if ((size_ + 1) * 4 > capacity_ * 3)
        rebuild(capacity_ ? capacity_ * 2 : 16);
    std::size_t run = 0;
    for (std::size_t i = home(slot->handle);; i = (i + 1) & (capacity_ - 1)) {
        if (++run > kLongestRun && !spread_) {
            spread_ = true;
            rebuild(capacity_);
            put(slot, replace);
            return;
        }
        KtDbSlot*& e = table_[i];
        if (!e) {
            e = slot;
            ++size_;
            return;
        }
        if (e->handle == slot->handle) {
            if (replace)
                e = slot;
            return;
        }
    }
}

void KtDbHandleMap::erase(iterator it) {
    const std::size_t mask = capacity_ - 1;
    auto hole = static_cast<std::size_t>(it.at_ - table_.get());
    // Entries after the hole that would no longer be found move back into it.
    for (std::size_t j = (hole + 1) & mask; table_[j]; j = (j + 1) & mask) {
        const std::size_t k = home(table_[j]->handle);
        if (((hole - k) & mask) < ((j - k) & mask)) {
            table_[hole] = table_[j];
            hole = j;
        }
    }
    table_[hole] = nullptr;
    --size_;
}

void KtDbHandleMap::reserve(std::size_t count) {
    const std::size_t capacity = std::bit_ceil(count / 3 * 4 + 4);
    if (capacity > capacity_)
        rebuild(capacity);
}

void KtDbHandleMap::rebuild(std::size_t capacity) {
    std::unique_ptr<KtDbSlot*[]> old =
        std::exchange(table_, std::make_unique<KtDbSlot*[]>(capacity));
    const std::size_t oldCapacity = std::exchange(capacity_, capacity);
    shift_ = 64 - std::countr_zero(capacity);
    size_ = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i)
        if (old[i])
            put(old[i], false);
}
