#pragma once

// The index of a symbol table's records by folded name. Its entries sit in one array probed
// linearly, each with its name's hash and the name itself (short names fit in the entry), so
// that a lookup in a table of 100,000 layers costs about one cache miss instead of the
// bucket, node and key of a node-based map.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KtDbSlot;

// Folded name -> the first record that has it. Keys are folded by the caller (ktdbFoldCase).
class KtDbNameIndex {
public:
    KtDbSlot* find(std::string_view folded) const;
    // Adds the name unless it is there already: the first record of a name keeps it.
    void emplace(std::string folded, KtDbSlot* slot);
    // Removes the name when it maps to this slot.
    void erase(std::string_view folded, const KtDbSlot* slot);
    void reserve(std::size_t count);
    void clear();
    std::size_t size() const { return size_; }

private:
    struct Entry {
        std::uint64_t hash = 0;
        KtDbSlot* slot = nullptr; // null: a free entry
        std::string name;
    };
    static std::uint64_t hashOf(std::string_view folded);
    long locate(std::string_view folded, std::uint64_t hash) const;
    void rehash(std::size_t capacity);
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
};
