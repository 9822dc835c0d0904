#include "KtDbArena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// Large enough that a million objects take a few dozen blocks, each given back to the system
// as a whole (the C library maps blocks of this size apart from its heap).
constexpr std::size_t kBlockBytes = std::size_t(4) << 20;
} // namespace

KtDbArena::~KtDbArena() {
    release();
}

void* KtDbArena::allocate(std::size_t bytes, std::size_t align) {
    auto at = (reinterpret_cast<std::uintptr_t>(next_) + (align - 1)) & ~std::uintptr_t(align - 1);
    if (!next_ || at + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
        // A request too large for a block gets one of its own; the current block stays open.
        const std::size_t size = bytes + align > kBlockBytes / 4 ? bytes + align : kBlockBytes;
        char* block = static_cast<char*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        blocks_.push_back(block);
        reserved_ += size;
        auto start =
            (reinterpret_cast<std::uintptr_t>(block) + (align - 1)) & ~std::uintptr_t(align - 1);
        if (size != kBlockBytes)
            return reinterpret_cast<void*>(start);
        next_ = block;
        end_ = block + size;
        at = start;
    }
    next_ = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

void KtDbArena::release() {
    for (char* b : blocks_)
        std::free(b);
    blocks_.clear();
    next_ = end_ = nullptr;
    reserved_ = 0;
}
