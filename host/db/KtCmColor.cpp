/*
 * Converts colours between a method-and-value pair, the 256-entry palette, RGB and the group
 * values named aci62, true420 and book430. KtCmColor keeps a method and a value: an RGB for
 * kByColor, a palette index for kByACI, and a fixed special index for the methods that have no
 * value of their own. Each setter works out the value again and drops the colour and book names.
 * Names can only be set on a kByColor colour, and they travel as a dictionary key "book$name".
 * ktcmFromGroups and ktcmToGroups use the palette lookups below to go from an index to an RGB and
 * from an RGB to its nearest index.
 */
#include "KtCmColor.h"

#include <array>
#include <string>

namespace {

// The standard colour palette, 0x00RRGGBB by index. 1..9 are the named and grey colours;
// 10..249 are 24 hues in 15 degree steps, each in five brightnesses, each brightness as a
// full colour and a paler one; 250..255 are greys.
constexpr std::array<std::uint32_t, 256> kPalette = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, // 0-7
    0x808080, 0xC0C0C0, 0xFF0000, 0xFF7F7F, 0xCC0000, 0xCC6666, 0x990000, 0x994C4C, // 8-15
    0x7F0000, 0x7F3F3F, 0x4C0000, 0x4C2626, 0xFF3F00, 0xFF9F7F, 0xCC3300, 0xCC7F66, // 16-23
    0x992600, 0x995F4C, 0x7F1F00, 0x7F4F3F, 0x4C1300, 0x4C2F26, 0xFF7F00, 0xFFBF7F, // 24-31
    0xCC6600, 0xCC9966, 0x994C00, 0x99724C, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, // 32-39
    0xFFBF00, 0xFFDF7F, 0xCC9900, 0xCCB266, 0x997200, 0x99854C, 0x7F5F00, 0x7F6F3F, // 40-47
    0x4C3900, 0x4C4226, 0xFFFF00, 0xFFFF7F, 0xCCCC00, 0xCCCC66, 0x999900, 0x99994C, // 48-55
    0x7F7F00, 0x7F7F3F, 0x4C4C00, 0x4C4C26, 0xBFFF00, 0xDFFF7F, 0x99CC00, 0xB2CC66, // 56-63
    0x729900, 0x85994C, 0x5F7F00, 0x6F7F3F, 0x394C00, 0x424C26, 0x7FFF00, 0xBFFF7F, // 64-71
    0x66CC00, 0x99CC66, 0x4C9900, 0x72994C, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, // 72-79
    0x3FFF00, 0x9FFF7F, 0x33CC00, 0x7FCC66, 0x269900, 0x5F994C, 0x1F7F00, 0x4F7F3F, // 80-87
    0x134C00, 0x2F4C26, 0x00FF00, 0x7FFF7F, 0x00CC00, 0x66CC66, 0x009900, 0x4C994C, // 88-95
    0x007F00, 0x3F7F3F, 0x004C00, 0x264C26, 0x00FF3F, 0x7FFF9F, 0x00CC33, 0x66CC7F, // 96-103
    0x009926, 0x4C995F, 0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F, 0x00FF7F, 0x7FFFBF, // 104-111
    0x00CC66, 0x66CC99, 0x00994C, 0x4C9972, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, // 112-119
    0x00FFBF, 0x7FFFDF, 0x00CC99, 0x66CCB2, 0x009972, 0x4C9985, 0x007F5F, 0x3F7F6F, // 120-127
    0x004C39, 0x264C42, 0x00FFFF, 0x7FFFFF, 0x00CCCC, 0x66CCCC, 0x009999, 0x4C9999, // 128-135
    0x007F7F, 0x3F7F7F, 0x004C4C, 0x264C4C, 0x00BFFF, 0x7FDFFF, 0x0099CC, 0x66B2CC, // 136-143
    0x007299, 0x4C8599, 0x005F7F, 0x3F6F7F, 0x00394C, 0x26424C, 0x007FFF, 0x7FBFFF, // 144-151
    0x0066CC, 0x6699CC, 0x004C99, 0x4C7299, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26394C, // 152-159
    0x003FFF, 0x7F9FFF, 0x0033CC, 0x667FCC, 0x002699, 0x4C5F99, 0x001F7F, 0x3F4F7F, // 160-167
    0x00134C, 0x262F4C, 0x0000FF, 0x7F7FFF, 0x0000CC, 0x6666CC, 0x000099, 0x4C4C99, // 168-175
    0x00007F, 0x3F3F7F, 0x00004C, 0x26264C, 0x3F00FF, 0x9F7FFF, 0x3300CC, 0x7F66CC, // 176-183
    0x260099, 0x5F4C99, 0x1F007F, 0x4F3F7F, 0x13004C, 0x2F264C, 0x7F00FF, 0xBF7FFF, // 184-191
    0x6600CC, 0x9966CC, 0x4C0099, 0x724C99, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39264C, // 192-199
    0xBF00FF, 0xDF7FFF, 0x9900CC, 0xB266CC, 0x720099, 0x854C99, 0x5F007F, 0x6F3F7F, // 200-207
    0x39004C, 0x42264C, 0xFF00FF, 0xFF7FFF, 0xCC00CC, 0xCC66CC, 0x990099, 0x994C99, // 208-215
    0x7F007F, 0x7F3F7F, 0x4C004C, 0x4C264C, 0xFF00BF, 0xFF7FDF, 0xCC0099, 0xCC66B2, // 216-223
    0x990072, 0x994C85, 0x7F005F, 0x7F3F6F, 0x4C0039, 0x4C2642, 0xFF007F, 0xFF7FBF, // 224-231
    0xCC0066, 0xCC6699, 0x99004C, 0x994C72, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, // 232-239
    0xFF003F, 0xFF7F9F, 0xCC0033, 0xCC667F, 0x990026, 0x994C5F, 0x7F001F, 0x7F3F4F, // 240-247
    0x4C0013, 0x4C262F, 0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF, // 248-255
};

