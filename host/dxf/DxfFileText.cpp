// The host's text file calls (KtDbFileText.h) over the converters of drawing code pages
// and the safe write of drawings.

#include "KtDbFileText.h"

#include "DxfCodePage.h"
#include "DxfFileIo.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cstring>

namespace {

struct UnicodeForm {
    const char* name;
    const char* icu;
};

// The Unicode forms by their names; the explicit byte orders write no byte-order mark.
constexpr UnicodeForm kUnicodeForms[] = {
    {"UTF-8", "UTF-8"},       {"UTF8", "UTF-8"},        {"UTF-16LE", "UTF-16LE"},
    {"UTF-16BE", "UTF-16BE"}, {"UTF-32LE", "UTF-32LE"}, {"UTF-32BE", "UTF-32BE"},
};

struct Converter {
    UConverter* c = nullptr;
    ~Converter() {
        if (c)
            ucnv_close(c);
    }
};

// Opens the converter of a code page or Unicode form; false for an unknown name.
bool openConverter(std::string_view codePage, Converter& conv) {
    const char* icu = nullptr;
    for (const UnicodeForm& f : kUnicodeForms)
        if (ktdxfEqualNoCaseAscii(codePage, f.name))
            icu = f.icu;
    if (!icu)
        icu = ktdxfConverterName(codePage);
    if (!icu)
        return false;
    UErrorCode err = U_ZERO_ERROR;
    conv.c = ucnv_open(icu, &err);
    return U_SUCCESS(err) && conv.c;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) & 0x80)
            return false;
    return true;
}

// Whether the converter reads and writes ASCII as one byte each, unchanged: then plain
// ASCII text needs no conversion (most text of most files). Not so in UTF-16 or UTF-32, nor
// in the few code pages that put other characters at ASCII places.
bool keepsAscii(UConverter* c) {
    if (ucnv_getMinCharSize(c) != 1)
        return false;
    char ascii[127];
    for (int i = 0; i < 127; ++i)
        ascii[i] = static_cast<char>(i + 1);
    UChar units[128];
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t n = ucnv_toUChars(c, units, 128, ascii, 127, &err);
    ucnv_reset(c);
    if (U_FAILURE(err) || n != 127)
        return false;
    for (int i = 0; i < 127; ++i)
        if (units[i] != static_cast<UChar>(i + 1))
            return false;
    return true;
}

} // namespace

bool ktdbCodePageToUtf8(std::string_view codePage, std::string_view bytes, std::string& out) {
    Converter conv;
    if (!openConverter(codePage, conv))
        return false;
    if (isAscii(bytes) && keepsAscii(conv.c)) {
        out.assign(bytes);
        return true;
    }
    // No code page gives more UTF-16 units than bytes (a byte and a half in UTF-8).
    std::u16string units(bytes.size() + 1, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t n = ucnv_toUChars(conv.c, units.data(), static_cast<std::int32_t>(units.size()),
                                   bytes.data(), static_cast<std::int32_t>(bytes.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        units.assign(static_cast<std::size_t>(n) + 1, u'\0');
        err = U_ZERO_ERROR;
        n = ucnv_toUChars(conv.c, units.data(), static_cast<std::int32_t>(units.size()),
                          bytes.data(), static_cast<std::int32_t>(bytes.size()), &err);
    }
    if (U_FAILURE(err))
        return false;
    std::string utf8(static_cast<std::size_t>(n) * 3 + 1, '\0');
    std::int32_t len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &len, units.data(), n,
                       0xFFFD, nullptr, &err);
    if (U_FAILURE(err))
        return false;
    utf8.resize(static_cast<std::size_t>(len));
    out = std::move(utf8);
    return true;
}

bool ktdbCodePageFromUtf8(std::string_view codePage, std::string_view utf8, std::string& out,
                          bool* lossless) {
    Converter conv;
    if (!openConverter(codePage, conv))
        return false;
    if (isAscii(utf8) && keepsAscii(conv.c)) {
        out.assign(utf8);
        if (lossless)
            *lossless = true;
        return true;
    }
    std::u16string units(utf8.size() + 1, u'\0');
    std::int32_t n = 0, substituted = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &n, utf8.data(),
                         static_cast<std::int32_t>(utf8.size()), 0xFFFD, &substituted, &err);
    if (U_FAILURE(err))
        return false;

    // First with a stop at a character the code page lacks, to know whether one is there;
    // then, if so, again with the code page's substitute.
    std::string bytes(
        static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(n, ucnv_getMaxCharSize(conv.c))) + 1,
        '\0');
    auto convert = [&](UConverterFromUCallback callback) {
        ucnv_reset(conv.c);
        UErrorCode e = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv.c, callback, nullptr, nullptr, nullptr, &e);
        e = U_ZERO_ERROR;
        const std::int32_t got = ucnv_fromUChars(
            conv.c, bytes.data(), static_cast<std::int32_t>(bytes.size()), units.data(), n, &e);
        return U_SUCCESS(e) ? got : -1;
    };
    bool complete = substituted == 0;
    std::int32_t got = convert(UCNV_FROM_U_CALLBACK_STOP);
    if (got < 0) {
        complete = false;
        got = convert(UCNV_FROM_U_CALLBACK_SUBSTITUTE);
        if (got < 0)
            return false;
    }
    bytes.resize(static_cast<std::size_t>(got));
    if (complete) {
        // The converter drops characters that do not show (a zero-width space, a byte-order
        // mark) where the code page lacks them, without a stop: only reading the bytes
        // back tells that the text is whole.
        std::u16string back(bytes.size() + 1, u'\0');
        UErrorCode e = U_ZERO_ERROR;
        ucnv_reset(conv.c);
        const std::int32_t m =
            ucnv_toUChars(conv.c, back.data(), static_cast<std::int32_t>(back.size()), bytes.data(),
                          static_cast<std::int32_t>(bytes.size()), &e);
        complete =
            U_SUCCESS(e) && std::u16string_view(back.data(), static_cast<std::size_t>(m)) ==
                                std::u16string_view(units.data(), static_cast<std::size_t>(n));
    }
    out = std::move(bytes);
    if (lossless)
        *lossless = complete;
    return true;
}

bool ktdbWriteFileSafely(const std::string& path, std::string_view data, std::string& why) {
    return ktdxfWriteFileSafely(path, data, why);
}
