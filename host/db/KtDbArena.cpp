#include "KtDbArena.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {
// Large enough that a million objects take a few dozen blocks, each given back to the system
// as a whole.
constexpr std::size_t kBlockBytes = std::size_t(4) << 20;
// Blocks after the first start on a boundary of the system's large pages and ask for them,
// so that filling a block faults twice instead of a thousand times.
constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Each block begins with its size, for giving it back.
constexpr std::size_t kHeader = 64;

char* mapBlock(std::size_t size, bool large) {
    const std::size_t extra = large ? kLargePage : 0;
    void* m =
        ::mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<char*>(m);
    char* block = start;
    if (large) {
        block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) &
                                        ~std::uintptr_t(kLargePage - 1));
        // The parts before and after the aligned block go back at once.
        if (block != start)
            ::munmap(start, static_cast<std::size_t>(block - start));
        if (char* tail = block + size; tail != start + size + extra)
            ::munmap(tail, static_cast<std::size_t>(start + size + extra - tail));
        // Only advice: without large pages the block works as well, a little slower to fill.
        ::madvise(block, size, MADV_HUGEPAGE);
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    return block;
}
} // namespace

KtDbArena::~KtDbArena() {
    release();
}

void* KtDbArena::allocate(std::size_t bytes, std::size_t align) {
    auto at = (reinterpret_cast<std::uintptr_t>(next_) + (align - 1)) & ~std::uintptr_t(align - 1);
    if (!next_ || at + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
        blocks_.reserve(blocks_.size() + 1); // so that a block mapped is never lost
        // A request too large for a block gets one of its own; the current block stays open.
        if (bytes + align + kHeader > kBlockBytes / 4) {
            const std::size_t size = bytes + align + kHeader;
            char* own = mapBlock(size, false);
            blocks_.push_back(own);
            reserved_ += size;
            return reinterpret_cast<void*>(
                (reinterpret_cast<std::uintptr_t>(own + kHeader) + (align - 1)) &
                ~std::uintptr_t(align - 1));
        }
        // A small drawing, which fills less than one block, keeps small pages and touches
        // only what it uses.
        char* block = mapBlock(kBlockBytes, !blocks_.empty());
        blocks_.push_back(block);
        reserved_ += kBlockBytes;
        next_ = block + kHeader;
        end_ = block + kBlockBytes;
        at = (reinterpret_cast<std::uintptr_t>(next_) + (align - 1)) & ~std::uintptr_t(align - 1);
    }
    next_ = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

void KtDbArena::release() {
    for (char* b : blocks_)
        ::munmap(b, *reinterpret_cast<const std::size_t*>(b));
    blocks_.clear();
    next_ = end_ = nullptr;
    reserved_ = 0;
}