// Each name sits at the position of its index; entry 0 has no name and is null.
constexpr std::array<const char*, 8> kStandardNames = {nullptr, "red",  "yellow",  "green",
                                                       "cyan",  "blue", "magenta", "white"};

// Takes a raw integer so that setColor can test the top byte of a packed colour before casting it
// to the enum; any value other than the six listed methods is refused.
bool isKnownMethod(std::uint32_t m) {
    switch (m) {
    case KtCm::kByLayer:
    case KtCm::kByBlock:
    case KtCm::kByColor:
    case KtCm::kByACI:
    case KtCm::kForeground:
    case KtCm::kNone:
        return true;
    default:
        return false;
    }
}

// The index that goes with a method that has no value of its own.
std::uint32_t fixedIndexOf(KtCm::ColorMethod m) {
    // kByLayer gets kACIbyLayer, and so do kByColor and kByACI through the default; setColorMethod
    // and setColor overwrite the value for those two.
    switch (m) {
    case KtCm::kByBlock:
        return KtCm::kACIbyBlock;
    case KtCm::kForeground:
        return KtCm::kACIforeground;
    case KtCm::kNone:
        return KtCm::kACInone;
    default:
        return KtCm::kACIbyLayer;
    }
}

} // namespace

// Only indexes 1..255 reach the palette; 0, negative indexes and any index above 255 give
// kKtCmNoRGB.
std::uint32_t ktcmIndexToRGB(int index) {
    if (index < 1 || index > 255)
        return kKtCmNoRGB;
    return kPalette[static_cast<std::size_t>(index)];
}

// Built once, on the first call, as a function-local static. The loop starts at 1 because entry 0
// of kStandardNames is null and a std::string cannot be built from null, so slot 0 stays empty.
const std::array<std::string, 8>& ktcmGetLocalizedColorNames() {
    static const std::array<std::string, 8> names = [] {
        std::array<std::string, 8> out;
        for (std::size_t i = 1; i < kStandardNames.size(); ++i)
            out[i] = kStandardNames[i];
        return out;
    }();
    return names;
}

// Finds the smallest squared RGB distance. Index 0 is never a candidate. Only a strictly smaller
// distance replaces the best, so on a tie the lowest index wins. The largest distance possible,
// 3*255*255 = 195075, fits a long.
int ktcmNearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    int best = 1;
    // -1 means nothing has been measured yet, so index 1 is always taken as the first best.
    long bestDistance = -1;
    for (int i = 1; i <= 255; ++i) {
        std::uint32_t p = kPalette[static_cast<std::size_t>(i)];
        long dr = static_cast<long>((p >> 16) & 0xFF) - red;
        long dg = static_cast<long>((p >> 8) & 0xFF) - green;
        long db = static_cast<long>(p & 0xFF) - blue;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            // A distance of 0 cannot be beaten, so the scan stops there.
            if (d == 0)
                break;
        }
    }
    return best;
}

