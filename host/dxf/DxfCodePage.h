#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

// The converter that reads a $DWGCODEPAGE code page ("ANSI_1252" -> "windows-1252"), null
// when the name is unknown.
const char* ktdxfConverterName(std::string_view dwgCodePage);

// Text of a drawing as the file holds it versus UTF-8 in the database. Before AC1021 a file
// is in its $DWGCODEPAGE code page, and characters outside it are written as \U+XXXX (a
// UTF-16 unit) or \M+NXXXX (two bytes of an East Asian code page); from AC1021 on the file
// is UTF-8 and strings pass through.
class KtDxfCodePage {
public:
    KtDxfCodePage();
    ~KtDxfCodePage();
    KtDxfCodePage(const KtDxfCodePage&) = delete;
    KtDxfCodePage& operator=(const KtDxfCodePage&) = delete;

    // Passes UTF-8 through (files from AC1021 on).
    void selectUtf8();
    // Selects a code page by its $DWGCODEPAGE name ("ANSI_1252", "DOS850", ...). Returns false
    // when the name is unknown or unavailable; ANSI_1252 is used then.
    bool select(std::string_view dwgCodePage);
    bool isUtf8() const { return utf8_; }

    // File text to UTF-8. Returns false, leaving out alone, when the text is already the
    // same in UTF-8 (the common case: plain ASCII without a backslash).
    bool decode(std::string_view in, std::string& out);
    // UTF-8 to file text: characters the code page lacks become \U+XXXX, and a line break
    // (or a NUL in a binary file) is escaped, since it cannot stand in a value. Returns false,
    // leaving out alone, when the text is written as it is.
    bool encode(std::string_view in, std::string& out, bool binary);

private:
    UConverter* open(const char* icuName);
    UConverter* eastAsian(int n);
    void appendUtf8(std::u16string_view units, std::string& out);
    // Whether the bytes the page gave for a character read back as that character.
    bool readsBackAs(const char* bytes, std::size_t n, const char16_t* units, std::size_t len);

    bool utf8_ = true;
    UConverter* conv_ = nullptr;
    UConverter* eastAsian_[6] = {};
    std::u16string units_;
    std::vector<std::int32_t> offsets_;
    std::u16string expanded_;
};

// Whether two texts are equal when ASCII letters are taken without regard to case (the names
// of code pages and encodings).
bool ktdxfEqualNoCaseAscii(std::string_view a, std::string_view b);
