#pragma once

#include "MorvErrorStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KtCm {
// How a colour is given. The numbers are the top byte of the packed value.
enum ColorMethod : std::uint8_t {
    kByLayer = 0xC0,    // 192: the colour of the object's layer
    kByBlock = 0xC1,    // 193: the colour of the block reference that holds the object
    kByColor = 0xC2,    // 194: a true colour (24-bit RGB), optionally from a colour book
    kByACI = 0xC3,      // 195: an index 1..255 of the standard colour palette
    kForeground = 0xC5, // 197: the foreground colour of the view
    kNone = 0xC8,       // 200: no colour
};

// Colour indices with a meaning of their own.
inline constexpr int kACIbyBlock = 0;
inline constexpr int kACIforeground = 7;
inline constexpr int kACIbyLayer = 256;
inline constexpr int kACInone = 257;
} // namespace KtCm

// A colour as objects carry it: a method and its value (an index or an RGB), and for true
// colours taken from a colour book the book's name and the colour's name in it.
//
// The packed form is method << 24 | value, where the value is the RGB (0xRRGGBB) for a true
// colour and the colour index otherwise (256 by layer, 0 by block, 7 foreground, 257 none).
class KtCmColor {
public:
    KtCmColor() = default; // by layer

    KtCm::ColorMethod colorMethod() const { return method_; }
    // Switches the method, carrying the colour over where it has a meaning in the new one
    // (an index becomes its palette RGB; a true colour its nearest index).
    Morv::ErrorStatus setColorMethod(KtCm::ColorMethod method);
    bool isByLayer() const { return method_ == KtCm::kByLayer; }
    bool isByBlock() const { return method_ == KtCm::kByBlock; }
    bool isByColor() const { return method_ == KtCm::kByColor; }
    bool isByACI() const { return method_ == KtCm::kByACI; }
    bool isForeground() const { return method_ == KtCm::kForeground; }
    bool isNone() const { return method_ == KtCm::kNone; }

    // 0 by block, 1..255 an index, 256 by layer, 257 none; a true colour gives its nearest
    // index. Setting 0, 256 or 257 switches to the matching method.
    int colorIndex() const;
    Morv::ErrorStatus setColorIndex(int index);

    Morv::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // The components of a true colour, or of the palette entry of an index; 0 when the
    // colour has no value of its own (by layer, by block, none).
    std::uint8_t red() const { return static_cast<std::uint8_t>(rgb() >> 16); }
    std::uint8_t green() const { return static_cast<std::uint8_t>(rgb() >> 8); }
    std::uint8_t blue() const { return static_cast<std::uint8_t>(rgb()); }

    std::uint32_t color() const;
    // Refuses an unknown method byte or a value that does not fit the method, and then
    // leaves the colour as it was.
    Morv::ErrorStatus setColor(std::uint32_t packed);

    // Colour book names belong to one exact true colour: they are only accepted on a true
    // colour, and any change of the colour drops them. A book name cannot contain '$', the
    // separator of the dictionary key, nor stand without a colour name. Two empty names
    // clear them.
    const std::string& colorName() const { return colorName_; }
    const std::string& bookName() const { return bookName_; }
    bool hasColorName() const { return !colorName_.empty(); }
    bool hasBookName() const { return !bookName_.empty(); }
    Morv::ErrorStatus setNames(std::string_view colorName, std::string_view bookName = {});

    // "BOOK$NAME" (just "$NAME" without a book; empty when unnamed). Reading a key splits it
    // at its first '$', so a colour name may itself contain '$'; a key without '$' is a
    // colour name with no book.
    std::string getDictionaryKey() const;
    Morv::ErrorStatus setNamesFromDictionaryKey(std::string_view key);

    // What a user sees: "ByLayer", "ByBlock", "red".."white" for the seven standard
    // indices, the number for other indices, "r,g,b" for a true colour, the dictionary key
    // for a named one (the colour name alone without a book), "Foreground", "None".
    std::string colorNameForDisplay() const;

    bool operator==(const KtCmColor& other) const = default;

private:
    std::uint32_t rgb() const;
    void dropNames();

    KtCm::ColorMethod method_ = KtCm::kByLayer;
    std::uint32_t value_ = KtCm::kACIbyLayer; // the RGB for kByColor, else the index
    std::string colorName_;
    std::string bookName_;
};

// The value ktcmIndexToRGB gives for an index that has no palette entry of its own.
inline constexpr std::uint32_t kKtCmNoRGB = 0xFF000000u;

// The standard palette: 0x00RRGGBB of an index 1..255, kKtCmNoRGB for any other index
// (0 by block, 256 by layer, ...).
std::uint32_t ktcmIndexToRGB(int index);
// The names of the seven standard colours as the user interface shows them, at their
// indices 1..7 (entry 0 is empty); the same words colorNameForDisplay gives.
const std::array<std::string, 8>& ktcmGetLocalizedColorNames();
// The index 1..255 whose palette colour is nearest (squared distance); ties go to the
// lower index.
int ktcmNearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// DXF groups of a colour: 62 the index (its sign, a layer's off flag, is the caller's
// business and is ignored here), 420 a true colour 0x00RRGGBB, 430 the dictionary key of
// a book colour. An index out of range reads as by layer, as a missing 62 would.
KtCmColor ktcmFromGroups(int aci62, std::optional<std::int32_t> true420, std::string_view book430);
// Writes 62 (a true colour's nearest index), 420 only for a true colour and 430 only for a
// named one (empty otherwise).
void ktcmToGroups(const KtCmColor& color, int& aci62, std::optional<std::int32_t>& true420,
                  std::string& book430);