// kByACI and kForeground look their value up in the palette, masked to 24 bits, so an index
// outside 1..255 gives the low 24 bits of kKtCmNoRGB. kByLayer, kByBlock and kNone give 0.
std::uint32_t KtCmColor::rgb() const {
    if (method_ == KtCm::kByColor)
        return value_;
    if (method_ == KtCm::kByACI || method_ == KtCm::kForeground)
        return ktcmIndexToRGB(static_cast<int>(value_)) & 0xFFFFFF;
    return 0;
}

void KtCmColor::dropNames() {
    colorName_.clear();
    bookName_.clear();
}

Morv::ErrorStatus KtCmColor::setColorMethod(KtCm::ColorMethod method) {
    if (!isKnownMethod(method))
        return Morv::eInvalidInput;
    // Asking for the method the colour already has returns at once and keeps the names; any real
    // change drops them.
    if (method == method_)
        return Morv::eOk;
    std::uint32_t value = fixedIndexOf(method);
    // A switch to kByColor keeps the visible colour when the old method had a palette value.
    // Otherwise it starts from the palette colour of kACIforeground.
    if (method == KtCm::kByColor) {
        bool hasValue = method_ == KtCm::kByACI || method_ == KtCm::kForeground;
        value = hasValue ? rgb() : ktcmIndexToRGB(KtCm::kACIforeground);
    } else if (method == KtCm::kByACI) {
        int index = colorIndex();
        value = index >= 1 && index <= 255 ? static_cast<std::uint32_t>(index)
                                           : static_cast<std::uint32_t>(KtCm::kACIforeground);
    }
    method_ = method;
    value_ = value;
    dropNames();
    return Morv::eOk;
}

// For a true colour the index is found again by a full palette scan on every call. Calling
// setColorIndex with it can therefore change the RGB to the nearest palette colour. Other methods
// return the stored value, which for the fixed methods is their special index.
int KtCmColor::colorIndex() const {
    if (method_ == KtCm::kByColor)
        return ktcmNearestIndex(red(), green(), blue());
    return static_cast<int>(value_);
}

Morv::ErrorStatus KtCmColor::setColorIndex(int index) {
    KtCm::ColorMethod method;
    // The special indexes are tested before the 1..255 range, and the index itself becomes the
    // value. Any other index returns eOutOfRange and leaves the colour as it was.
    if (index == KtCm::kACIbyBlock)
        method = KtCm::kByBlock;
    else if (index == KtCm::kACIbyLayer)
        method = KtCm::kByLayer;
    else if (index == KtCm::kACInone)
        method = KtCm::kNone;
    else if (index >= 1 && index <= 255)
        method = KtCm::kByACI;
    else
        return Morv::eOutOfRange;
    method_ = method;
    value_ = static_cast<std::uint32_t>(index);
    dropNames();
    return Morv::eOk;
}

Morv::ErrorStatus KtCmColor::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    method_ = KtCm::kByColor;
    // Packs the channels into the low 24 bits: 0x12, 0x34 and 0x56 give 0x123456.
    value_ = static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
    dropNames();
    return Morv::eOk;
}

std::uint32_t KtCmColor::color() const {
    // The method goes in the top byte and the value below it: method m with value 0x123456 packs
    // to (m << 24) | 0x123456. setColor splits a packed colour the same way.
    return static_cast<std::uint32_t>(method_) << 24 | value_;
}

Morv::ErrorStatus KtCmColor::setColor(std::uint32_t packed) {
    std::uint32_t method = packed >> 24;
    std::uint32_t value = packed & 0xFFFFFF;
    // The whole packed value is refused, and nothing changes, when the top byte is not a known
    // method or a kByACI value is outside 1..255. kByColor takes any 24 bits.
    if (!isKnownMethod(method))
        return Morv::eInvalidInput;
    if (method == KtCm::kByACI && (value < 1 || value > 255))
        return Morv::eOutOfRange;
    method_ = static_cast<KtCm::ColorMethod>(method);
    // Methods without a value of their own take their fixed index whatever the low bits say.
    if (method != KtCm::kByACI && method != KtCm::kByColor)
        value = fixedIndexOf(method_);
    value_ = value;
    dropNames();
    return Morv::eOk;
}

