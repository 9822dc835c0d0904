#include "DxfTagReader.h"

#include "KtDbTagList.h"
#include "KtDbTagListText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isRealText(std::string_view s) {
    s = trimmed(s);
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    const bool exponent = i < n && (s[i] == 'e' || s[i] == 'E');
    if (exponent) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    if (i != n)
        return false;
    // Only an exponent or a very long number can lie beyond a double's range; the rest
    // needs no second look.
    if (exponent || digits > 300) {
        if (s.front() == '+')
            s.remove_prefix(1);
        double v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && std::isfinite(v);
    }
    return true;
}

bool parseInt(std::string_view s, std::int64_t& v) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether an ASCII value fits its code's type; the reason when it does not.
const char* misfit(KtDbValueType type, std::string_view v) {
    std::int64_t i = 0;
    switch (type) {
    case KtDbValueType::kString:
        return nullptr;
    case KtDbValueType::kReal:
        return isRealText(v) ? nullptr : "is not a finite real number";
    case KtDbValueType::kInt16:
    case KtDbValueType::kBool:
        // Flags are sometimes written unsigned, so the 16 bits may read up to 65535.
        if (!parseInt(v, i))
            return "is not an integer";
        return i >= -32768 && i <= 65535 ? nullptr : "does not fit a 16-bit integer";
    case KtDbValueType::kInt32:
        if (!parseInt(v, i))
            return "is not an integer";
        return i >= INT32_MIN && i <= UINT32_MAX ? nullptr : "does not fit a 32-bit integer";
    case KtDbValueType::kInt64:
        return parseInt(v, i) ? nullptr : "is not a 64-bit integer";
    case KtDbValueType::kBinary:
        v = trimmed(v);
        for (char c : v)
            if (!isHex(c))
                return "is not hexadecimal data";
        return v.size() % 2 == 0 ? nullptr : "is not hexadecimal data";
    case KtDbValueType::kHandle: {
        v = trimmed(v);
        if (v.size() > 16)
            return "is not a handle";
        for (char c : v)
            if (!isHex(c))
                return "is not a handle";
        return nullptr;
    }
    }
    return nullptr;
}

template <class T> T readLE(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v; // DXF binary is little-endian, as is every host this builds for
}

} // namespace

const std::array<KtDbValueType, 1072>& ktdxfTypeTable() {
    static const std::array<KtDbValueType, 1072> table = [] {
        std::array<KtDbValueType, 1072> t{};
        for (int c = 0; c < 1072; ++c)
            t[static_cast<std::size_t>(c)] = ktdbValueTypeOf(c);
        return t;
    }();
    return table;
}

bool ktdxfIsBinary(std::string_view bytes) {
    return bytes.size() >= sizeof kKtDxfBinarySentinel &&
           std::memcmp(bytes.data(), kKtDxfBinarySentinel, sizeof kKtDxfBinarySentinel) == 0;
}

std::string ktdxfQuote(std::string_view text) {
    constexpr std::size_t kMost = 40;
    std::string q = "'";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length && static_cast<std::size_t>(i) < kMost) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Text that is valid UTF-8 shows as it is; control characters and bytes of anything
        // else (a binary file read as text) are written as \xNN, so that the message never
        // carries raw bytes to a terminal or a window.
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            q.append(text.data() + start, static_cast<std::size_t>(i - start));
            continue;
        }
        for (std::int32_t k = start; k < i; ++k) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", bytes[k]);
            q += hex;
        }
    }
    if (static_cast<std::size_t>(i) < text.size())
        q += "...";
    return q + "'";
}

KtDxfTagReader::KtDxfTagReader(std::string_view bytes) : bytes_(bytes) {
    if (ktdxfIsBinary(bytes)) {
        binary_ = true;
        pos_ = sizeof kKtDxfBinarySentinel;
        // The first group is "0 SECTION" (or a 999 comment): a one-byte code 0 is followed
        // by text, a two-byte one by a second zero byte.
        if (pos_ + 1 < bytes.size())
            shortCodes_ = static_cast<unsigned char>(bytes[pos_]) == 255 ||
                          (bytes[pos_] == 0 && bytes[pos_ + 1] != 0);
        return;
    }
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0)
        pos_ = 3;
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    crlf_ = nl && nl != bytes.data() && static_cast<const char*>(nl)[-1] == '\r';
}

