#pragma once

#include "KtDbTagList.h"
#include "KtDbTagListText.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The fixed start of a binary DXF file.
inline constexpr unsigned char kKtDxfBinarySentinel[22] = {
    0x41, 0x75, 0x74, 0x6F, 0x43, 0x41, 0x44, 0x20, 0x42, 0x69, 0x6E,
    0x61, 0x72, 0x79, 0x20, 0x44, 0x58, 0x46, 0x0D, 0x0A, 0x1A, 0x00};

bool ktdxfIsBinary(std::string_view bytes);

// The largest record count a table's 16-bit group 70 states; a table with more records
// than that states this.
inline constexpr std::size_t kKtDxfMostTableCount = 32767;

// ktdbValueTypeOf through a table, for the once-per-group lookups of reading and writing.
const std::array<KtDbValueType, 1072>& ktdxfTypeTable();
inline KtDbValueType ktdxfTypeOf(int code) {
    static const std::array<KtDbValueType, 1072>& table = ktdxfTypeTable();
    return code >= 0 && code < 1072 ? table[static_cast<std::size_t>(code)] : ktdbValueTypeOf(code);
}

// One group as the file holds it. Numbers of a binary file are given as text (reals in
// the shortest form that reads back exactly), so that both forms look the same above here.
struct KtDxfTag {
    int code = 0;
    std::string_view value;      // valid until the next read
    std::size_t where = 0;       // line of the group code (ASCII) or byte offset of the group
    const char* start = nullptr; // the group's first byte in the file image
    // Why the value does not fit its group code's type ("is not a handle", ...), or null.
    // Such a group is still read: the value stays as the file has it.
    const char* misfit = nullptr;
};

// Splits a DXF file image into groups and tells of each value that does not fit its group
// code's type. Only a broken structure stops it: a group code that is not a number, a file
// cut short. It knows nothing of sections or objects.
class KtDxfTagReader {
public:
    explicit KtDxfTagReader(std::string_view bytes);

    bool isBinary() const { return binary_; }
    // ASCII lines end in CR LF (as the first line does).
    bool crlf() const { return crlf_; }

    // Reads the next group. Returns false at the end of the input (error() is empty) or on
    // a fault (error() says where and why).
    bool next(KtDxfTag& tag) {
        if (pos_ >= bytes_.size())
            return false;
        return binary_ ? nextBinary(tag) : nextAscii(tag);
    }
    const std::string& error() const { return error_; }
    // "line N" or "byte offset N".
    std::string place(std::size_t where) const;
    // The same for the value of a group (the line after its code in an ASCII file).
    std::string valuePlace(const KtDxfTag& tag) const {
        return place(binary_ ? tag.where : tag.where + 1);
    }

private:
    bool nextAscii(KtDxfTag& tag);
    bool nextBinary(KtDxfTag& tag);
    bool fail(std::size_t where, const std::string& reason);

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    bool binary_ = false;
    bool shortCodes_ = false;
    bool crlf_ = false;
    std::string error_;
    std::string scratch_;              // a binary group's bytes as hexadecimal text
    char number_[kKtDbRealTextMost]{}; // a binary group's number as text
};

// Quotes a piece of file text for a message: short, valid UTF-8 as it is, and control
// characters and bytes that are not UTF-8 text escaped as \xNN.
std::string ktdxfQuote(std::string_view text);