Morv::ErrorStatus KtCmColor::setNames(std::string_view colorName, std::string_view bookName) {
    // When both names are empty they are cleared, whatever the method. Otherwise only a true
    // colour can be named and the colour name must not be empty. The book must not contain '$',
    // because '$' splits the book from the name in the dictionary key. The colour name itself may
    // contain '$'.
    if (colorName.empty() && bookName.empty()) {
        dropNames();
        return Morv::eOk;
    }
    if (!isByColor() || colorName.empty() || bookName.find('$') != std::string_view::npos)
        return Morv::eInvalidInput;
    colorName_ = colorName;
    bookName_ = bookName;
    return Morv::eOk;
}

// Empty when the colour has no name. An empty book still gives a leading '$': book "B" with name
// "N" gives "B$N", and name "N" alone gives "$N".
std::string KtCmColor::getDictionaryKey() const {
    if (!hasColorName())
        return {};
    return bookName_ + "$" + colorName_;
}

Morv::ErrorStatus KtCmColor::setNamesFromDictionaryKey(std::string_view key) {
    // Splits at the first '$'. "B$N" gives book B and name N. "N" gives name N with no book.
    // "A$B$C" gives book A and name "B$C", which getDictionaryKey joins back into "A$B$C". "B$"
    // leaves an empty name and is refused.
    std::size_t dollar = key.find('$');
    std::string_view name = dollar == std::string_view::npos ? key : key.substr(dollar + 1);
    std::string_view book =
        dollar == std::string_view::npos ? std::string_view() : key.substr(0, dollar);
    // A key always names a colour; unlike setNames it never clears the names.
    if (name.empty())
        return Morv::eInvalidInput;
    return setNames(name, book);
}

// A fixed method shows its own name. An index from 1 to 7 shows its standard name, so 3 shows
// "green"; from 8 on it shows its number. A true colour shows its key when it has a book, its bare
// name when it has none, and otherwise its channels in decimal, such as "255,128,0".
std::string KtCmColor::colorNameForDisplay() const {
    switch (method_) {
    case KtCm::kByLayer:
        return "ByLayer";
    case KtCm::kByBlock:
        return "ByBlock";
    case KtCm::kForeground:
        return "Foreground";
    case KtCm::kNone:
        return "None";
    case KtCm::kByACI:
        if (value_ < kStandardNames.size())
            return kStandardNames[value_];
        return std::to_string(value_);
    case KtCm::kByColor:
        break;
    }
    if (hasColorName())
        return hasBookName() ? getDictionaryKey() : colorName_;
    return std::to_string(red()) + "," + std::to_string(green()) + "," + std::to_string(blue());
}

KtCmColor ktcmFromGroups(int aci62, std::optional<std::int32_t> true420, std::string_view book430) {
    KtCmColor c;
    // true420 wins over aci62. Its low 24 bits become the RGB and its top byte is dropped:
    // 0x00123456 gives 0x12, 0x34 and 0x56. book430 only names that RGB colour.
    if (true420) {
        auto v = static_cast<std::uint32_t>(*true420);
        c.setRGB(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v));
        // A key that does not parse leaves the colour unnamed rather than losing its RGB.
        if (!book430.empty())
            c.setNamesFromDictionaryKey(book430);
        return c;
    }
    // Widened so that the most negative int does not overflow on negation.
    long long index = aci62 < 0 ? -static_cast<long long>(aci62) : aci62;
    // An index above kACInone, or one that setColorIndex refuses, falls back to ByLayer instead of
    // failing. A negative aci62 counts by its size, so -5 gives index 5.
    if (index > KtCm::kACInone || c.setColorIndex(static_cast<int>(index)) != Morv::eOk)
        c.setColorIndex(KtCm::kACIbyLayer);
    return c;
}

// aci62 is always written, and for a true colour it is the nearest palette index. true420 and
// book430 are cleared first and filled only for a true colour: true420 with its RGB, book430 with
// its key, or empty. Passing these values to ktcmFromGroups gives back the same RGB.
void ktcmToGroups(const KtCmColor& color, int& aci62, std::optional<std::int32_t>& true420,
                  std::string& book430) {
    aci62 = color.colorIndex();
    true420.reset();
    book430.clear();
    if (color.isByColor()) {
        true420 = static_cast<std::int32_t>(color.color() & 0xFFFFFF);
        book430 = color.getDictionaryKey();
    }
}
