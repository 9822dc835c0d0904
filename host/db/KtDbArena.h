#pragma once

#include <cstddef>
#include <vector>

// Bulk memory of one drawing: what a load makes for each object (the object itself and its
// groups) is cut from large blocks, and the blocks go back to the system in one go when the
// drawing closes, instead of a million objects being freed one by one. Nothing cut from it
// is given back before that; memory that an object needs later (a change that outgrows its
// groups) comes from the ordinary heap.
class KtDbArena {
public:
    KtDbArena() = default;
    ~KtDbArena();
    KtDbArena(const KtDbArena&) = delete;
    KtDbArena& operator=(const KtDbArena&) = delete;

    void* allocate(std::size_t bytes, std::size_t align);
    // Gives every block back; whatever lived in them must be gone already.
    void release();
    std::size_t bytesReserved() const { return reserved_; }

private:
    std::vector<char*> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t reserved_ = 0;
};
