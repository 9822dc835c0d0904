#include "DxfCodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

namespace {

struct CodePageName {
    const char* dxf;
    const char* icu;
};

// $DWGCODEPAGE names and the ICU converters that read them.
constexpr CodePageName kCodePages[] = {
    {"ANSI_874", "windows-874"},
    {"ANSI_932", "cp932"},
    {"ANSI_936", "windows-936-2000"},
    {"ANSI_949", "windows-949-2000"},
    {"ANSI_950", "windows-950-2000"},
    {"ANSI_1250", "windows-1250"},
    {"ANSI_1251", "windows-1251"},
    {"ANSI_1252", "windows-1252"},
    {"ANSI_1253", "windows-1253"},
    {"ANSI_1254", "windows-1254"},
    {"ANSI_1255", "windows-1255"},
    {"ANSI_1256", "windows-1256"},
    {"ANSI_1257", "windows-1257"},
    {"ANSI_1258", "windows-1258"},
    {"ANSI_1361", "ibm-1361"},
    {"DOS437", "ibm-437"},
    {"DOS850", "ibm-850"},
    {"DOS852", "ibm-852"},
    {"DOS855", "ibm-855"},
    {"DOS857", "ibm-857"},
    {"DOS860", "ibm-860"},
    {"DOS861", "ibm-861"},
    {"DOS863", "ibm-863"},
    {"DOS864", "ibm-864"},
    {"DOS865", "ibm-865"},
    {"DOS869", "ibm-869"},
    {"DOS932", "cp932"},
    {"DOS936", "windows-936-2000"},
    {"DOS949", "windows-949-2000"},
    {"DOS950", "windows-950-2000"},
    {"MACINTOSH", "macintosh"},
    {"ISO8859-1", "ISO-8859-1"},
    {"ISO8859-2", "ISO-8859-2"},
    {"ISO8859-3", "ISO-8859-3"},
    {"ISO8859-4", "ISO-8859-4"},
    {"ISO8859-5", "ISO-8859-5"},
    {"ISO8859-6", "ISO-8859-6"},
    {"ISO8859-7", "ISO-8859-7"},
    {"ISO8859-8", "ISO-8859-8"},
    {"ISO8859-9", "ISO-8859-9"},
    {"UTF8", "UTF-8"},
    {"UTF-8", "UTF-8"},
};

// The code pages of the \M+N escape, by N.
constexpr const char* kEastAsian[6] = {
    nullptr, "cp932", "windows-950-2000", "windows-949-2000", "ibm-1361", "windows-936-2000"};

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of four hex digits at s[i], or -1.
int hex4(std::u16string_view s, std::size_t i) {
    if (i + 4 > s.size())
        return -1;
    int v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        int d = hexDigit(s[k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

void appendUnitEscape(std::string& out, unsigned unit) {
    static const char digits[] = "0123456789ABCDEF";
    char buf[7] = {'\\',
                   'U',
                   '+',
                   digits[(unit >> 12) & 15],
                   digits[(unit >> 8) & 15],
                   digits[(unit >> 4) & 15],
                   digits[unit & 15]};
    out.append(buf, sizeof buf);
}

} // namespace

const char* ktdxfConverterName(std::string_view dwgCodePage) {
    for (const CodePageName& cp : kCodePages)
        if (ktdxfEqualNoCaseAscii(dwgCodePage, cp.dxf))
            return cp.icu;
    return nullptr;
}

KtDxfCodePage::KtDxfCodePage() = default;

KtDxfCodePage::~KtDxfCodePage() {
    if (conv_)
        ucnv_close(conv_);
    for (UConverter* c : eastAsian_)
        if (c)
            ucnv_close(c);
}

UConverter* KtDxfCodePage::open(const char* icuName) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(icuName, &err);
    if (U_FAILURE(err))
        return nullptr;
    // Characters the code page lacks must be found, so that they can be escaped; bytes that
    // are no character of the page too, so that their value is kept as it was read.
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return c;
}

void KtDxfCodePage::selectUtf8() {
    utf8_ = true;
    if (conv_)
        ucnv_close(conv_);
    conv_ = nullptr;
}

bool KtDxfCodePage::select(std::string_view name) {
    selectUtf8();
    utf8_ = false;
    if (const char* icu = ktdxfConverterName(name)) {
        conv_ = open(icu);
        if (conv_)
            return true;
    }
    conv_ = open("windows-1252");
    return false;
}

UConverter* KtDxfCodePage::eastAsian(int n) {
    if (n < 1 || n > 5)
        return nullptr;
    if (!eastAsian_[n])
        eastAsian_[n] = open(kEastAsian[n]);
    return eastAsian_[n];
}

void KtDxfCodePage::appendUtf8(std::u16string_view units, std::string& out) {
    std::size_t at = out.size();
    out.resize(at + units.size() * 3 + 1);
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t n = 0;
    u_strToUTF8WithSub(out.data() + at, static_cast<std::int32_t>(out.size() - at), &n,
                       units.data(), static_cast<std::int32_t>(units.size()), 0xFFFD, nullptr,
                       &err);
    out.resize(U_SUCCESS(err) ? at + static_cast<std::size_t>(n) : at);
}

bool KtDxfCodePage::decode(std::string_view in, std::string& out) {
    if (utf8_)
        return false;
    bool high = false, backslash = false;
    for (char c : in) {
        high |= (static_cast<unsigned char>(c) & 0x80) != 0;
        backslash |= c == '\\';
    }
    if (!high && !backslash)
        return false;

    units_.clear();
    if (high) {
        // A byte gives at most one unit in the code pages of drawings; twice that leaves room
        // for any page that gives more (a value that still does not fit is kept as read).
        units_.resize(in.size() * 2 + 1);
        offsets_.resize(units_.size());
        char16_t* target = units_.data();
        const char* source = in.data();
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(conv_);
        ucnv_toUnicode(conv_, &target, units_.data() + units_.size(), &source,
                       in.data() + in.size(), offsets_.data(), true, &err);
        if (U_FAILURE(err))
            return false; // kept as it was read rather than lost
        units_.resize(static_cast<std::size_t>(target - units_.data()));
        // Some pages give other control characters for a few single bytes below 0x80 (0x1A,
        // 0x1C and 0x7F trade places in one Japanese page); the save writes such characters
        // as the bytes they are, so they are read as those bytes too, or every save would
        // move them on.
        for (std::size_t k = 0; k < units_.size(); ++k) {
            if (units_[k] >= 0x80 || offsets_[k] < 0)
                continue;
            unsigned char byte =
                static_cast<unsigned char>(in[static_cast<std::size_t>(offsets_[k])]);
            if (byte < 0x80)
                units_[k] = byte;
        }
    } else {
        units_.assign(in.begin(), in.end());
    }

    std::u16string_view s = units_;
    if (backslash) {
        expanded_.clear();
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 2 < s.size() && s[i + 2] == '+') {
                if (s[i + 1] == 'U') {
                    int v = hex4(s, i + 3);
                    if (v >= 0) {
                        expanded_.push_back(static_cast<char16_t>(v));
                        i += 6;
                        continue;
                    }
                } else if (s[i + 1] == 'M' && i + 3 < s.size()) {
                    UConverter* c = eastAsian(s[i + 3] - '0');
                    int v = hex4(s, i + 4);
                    if (c && v >= 0) {
                        char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
                        char16_t buf[4];
                        UErrorCode err = U_ZERO_ERROR;
                        std::int32_t n = ucnv_toUChars(c, buf, 4, bytes, 2, &err);
                        if (U_SUCCESS(err) && n > 0) {
                            expanded_.append(buf, static_cast<std::size_t>(n));
                            i += 7;
                            continue;
                        }
                    }
                }
            }
            expanded_.push_back(s[i]);
        }
        s = expanded_;
    }
    out.clear();
    appendUtf8(s, out);
    return true;
}

