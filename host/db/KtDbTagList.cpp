/*
 * Stores an object's groups as records of code, text offset and length, followed by one text area,
 * all in a single block of memory, so each value is a slice of that text. Appends grow the record
 * part and the text part separately, at least doubling whichever is short. A set with a longer
 * value appends new text and counts the old bytes as dead; compactIfWasteful repacks the text once
 * the dead bytes are many. placeCopyOf lets a list live in caller memory that it never frees, and
 * the first regrow moves it into an owned block. Lookups scan in order, and findData stops at the
 * first 1001 group so extended data is never matched. The file also maps group codes to value
 * kinds and range checks, and writes reals as the shortest decimal text that reads back to the
 * same double.
 */
#include "KtDbTagList.h"

#include "KtDbTagListText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

// The tests run in order, so earlier ones decide shared ranges. Codes in no listed range fall
// through to kString at the end: 155 passes every test and comes out as kString, while 1071 comes
// out as kInt32.
KtDbValueType ktdbValueTypeOf(int c) {
    if (c < 0)
        return KtDbValueType::kString;
    // Tested before the "<= 9" and "<= 109" ranges, which would otherwise make 5 and 105 strings.
    if (c == 5 || c == 105)
        return KtDbValueType::kHandle;
    if (c <= 9)
        return KtDbValueType::kString;
    if (c <= 59)
        return KtDbValueType::kReal;
    if (c <= 79)
        return KtDbValueType::kInt16;
    if (c <= 99)
        return KtDbValueType::kInt32;
    if (c <= 109)
        return KtDbValueType::kString; // 100 subclass, 102 control, 105 handle (above)
    if (c <= 149)
        return KtDbValueType::kReal;
    if (c >= 160 && c <= 169)
        return KtDbValueType::kInt64;
    if (c >= 170 && c <= 179)
        return KtDbValueType::kInt16;
    if (c >= 210 && c <= 239)
        return KtDbValueType::kReal;
    if (c >= 270 && c <= 289)
        return KtDbValueType::kInt16;
    if (c >= 290 && c <= 299)
        return KtDbValueType::kBool;
    if (c >= 300 && c <= 309)
        return KtDbValueType::kString;
    if (c >= 310 && c <= 319)
        return KtDbValueType::kBinary;
    if (c >= 320 && c <= 369)
        return KtDbValueType::kHandle;
    if (c >= 370 && c <= 389)
        return KtDbValueType::kInt16;
    if (c >= 390 && c <= 399)
        return KtDbValueType::kHandle;
    if (c >= 400 && c <= 409)
        return KtDbValueType::kInt16;
    if (c >= 410 && c <= 419)
        return KtDbValueType::kString;
    if (c >= 420 && c <= 429)
        return KtDbValueType::kInt32;
    if (c >= 430 && c <= 439)
        return KtDbValueType::kString;
    if (c >= 440 && c <= 459)
        return KtDbValueType::kInt32;
    if (c >= 460 && c <= 469)
        return KtDbValueType::kReal;
    if (c >= 470 && c <= 479)
        return KtDbValueType::kString;
    if (c >= 480 && c <= 481)
        return KtDbValueType::kHandle;
    if (c == 999)
        return KtDbValueType::kString;
    if (c >= 1000 && c <= 1003)
        return KtDbValueType::kString;
    if (c == 1004)
        return KtDbValueType::kBinary;
    if (c == 1005)
        return KtDbValueType::kHandle;
    if (c >= 1006 && c <= 1009)
        return KtDbValueType::kString;
    if (c >= 1010 && c <= 1059)
        return KtDbValueType::kReal;
    if (c >= 1060 && c <= 1070)
        return KtDbValueType::kInt16;
    if (c == 1071)
        return KtDbValueType::kInt32;
    return KtDbValueType::kString;
}

// A subset of the codes that ktdbValueTypeOf calls kHandle: 5 and 105 are handles but not pointers
// here.
bool ktdbIsPointerCode(int c) {
    return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005;
}

