#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class KtDbDatabase;
class KtDbObject;
struct KtDbSlot;

// A 64-bit object handle, written in DXF as upper-case hexadecimal without leading zeros.
class KtDbHandle {
public:
    KtDbHandle() = default;
    KtDbHandle(std::uint64_t value) : value_(value) {}
    // Parses hexadecimal text; an empty or malformed text gives the null handle.
    explicit KtDbHandle(std::string_view hex);

    bool isNull() const { return value_ == 0; }
    std::uint64_t value() const { return value_; }
    operator std::uint64_t() const { return value_; }

    // Writes the handle as hexadecimal text into buf (at most n bytes with the terminator).
    // Returns false when the buffer is too small.
    bool getIntoAsciiBuffer(char* buf, std::size_t n) const;
    std::string ascii() const;

    // Parses hexadecimal text strictly; false when text is empty, too long or not hex.
    static bool parse(std::string_view hex, std::uint64_t& out);

private:
    std::uint64_t value_ = 0;
};

// Identifies an object for the life of its database. Ids are cheap to copy and compare;
// a null id names no object.
class KtDbObjectId {
public:
    KtDbObjectId() = default;
    explicit KtDbObjectId(KtDbSlot* slot) : slot_(slot) {}

    static const KtDbObjectId kNull;

    bool isNull() const { return slot_ == nullptr; }
    // Non-null and backed by an object (not only a reserved handle).
    bool isValid() const;
    bool isErased() const;
    KtDbHandle handle() const;
    KtDbDatabase* database() const;

    KtDbSlot* slot() const { return slot_; }
    bool operator==(const KtDbObjectId& o) const { return slot_ == o.slot_; }
    bool operator!=(const KtDbObjectId& o) const { return slot_ != o.slot_; }
    bool operator<(const KtDbObjectId& o) const;

private:
    KtDbSlot* slot_ = nullptr;
};

template <> struct std::hash<KtDbObjectId> {
    std::size_t operator()(const KtDbObjectId& id) const noexcept {
        return std::hash<const void*>()(id.slot());
    }
};