bool KtDxfCodePage::encode(std::string_view in, std::string& out, bool binary) {
    bool need = !in.empty() && in.back() == '\r';
    if (utf8_) {
        // Every value of a UTF-8 file passes here on save: memchr finds the rare line break
        // much faster than a loop testing each byte for three things.
        need = need || std::memchr(in.data(), '\n', in.size()) ||
               (binary && std::memchr(in.data(), '\0', in.size()));
    } else {
        for (char c : in) {
            if (c == '\n' || (c == '\0' && binary) || (static_cast<unsigned char>(c) & 0x80) != 0) {
                need = true;
                break;
            }
        }
    }
    if (!need)
        return false;

    out.clear();
    auto plain = [&](char16_t unit, bool last) {
        if (unit == '\n' || (unit == '\0' && binary) || (unit == '\r' && last))
            appendUnitEscape(out, unit);
        else
            out.push_back(static_cast<char>(unit));
    };
    if (utf8_) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(in[i]);
            if (c & 0x80)
                out.push_back(static_cast<char>(c));
            else
                plain(c, i + 1 == in.size());
        }
        return true;
    }

    units_.resize(in.size() + 1);
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t n = 0;
    // A value that is not UTF-8 is one the read kept as the file had it (its bytes were no
    // text of the code page): it goes back as it is.
    u_strFromUTF8WithSub(units_.data(), static_cast<std::int32_t>(units_.size()), &n, in.data(),
                         static_cast<std::int32_t>(in.size()), U_SENTINEL, nullptr, &err);
    if (U_FAILURE(err))
        return false;
    units_.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < units_.size(); ++i) {
        char16_t u = units_[i];
        if (u < 0x80) {
            plain(u, i + 1 == units_.size());
            continue;
        }
        std::size_t len = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units_.size() && units_[i + 1] >= 0xDC00 &&
            units_[i + 1] <= 0xDFFF)
            len = 2;
        char bytes[8];
        err = U_ZERO_ERROR;
        std::int32_t got = ucnv_fromUChars(conv_, bytes, sizeof bytes, units_.data() + i,
                                           static_cast<std::int32_t>(len), &err);
        // The converter skips characters that do not show (a byte-order mark, a zero-width
        // space) when its page lacks them, and some pages give bytes for a character that
        // read back as another; such characters are escaped instead, so that "A\uFEFFB"
        // stays apart from "AB" and nothing changes from one save to the next.
        if (U_SUCCESS(err) && got > 0 &&
            readsBackAs(bytes, static_cast<std::size_t>(got), units_.data() + i, len)) {
            out.append(bytes, static_cast<std::size_t>(got));
        } else {
            for (std::size_t k = 0; k < len; ++k)
                appendUnitEscape(out, units_[i + k]);
        }
        i += len - 1;
    }
    return true;
}

bool KtDxfCodePage::readsBackAs(const char* bytes, std::size_t n, const char16_t* units,
                                std::size_t len) {
    char16_t back[8];
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t got =
        ucnv_toUChars(conv_, back, 8, bytes, static_cast<std::int32_t>(n), &err);
    return U_SUCCESS(err) && static_cast<std::size_t>(got) == len &&
           std::equal(units, units + len, back);
}

bool ktdxfEqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}
