#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kind of value that a DXF group code carries.
enum class KtDbValueType : std::uint8_t {
    kString, // text (also names and comments)
    kReal,   // double (coordinates and other reals)
    kInt16,
    kInt32,
    kInt64,
    kBool,   // 290-299: written as an integer 0 or 1 in ASCII, one byte in binary
    kBinary, // 310-319, 1004: hexadecimal text in ASCII, bytes in binary
    kHandle, // hexadecimal handle text (5, 105, 320-369, 390-399, 480-481, 1005)
};

KtDbValueType ktdbValueTypeOf(int groupCode);
// True for the group codes whose handle value points at another object (not 5 and 105).
bool ktdbIsPointerCode(int groupCode);
// True when the code is a valid DXF group code of any kind.
bool ktdbIsKnownGroupCode(int groupCode);

// One group of an object's data: the code and where its text sits in the list's buffer.
struct KtDbTag {
    std::int16_t code;
    std::uint32_t offset;
    std::uint32_t length;
};

// The ordered DXF groups of one object, kept as the text they had in the file (strings in
// UTF-8). Everything another program wrote stays here in order; typed accessors read and
// rewrite single groups. The storage is one text buffer and one array of small records, so a
// drawing of a million entities keeps close to its file size in memory.
class KtDbTagList {
public:
    KtDbTagList() = default;
    KtDbTagList(const KtDbTagList& other);
    KtDbTagList(KtDbTagList&& other) noexcept;
    KtDbTagList& operator=(const KtDbTagList& other);
    KtDbTagList& operator=(KtDbTagList&& other) noexcept;
    ~KtDbTagList();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int code(std::size_t i) const { return tags()[i].code; }
    std::string_view value(std::size_t i) const {
        const KtDbTag& t = tags()[i];
        return std::string_view(text() + t.offset, t.length);
    }

    void append(int code, std::string_view value);
    void insert(std::size_t i, int code, std::string_view value);
    void set(std::size_t i, std::string_view value);
    void setCode(std::size_t i, int code) { tags()[i].code = static_cast<std::int16_t>(code); }
    void erase(std::size_t first, std::size_t count = 1);
    void clear();
    void reserve(std::size_t tags, std::size_t bytes);
    void shrinkToFit();

    // Index of the first group with this code at or after from, or -1.
    long find(int code, std::size_t from = 0) const;
    // Like find, but stops before the extended data (the first 1001).
    long findData(int code, std::size_t from = 0) const;
    // Index of the first 1001 group, or size() when there is no extended data.
    std::size_t xdataStart() const;

    // Typed reads of one group; nullopt when the text does not parse.
    std::optional<double> real(std::size_t i) const;
    std::optional<std::int64_t> integer(std::size_t i) const;

    // Convenience for the owned data groups (before the extended data): the value of the
    // first group with this code, or the fallback.
    std::int64_t intOr(int code, std::int64_t fallback) const;
    double realOr(int code, double fallback) const;
    std::string_view stringOr(int code, std::string_view fallback) const;
    // Sets the first data group with this code, or inserts it at insertAt (clamped before the
    // extended data) when it is missing. Returns the index written.
    std::size_t setOrInsert(int code, std::string_view value, std::size_t insertAt);

    bool operator==(const KtDbTagList& other) const;
    std::size_t memoryUsed() const { return tagCap_ * sizeof(KtDbTag) + textCap_; }

    // Bytes that a copy of this list takes in memory handed to it (placeCopyOf).
    std::size_t placedBytes() const { return size_ * sizeof(KtDbTag) + textSize_; }
    // Makes this list a copy of from in memory of placedBytes() bytes (aligned for a KtDbTag)
    // that the caller provides and keeps for as long as the list lives: a drawing's bulk
    // memory. The list never frees it; a change that needs more room moves the groups to
    // memory of the list's own.
    void placeCopyOf(const KtDbTagList& from, void* memory);

private:
    // One block holds the tag records, then the text they point into.
    KtDbTag* tags() const { return reinterpret_cast<KtDbTag*>(block_); }
    char* text() const { return block_ + std::size_t(tagCap_) * sizeof(KtDbTag); }
    void regrow(std::size_t tagCapacity, std::size_t textCapacity);
    void makeRoom(std::size_t tags, std::size_t bytes);
    void freeBlock();
    void compactIfWasteful();

    char* block_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t tagCap_ = 0;
    std::uint32_t textSize_ = 0;
    std::uint32_t textCap_ = 0;
    std::uint32_t dead_ = 0; // bytes of the text no longer referenced
    bool borrowed_ = false;  // block_ is memory the list was handed and does not free
};

// Text forms of numbers as the writer and the typed accessors use them.
std::string ktdbFormatReal(double v); // shortest text that reads back to the same double
std::string ktdbFormatInt(std::int64_t v);