// Three gaps are excluded from -5..369: 150-159, 180-209 and 240-269. So 155 is unknown while 160
// is known, and 482 through 998 are all unknown.
bool ktdbIsKnownGroupCode(int c) {
    if (c >= -5 && c <= 369)
        return !(c >= 150 && c <= 159) && !(c >= 180 && c <= 209) && !(c >= 240 && c <= 269);
    if (c >= 370 && c <= 481)
        return true;
    return c == 999 || (c >= 1000 && c <= 1071);
}

namespace {
// Caps every byte count and the record area at what a 32-bit offset or capacity field can hold.
constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();
} // namespace

// An empty source leaves this list with no block. Otherwise the copy gets an owned block of
// exactly the source's sizes, even when the source lives in borrowed memory.
KtDbTagList::KtDbTagList(const KtDbTagList& other) {
    if (other.size_ == 0 && other.textSize_ == 0)
        return;
    regrow(other.size_, other.textSize_);
    std::memcpy(block_, other.block_, other.size_ * sizeof(KtDbTag));
    std::memcpy(text(), other.text(), other.textSize_);
    size_ = other.size_;
    textSize_ = other.textSize_;
    dead_ = other.dead_;
}

// Takes the block together with its borrowed flag. The source is left empty with a null block, so
// its destructor frees nothing.
KtDbTagList::KtDbTagList(KtDbTagList&& other) noexcept
    : block_(other.block_), size_(other.size_), tagCap_(other.tagCap_), textSize_(other.textSize_),
      textCap_(other.textCap_), dead_(other.dead_), borrowed_(other.borrowed_) {
    other.block_ = nullptr;
    other.size_ = other.tagCap_ = other.textSize_ = other.textCap_ = other.dead_ = 0;
    other.borrowed_ = false;
}

// Copies into a temporary and then move-assigns it, so a throwing allocation leaves this list
// unchanged.
KtDbTagList& KtDbTagList::operator=(const KtDbTagList& other) {
    if (this != &other)
        *this = KtDbTagList(other);
    return *this;
}