std::string KtDxfTagReader::place(std::size_t where) const {
    return (binary_ ? "byte offset " : "line ") + std::to_string(where);
}

bool KtDxfTagReader::fail(std::size_t where, const std::string& reason) {
    error_ = place(where) + ": " + reason;
    pos_ = bytes_.size();
    return false;
}

namespace {

// The end of the line that starts at p: its '\n', or end. Lines of a drawing are mostly a
// few bytes long, so they are searched eight bytes at a time in place rather than by a call.
const char* lineEndFrom(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    constexpr std::uint64_t kNewlines = kOnes * '\n';
    for (int round = 0; round < 4 && end - p >= 8; ++round, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        w ^= kNewlines;
        // The lowest byte that was a '\n' sets its high bit here (bytes above it may too).
        const std::uint64_t found = (w - kOnes) & ~w & kHighs;
        if (found)
            return p + std::countr_zero(found) / 8;
    }
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return nl ? static_cast<const char*>(nl) : end;
}

// Whether v is a plain decimal number of at most maxDigits digits: [-]digits, and for a real
// [-]digits[.digits]. Such values, most of a drawing's, fit their type without a second look.
bool isPlainNumber(std::string_view v, std::size_t maxDigits, bool real) {
    std::size_t i = !v.empty() && v[0] == '-', digits = 0;
    const std::size_t n = v.size();
    while (i < n && isDigit(v[i]))
        ++i, ++digits;
    if (real && i < n && v[i] == '.')
        for (++i; i < n && isDigit(v[i]);)
            ++i, ++digits;
    return i == n && digits > 0 && digits <= maxDigits;
}

const char* quickMisfit(KtDbValueType type, std::string_view v) {
    switch (type) {
    case KtDbValueType::kReal:
        return isPlainNumber(v, 300, true) ? nullptr : misfit(type, v);
    case KtDbValueType::kInt16:
    case KtDbValueType::kBool:
        return isPlainNumber(v, 4, false) ? nullptr : misfit(type, v);
    case KtDbValueType::kInt32:
        return isPlainNumber(v, 9, false) ? nullptr : misfit(type, v);
    default:
        return misfit(type, v);
    }
}

} // namespace

bool KtDxfTagReader::nextAscii(KtDxfTag& tag) {
    const char* data = bytes_.data();
    const char* end = data + bytes_.size();
    const char* p = data + pos_;
    std::size_t codeLine = ++line_;

    // Group codes are small numbers, right-aligned with spaces; parsed by hand as the line
    // is passed over, since this runs for every group.
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    const bool negative = q < end && *q == '-';
    q += negative;
    const char* firstDigit = q;
    int code = 0;
    while (q < end && q - firstDigit < 6 && static_cast<unsigned>(*q - '0') < 10)
        code = code * 10 + (*q++ - '0');
    const bool noDigits = q == firstDigit;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    code = negative ? -code : code;
    const char* codeEnd = q;
    if (q < end && *q == '\r')
        ++q;
    const char* nl = q < end && *q == '\n' ? q : nullptr;
    if (!nl || noDigits || code < INT16_MIN || code > INT16_MAX) {
        // Not a plain code line: say what the line holds.
        const char* lineEnd = lineEndFrom(p, end);
        std::string_view codeText(p, static_cast<std::size_t>(lineEnd - p));
        if (!codeText.empty() && codeText.back() == '\r')
            codeText.remove_suffix(1);
        if (noDigits || codeEnd != codeText.data() + codeText.size() || code < INT16_MIN ||
            code > INT16_MAX)
            return fail(codeLine, "group code " + ktdxfQuote(codeText) + " is not a number");
        return fail(codeLine, "the file ends after group code " + std::to_string(code));
    }
    if (nl + 1 >= end)
        return fail(codeLine, "the file ends after group code " + std::to_string(code));

    const char* v = nl + 1;
    const char* lineEnd = lineEndFrom(v, end);
    ++line_;
    std::string_view value(v, static_cast<std::size_t>(lineEnd - v));
    if (!value.empty() && value.back() == '\r')
        value.remove_suffix(1);
    pos_ = lineEnd < end ? static_cast<std::size_t>(lineEnd + 1 - data) : bytes_.size();

    // Group 5 also names a dimension block in a dimension style, so an object's own handle
    // (5 or 105) is left to the reader of objects, which knows which one it is.
    KtDbValueType type = ktdxfTypeOf(code);
    tag.misfit = type != KtDbValueType::kString && code != 5 && code != 105
                     ? quickMisfit(type, value)
                     : nullptr;
    tag.code = code;
    tag.value = value;
    tag.where = codeLine;
    tag.start = p;
    return true;
}

