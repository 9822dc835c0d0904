#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A plot style table: how the objects of a drawing come out on paper. A colour-dependent
// table (".ctb") holds 255 styles, "Color_1" to "Color_255", one per colour index; a named
// table (".stb") holds "Normal" and styles that layers and objects name.
//
// On disk a table is the compressed form that CAD programs exchange: a head of 60 bytes (the
// 48 characters "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec", STBVER1 in a named
// table, then as 32-bit little-endian numbers the Adler-32 of the compressed body, the length
// of the text with its closing NUL and the length of the compressed body), then a zlib stream
// of that text: "key=value" lines and blocks "name{" ... "}". A string value carries one
// leading double quote and no closing one.

// A line of a table's text that this program does not use, kept so that a table saved
// again loses nothing: its key with its value as written, or a block with its lines.
struct BriskoPlotStyleKey {
    std::string key;
    std::string value;
    bool isBlock = false;
    std::vector<BriskoPlotStyleKey> children;

    bool operator==(const BriskoPlotStyleKey&) const = default;
};

// One style. Colours are 32-bit colour values: a true colour is 0xC2RRGGBB.
struct BriskoPlotStyle {
    // "Use the object's own ..." values of the properties that have one.
    static constexpr std::int32_t kObjectColor = static_cast<std::int32_t>(0xC3FFFFFFu);
    static constexpr int kObjectLinetype = 31;
    static constexpr int kObjectLineweight = 255;
    static constexpr int kObjectFillStyle = 73;
    static constexpr int kObjectEndStyle = 4;
    static constexpr int kObjectJoinStyle = 5;
    // Bits of colorPolicy.
    static constexpr int kDither = 1;
    static constexpr int kGrayscale = 2;

    static std::int32_t trueColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return static_cast<std::int32_t>(0xC2000000u | (std::uint32_t{red} << 16) |
                                         (std::uint32_t{green} << 8) | blue);
    }

    std::string name;
    std::string localizedName;
    std::string description;
    std::int32_t color = kObjectColor;
    std::int32_t modeColor = kObjectColor;
    int colorPolicy = kDither;
    int physicalPenNumber = 0; // 0: automatic
    int virtualPenNumber = 0;  // 0: automatic
    int screen = 100;          // per cent of the ink
    double linepatternSize = 0.5;
    int linetype = kObjectLinetype;
    bool adaptiveLinetype = true;
    int lineweight = kObjectLineweight; // an index into the table's lineweights
    int fillStyle = kObjectFillStyle;
    int endStyle = kObjectEndStyle;
    int joinStyle = kObjectJoinStyle;
    std::vector<BriskoPlotStyleKey> otherKeys;

    bool operator==(const BriskoPlotStyle&) const = default;
};

class BriskoPlotStyleTable {
public:
    enum Kind { kColorDependent, kNamed };

    // A colour-dependent table of 255 styles that plot as the objects are drawn.
    static BriskoPlotStyleTable newColorTable();
    // A named table with its one "Normal" style.
    static BriskoPlotStyleTable newNamedTable();

    // Reads a table from the bytes of its file. On failure why says what is wrong and the
    // table is as it was.
    bool read(std::string_view bytes, std::string& why);
    // The bytes of the file; false with why when the table cannot be written (a text with a
    // line break, a colour table without 255 styles).
    bool write(std::string& bytes, std::string& why) const;
    // Reads the file at path, or replaces it safely (see ktdbWriteFileSafely).
    bool load(const std::string& path, std::string& why);
    bool save(const std::string& path, std::string& why) const;

    // The style of that name, without regard to case; null when there is none.
    const BriskoPlotStyle* findStyle(std::string_view name) const;
    BriskoPlotStyle* findStyle(std::string_view name);
    std::vector<std::string> styleNames() const;

    Kind kind = kNamed;
    std::string description;
    double scaleFactor = 1.0;
    bool applyFactor = false;
    int customLineweightDisplayUnits = 0; // 0 millimetres, 1 inches
    std::vector<BriskoPlotStyle> styles;
    std::vector<double> lineweights; // millimetres, indexed by a style's lineweight
    std::vector<BriskoPlotStyleKey> otherKeys;

    bool operator==(const BriskoPlotStyleTable&) const = default;
};