// The current block is released first; borrowed memory is only dropped, not deleted.
KtDbTagList& KtDbTagList::operator=(KtDbTagList&& other) noexcept {
    if (this != &other) {
        freeBlock();
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
        tagCap_ = std::exchange(other.tagCap_, 0);
        textSize_ = std::exchange(other.textSize_, 0);
        textCap_ = std::exchange(other.textCap_, 0);
        dead_ = std::exchange(other.dead_, 0);
        borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
}

KtDbTagList::~KtDbTagList() {
    freeBlock();
}

// Memory placed by placeCopyOf belongs to the caller and is only forgotten here. Sizes and
// capacities are left for the caller to reset.
void KtDbTagList::freeBlock() {
    if (!borrowed_)
        ::operator delete(block_);
    block_ = nullptr;
    borrowed_ = false;
}

// Makes one allocation holding tagCapacity records followed by textCapacity bytes. The live
// records and text are copied into it before the old block is released, so size_ and textSize_
// stay valid, and a borrowed block becomes owned.
void KtDbTagList::regrow(std::size_t tagCapacity, std::size_t textCapacity) {
    // Both limits are checked before the multiplication, so neither the record area nor the text
    // capacity can pass what 32-bit capacity fields hold.
    if (tagCapacity > kMaxText / sizeof(KtDbTag) || textCapacity > kMaxText)
        throw std::length_error("object data too large");
    char* b = static_cast<char*>(::operator new(tagCapacity * sizeof(KtDbTag) + textCapacity));
    if (size_)
        std::memcpy(b, block_, size_ * sizeof(KtDbTag));
    if (textSize_)
        std::memcpy(b + tagCapacity * sizeof(KtDbTag), text(), textSize_);
    freeBlock();
    block_ = b;
    tagCap_ = static_cast<std::uint32_t>(tagCapacity);
    textCap_ = static_cast<std::uint32_t>(textCapacity);
}

// Only the part that is short grows, to the largest of the request, a floor (8 records or 64
// bytes) and twice the current capacity. For example, 8 records needing a 9th become 16; an empty
// text area needing 5 bytes gets 64.
void KtDbTagList::makeRoom(std::size_t tags, std::size_t bytes) {
    if (tags <= tagCap_ && bytes <= textCap_)
        return;
    const std::size_t t =
        tags <= tagCap_ ? tagCap_ : std::max<std::size_t>({tags, 8, std::size_t(tagCap_) * 2});
    const std::size_t b = bytes <= textCap_
                              ? textCap_
                              : std::max<std::size_t>({bytes, 64, std::size_t(textCap_) * 2});
    regrow(t, std::min(b, kMaxText));
}

// The memory must hold from.size_ records plus from.textSize_ bytes and must outlive the list.
// Capacities equal the sizes, so the next growing append moves the list into an owned block.
void KtDbTagList::placeCopyOf(const KtDbTagList& from, void* memory) {
    freeBlock();
    block_ = static_cast<char*>(memory);
    borrowed_ = true;
    size_ = tagCap_ = from.size_;
    textSize_ = textCap_ = from.textSize_;
    dead_ = from.dead_;
    if (size_)
        std::memcpy(block_, from.block_, size_ * sizeof(KtDbTag));
    if (textSize_)
        std::memcpy(text(), from.text(), textSize_);
}

// Checks the byte limit first, then grows only when records or text are full. The new record
// points at the current end of the text.
void KtDbTagList::append(int code, std::string_view value) {
    if (textSize_ + value.size() > kMaxText)
        throw std::length_error("object data too large");
    if (size_ == tagCap_ || textSize_ + value.size() > textCap_) {
        // value may point into our own text, which moves when the block grows
        if (!value.empty() && value.data() >= block_ && value.data() < text() + textCap_) {
            const std::string copy(value);
            append(code, copy);
            return;
        }
        makeRoom(std::size_t(size_) + 1, textSize_ + value.size());
    }
    tags()[size_++] = {static_cast<std::int16_t>(code), textSize_,
                       static_cast<std::uint32_t>(value.size())};
    if (!value.empty())
        std::memcpy(text() + textSize_, value.data(), value.size());
    textSize_ += static_cast<std::uint32_t>(value.size());
}

// The text is still appended at the end; only the new record moves. After the append, size_ 3 with
// i = 1 rotates records 1..2, so the new record at 2 moves to 1 and the old record 1 moves to 2.
// When i is at or past the last index, nothing moves.
void KtDbTagList::insert(std::size_t i, int code, std::string_view value) {
    append(code, value);
    if (i < size_ - 1)
        std::rotate(tags() + i, tags() + size_ - 1, tags() + size_);
}

// A value no longer than the old one is written over it in place, and the unused tail becomes
// dead: length 5 replaced by 3 adds 2 dead bytes. A longer value is appended at the end of the
// text, and all of the old text counts as dead.
void KtDbTagList::set(std::size_t i, std::string_view value) {
    KtDbTag* t = &tags()[i];
    if (value.size() <= t->length) {
        // value may alias our own buffer; memmove copes with that.
        if (!value.empty())
            std::memmove(text() + t->offset, value.data(), value.size());
        dead_ += t->length - static_cast<std::uint32_t>(value.size());
        t->length = static_cast<std::uint32_t>(value.size());
        return;
    }
    if (textSize_ + value.size() > kMaxText)
        throw std::length_error("object data too large");
    // The value is copied before makeRoom, because a slice of our own text would move with the
    // block.
    const std::string copy(value); // value may point into our text, which growing moves
    makeRoom(size_, textSize_ + copy.size());
    // Taken again because makeRoom may have moved the block.
    t = &tags()[i];
    dead_ += t->length;
    t->offset = textSize_;
    t->length = static_cast<std::uint32_t>(copy.size());
    std::memcpy(text() + textSize_, copy.data(), copy.size());
    textSize_ += static_cast<std::uint32_t>(copy.size());
    compactIfWasteful();
}

// Requires first + count <= size. The erased records' text only becomes dead bytes; the records
// after them shift down, and the text is repacked only if compactIfWasteful decides to.
void KtDbTagList::erase(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i)
        dead_ += tags()[i].length;
    std::memmove(tags() + first, tags() + first + count, (size_ - first - count) * sizeof(KtDbTag));
    size_ -= static_cast<std::uint32_t>(count);
    compactIfWasteful();
}

