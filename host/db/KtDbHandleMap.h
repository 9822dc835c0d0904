#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct KtDbSlot;

// The slots of a database by handle: an open table of slot pointers, each found by the
// handle its slot holds. An entry takes eight bytes and nothing is allocated per object,
// where a map of nodes takes some forty bytes and a call to the allocator for each object,
// and as many calls again to free them when the drawing closes. A slot's handle may change
// only while the slot is out of the map.
class KtDbHandleMap {
public:
    struct Entry {
        std::uint64_t first;
        KtDbSlot* second;
    };
    class iterator {
    public:
        struct Arrow {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };
        Arrow operator->() const;
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        friend class KtDbHandleMap;
        explicit iterator(KtDbSlot** at) : at_(at) {}
        KtDbSlot** at_ = nullptr;
    };

    iterator find(std::uint64_t handle) const;
    iterator end() const { return iterator(nullptr); }
    // Adds the slot under its handle (which handle must be) unless a slot has that handle.
    void emplace(std::uint64_t handle, KtDbSlot* slot);
    // Puts the slot under its handle, in place of any other slot there.
    void assign(KtDbSlot* slot);
    void erase(iterator it);
    // Room for count slots without growing.
    void reserve(std::size_t count);
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

private:
    std::size_t home(std::uint64_t handle) const;
    void put(KtDbSlot* slot, bool replace);
    void rebuild(std::size_t capacity);

    std::unique_ptr<KtDbSlot*[]> table_;
    std::size_t capacity_ = 0; // a power of two, or 0 before the first slot
    std::size_t size_ = 0;
    int shift_ = 63;
    bool spread_ = false; // placed by the mixed handle rather than its low bits
};
