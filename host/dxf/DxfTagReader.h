#pragma once

#include "KtDbTagList.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The fixed start of a binary DXF file.
inline constexpr unsigned char kKtDxfBinarySentinel[22] = {
    0x41, 0x75, 0x74, 0x6F, 0x43, 0x41, 0x44, 0x20, 0x42, 0x69, 0x6E,
    0x61, 0x72, 0x79, 0x20, 0x44, 0x58, 0x46, 0x0D, 0x0A, 0x1A, 0x00};

bool ktdxfIsBinary(std::string_view bytes);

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
};

// Splits a DXF file image into groups and checks that each value fits its group code's
// type. It knows nothing of sections or objects.
class KtDxfTagReader {
public:
    explicit KtDxfTagReader(std::string_view bytes);

    bool isBinary() const { return binary_; }
    // ASCII lines end in CR LF (as the first line does).
    bool crlf() const { return crlf_; }

    // Reads the next group. Returns false at the end of the input (error() is empty) or on
    // a fault (error() says where and why).
    bool next(KtDxfTag& tag);
    const std::string& error() const { return error_; }
    // "line N" or "byte offset N".
    std::string place(std::size_t where) const;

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
    std::string scratch_;
};

// Quotes a piece of file text for a message: short, valid UTF-8 as it is, and control
// characters and bytes that are not UTF-8 text escaped as \xNN.
std::string ktdxfQuote(std::string_view text);