// Keeps the block and its capacities for reuse.
void KtDbTagList::clear() {
    size_ = 0;
    textSize_ = 0;
    dead_ = 0;
}

// Grows to exactly the requested sizes, without the doubling that makeRoom applies; it never
// shrinks.
void KtDbTagList::reserve(std::size_t tags, std::size_t bytes) {
    if (tags > tagCap_ || bytes > textCap_)
        regrow(std::max<std::size_t>(tags, tagCap_), std::max<std::size_t>(bytes, textCap_));
}

// Borrowed memory is left as it is. An empty list releases its block, and any other list is moved
// into a block of exactly its sizes.
void KtDbTagList::shrinkToFit() {
    if (borrowed_ || (tagCap_ == size_ && textCap_ == textSize_))
        return;
    if (size_ == 0 && textSize_ == 0) {
        freeBlock();
        tagCap_ = textCap_ = 0;
        return;
    }
    regrow(size_, textSize_);
}

// Repacks only when at least 256 bytes are dead and they make up at least half the text. With 600
// text bytes, 300 dead triggers a repack, but 200 does not because it is under 256. Live text is
// gathered in record order into a temporary, then copied back to the start of the same text area,
// so capacity is unchanged and only the offsets change.
void KtDbTagList::compactIfWasteful() {
    if (dead_ < 256 || dead_ * 2 < textSize_)
        return;
    std::string packed;
    packed.reserve(textSize_ - dead_);
    for (KtDbTag* t = tags(); t != tags() + size_; ++t) {
        const auto off = static_cast<std::uint32_t>(packed.size());
        packed.append(text() + t->offset, t->length);
        t->offset = off;
    }
    std::memcpy(text(), packed.data(), packed.size());
    textSize_ = static_cast<std::uint32_t>(packed.size());
    dead_ = 0;
}

// Returns -1 when no record at or after from has the code, including when from is past the end.
long KtDbTagList::find(int code, std::size_t from) const {
    for (std::size_t i = from; i < size_; ++i)
        if (tags()[i].code == code)
            return static_cast<long>(i);
    return -1;
}

// Looks only at main data: the first 1001 group met ends the search, even if the code appears
// after it.
long KtDbTagList::findData(int code, std::size_t from) const {
    for (std::size_t i = from; i < size_; ++i) {
        if (tags()[i].code == 1001)
            return -1;
        if (tags()[i].code == code)
            return static_cast<long>(i);
    }
    return -1;
}

// Index of the first 1001 group, or size() when the object has no extended data.
std::size_t KtDbTagList::xdataStart() const {
    long i = find(1001);
    return i < 0 ? size_ : static_cast<std::size_t>(i);
}