bool KtDxfTagReader::nextBinary(KtDxfTag& tag) {
    const std::size_t start = pos_, size = bytes_.size();
    const char* data = bytes_.data();
    auto need = [&](std::size_t n) { return pos_ + n <= size; };
    static constexpr const char* ends = "the file ends inside a group";

    int code = 0;
    if (shortCodes_) {
        if (!need(1))
            return fail(start, ends);
        code = static_cast<unsigned char>(data[pos_++]);
        if (code == 255) {
            if (!need(2))
                return fail(start, ends);
            code = readLE<std::int16_t>(data + pos_);
            pos_ += 2;
        }
    } else {
        if (!need(2))
            return fail(start, ends);
        code = readLE<std::int16_t>(data + pos_);
        pos_ += 2;
    }

    auto number = [&](auto v) {
        char* e = std::to_chars(number_, number_ + sizeof number_, v).ptr;
        tag.value = std::string_view(number_, static_cast<std::size_t>(e - number_));
    };
    tag.misfit = nullptr;
    const KtDbValueType type = ktdxfTypeOf(code);
    switch (type) {
    case KtDbValueType::kString:
    case KtDbValueType::kHandle: {
        const void* nul = std::memchr(data + pos_, 0, size - pos_);
        if (!nul)
            return fail(start, ends);
        std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nul) - (data + pos_));
        tag.value = std::string_view(data + pos_, len);
        pos_ += len + 1;
        if (type == KtDbValueType::kHandle && code != 5 && code != 105)
            tag.misfit = misfit(type, tag.value);
        break;
    }
    case KtDbValueType::kReal: {
        if (!need(8))
            return fail(start, ends);
        double v = readLE<double>(data + pos_);
        pos_ += 8;
        // Kept as "nan" or "inf", which no typed read takes for a number.
        if (!std::isfinite(v))
            tag.misfit = "is not a finite real number";
        tag.value = std::string_view(number_,
                                     static_cast<std::size_t>(ktdbWriteReal(number_, v) - number_));
        break;
    }
    case KtDbValueType::kInt16:
        if (!need(2))
            return fail(start, ends);
        number(readLE<std::int16_t>(data + pos_));
        pos_ += 2;
        break;
    case KtDbValueType::kInt32:
        if (!need(4))
            return fail(start, ends);
        number(readLE<std::int32_t>(data + pos_));
        pos_ += 4;
        break;
    case KtDbValueType::kInt64:
        if (!need(8))
            return fail(start, ends);
        number(readLE<std::int64_t>(data + pos_));
        pos_ += 8;
        break;
    case KtDbValueType::kBool:
        if (!need(1))
            return fail(start, ends);
        number(static_cast<unsigned>(static_cast<unsigned char>(data[pos_])));
        pos_ += 1;
        break;
    case KtDbValueType::kBinary: {
        if (!need(1))
            return fail(start, ends);
        std::size_t len = static_cast<unsigned char>(data[pos_]);
        pos_ += 1;
        if (!need(len))
            return fail(start, ends);
        static const char hex[] = "0123456789ABCDEF";
        scratch_.resize(len * 2);
        for (std::size_t i = 0; i < len; ++i) {
            unsigned char b = static_cast<unsigned char>(data[pos_ + i]);
            scratch_[2 * i] = hex[b >> 4];
            scratch_[2 * i + 1] = hex[b & 15];
        }
        pos_ += len;
        tag.value = scratch_;
        break;
    }
    }
    tag.code = code;
    tag.where = start;
    tag.start = data + start;
    return true;
}