// Leading spaces and tabs, and trailing spaces, tabs and CR, are dropped.
static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A leading '+' is skipped by hand, since from_chars does not take one. The whole trimmed text
// must be read, so " +1.5\r" gives 1.5, while "" or "1.5x" give nothing.
std::optional<double> KtDbTagList::real(std::size_t i) const {
    std::string_view s = trimmed(value(i));
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "nan" and "inf" kept from a file are no numbers to the drawing.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

// Whether a number read from a group fits the group code's width. Writers put flags in
// unsigned form, so 16 and 32 bits reach up to their unsigned largest value; a value beyond
// that (a count of 100002 in a 16-bit group) is no value of the group.
bool fitsWidth(int code, std::int64_t v) {
    // Built once, from ktdbValueTypeOf, for codes 0..1071. Bool codes are checked as 16 bits;
    // codes outside that range and other kinds are never range-checked. For code 70 (kInt16),
    // 65535 passes while 65536 and -32769 fail.
    static const std::array<std::uint8_t, 1072> width = [] {
        std::array<std::uint8_t, 1072> w{};
        for (int c = 0; c < 1072; ++c) {
            KtDbValueType t = ktdbValueTypeOf(c);
            w[static_cast<std::size_t>(c)] = t == KtDbValueType::kInt16 || t == KtDbValueType::kBool
                                                 ? 16
                                             : t == KtDbValueType::kInt32 ? 32
                                                                          : 0;
        }
        return w;
    }();
    const int bits = code >= 0 && code < 1072 ? width[static_cast<std::size_t>(code)] : 0;
    if (bits == 16)
        return v >= INT16_MIN && v <= UINT16_MAX;
    if (bits == 32)
        return v >= INT32_MIN && v <= UINT32_MAX;
    return true;
}

} // namespace

// Up to 18 characters cannot overflow int64 on the fast path. That path takes only an optional '-'
// followed by ASCII digits. Anything else, such as "  42" or "+7", goes through trimming and
// from_chars. Text like "1.0" fails both paths.
std::optional<std::int64_t> KtDbTagList::integer(std::size_t i) const {
    // Flags, colours and weights are read for every object a list shows: short runs of
    // digits take the quick way, anything else (spaces, a plus sign, overflow) the full one.
    std::string_view s = value(i);
    if (!s.empty() && s.size() <= 18) {
        const bool negative = s.front() == '-';
        std::size_t k = negative;
        std::int64_t v = 0;
        // The unsigned cast turns characters below '0' into large values, so one comparison tests
        // for a digit.
        while (k < s.size() && static_cast<unsigned>(s[k] - '0') < 10)
            v = v * 10 + (s[k++] - '0');
        // Accepted only when every character was read and at least one digit followed the sign; a
        // lone "-" falls through to the full parse, which also rejects it.
        if (k == s.size() && k > static_cast<std::size_t>(negative)) {
            v = negative ? -v : v;
            return fitsWidth(tags()[i].code, v) ? std::optional<std::int64_t>(v) : std::nullopt;
        }
    }
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !fitsWidth(tags()[i].code, v))
        return std::nullopt;
    return v;
}

// Reads main data only. A missing group and an unparsable or out-of-range value both give
// fallback.
std::int64_t KtDbTagList::intOr(int code, std::int64_t fallback) const {
    long i = findData(code);
    if (i < 0)
        return fallback;
    return integer(static_cast<std::size_t>(i)).value_or(fallback);
}

double KtDbTagList::realOr(int code, double fallback) const {
    long i = findData(code);
    if (i < 0)
        return fallback;
    return real(static_cast<std::size_t>(i)).value_or(fallback);
}

std::string_view KtDbTagList::stringOr(int code, std::string_view fallback) const {
    long i = findData(code);
    return i < 0 ? fallback : value(static_cast<std::size_t>(i));
}

// Replaces the first main-data group with this code. Otherwise it inserts a new group at insertAt,
// but never past the start of extended data, and returns the index used.
std::size_t KtDbTagList::setOrInsert(int code, std::string_view value, std::size_t insertAt) {
    long i = findData(code);
    if (i >= 0) {
        set(static_cast<std::size_t>(i), value);
        return static_cast<std::size_t>(i);
    }
    std::size_t at = std::min(insertAt, xdataStart());
    insert(at, code, value);
    return at;
}

// Compares only codes and value texts, in order. Offsets, dead bytes and capacities are ignored,
// so a compacted list equals its uncompacted copy.
bool KtDbTagList::operator==(const KtDbTagList& other) const {
    if (size_ != other.size_)
        return false;
    for (std::size_t i = 0; i < size_; ++i)
        if (code(i) != other.code(i) || value(i) != other.value(i))
            return false;
    return true;
}

namespace {

// Most reals of a drawing have a few decimals (1539.75, -0.125). For those the shortest
// text is found with integer arithmetic: the fewest decimals k for which n / 10^k reads back
// as v. A decimal text is read as the nearest double to its value, and n / 10^k, with n and
// 10^k exact doubles, is rounded to the nearest double by the division itself, so the test
// is exact. Below 10^15 the candidates of one k lie more than 4 units of the last place
// apart, so at most one of them reads back and it is the nearest, as the general method
// would pick. Returns null where that method is needed (other ranges, or where the
// exponent form is shorter, which the general method would choose).
char* writeShortDecimal(char* out, double v) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr double kLimit = 1e15;
    const double a = std::fabs(v);
    // Written as a negated test, so NaN, zero, tiny values and values of 1e15 or more all go to
    // the general method.
    if (!(a >= 1e-5 && a < kLimit))
        return nullptr;
    std::uint64_t n = 0;
    int k = 0;
    // Tries k = 0, 1, 2, ... decimals. For 1539.75: k=0 gives n=1540, which reads back wrong; k=1
    // gives 15398, giving 1539.8, also wrong; k=2 gives 153975, giving 1539.75, which matches.
    for (;; ++k) {
        if (k > 15)
            return nullptr;
        const double scaled = a * kPow10[k];
        if (scaled >= kLimit)
            return nullptr;
        n = static_cast<std::uint64_t>(scaled + 0.5);
        if (static_cast<double>(n) / kPow10[k] == a)
            break;
    }
    char digits[20];
    // n is below about 1e15, so at most 16 digits fit in the 20-byte buffer.
    char* d = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const int count = static_cast<int>(d - digits);
    int significant = count;
    while (significant > 1 && digits[significant - 1] == '0')
        --significant;
    const int exponent = count - 1 - k; // of the first digit; |exponent| < 100 here
    // Length in exponent form: the significant digits, a point if there is more than one, plus
    // four characters for 'e', the sign and two exponent digits.
    const int scientific = significant + (significant > 1) + 4;
    // Length in plain form. For 1539.75 (count 6, k 2) plain is 7 against 11 in exponent form. For
    // 1e-5 (n 1, k 5) plain is 7 against 5, so the general method takes over.
    const int fixed = exponent >= 0 ? count + (k > 0 ? 1 : 0) : 2 + k;
    if (fixed > scientific)
        return nullptr;
    if (v < 0)
        *out++ = '-';
    // A whole number gets ".0" added, so every real carries a decimal point.
    if (k == 0) {
        std::memcpy(out, digits, static_cast<std::size_t>(count));
        out += count;
        std::memcpy(out, ".0", 2);
        return out + 2;
    }
    if (count > k) {
        std::memcpy(out, digits, static_cast<std::size_t>(count - k));
        out += count - k;
        *out++ = '.';
        std::memcpy(out, digits + count - k, static_cast<std::size_t>(k));
        return out + k;
    }
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<std::size_t>(k - count));
    out += k - count;
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
}

} // namespace

// The general path holds back two bytes of the buffer for the ".0" that may be added. The check
// treats an 'n' as already non-plain, so "nan" and "inf" are left without ".0".
char* ktdbWriteReal(char* out, double v) {
    if (char* end = writeShortDecimal(out, v))
        return end;
    char* end = std::to_chars(out, out + kKtDbRealTextMost - 2, v).ptr;
    // DXF readers expect a decimal point in a real; "1" becomes "1.0".
    if (std::find_if(out, end,
                     [](char c) { return c == '.' || c == 'e' || c == 'E' || c == 'n'; }) == end) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    return end;
}

std::string ktdbFormatReal(double v) {
    char buf[kKtDbRealTextMost];
    return std::string(buf, ktdbWriteReal(buf, v));
}

std::string ktdbFormatInt(std::int64_t v) {
    return std::to_string(v);
}
