#pragma once

#include "KtCmColor.h"
#include "ktds.h"

#include <cstdint>
#include <string>
#include <string_view>

// The text forms of a colour shared by every window of the module: the composite text
// "index[;RGB:r,g,b[;BOOK:book$name]]", the group-code form of entity and layer lists
// (62, 420, 430) and the paint value of a swatch.

// What the parser found. The result says which parts were read: -1 unreadable, 0 the
// index only, 1 the index and an RGB triple, 2 the index, the triple and a book key.
struct QmColorTextParts {
    int result = -1;
    int index = KtCm::kACIbyLayer;
    std::uint32_t rgb = 0xFFFFFF; // red in bits 0-7, green 8-15, blue 16-23
    std::string bookKey;          // "BOOK$NAME"
};

inline constexpr int kQmColorTextUnreadable = -1;
inline constexpr int kQmColorTextIndex = 0;
inline constexpr int kQmColorTextIndexRgb = 1;
inline constexpr int kQmColorTextIndexRgbBook = 2;

// The composite text of a colour; empty for a colour whose book name stands without a book.
std::string qmColorToText(const KtCmColor& color);
// Reads a composite text; a null text is unreadable.
QmColorTextParts qmParseColorText(const char* text);
// Sets the colour from a composite text; an unreadable text gives colour index 7.
void qmColorFromText(const char* text, KtCmColor& color);

// The colour a swatch is painted with, 0x00BBGGRR; a true colour is marked palette-relative
// (0x02000000) so that the nearest palette entry is used on a reduced display.
std::uint32_t qmColorToPaintValue(const KtCmColor& color);

// Writes the colour into a list's 62 (keeping its sign: a negative 62 is a layer that is
// off), 420 and 430 items, adding or dropping 420 and 430 as the colour needs. kRtNorm, or
// kRtError when the list has no 62 item.
int qmColorToGroupList(const KtCmColor& color, resbuf* list);
// Reads the colour of a list's 62, 420 and 430 items. kRtNorm, or kRtError without 62.
int qmColorFromGroupList(const resbuf* list, KtCmColor& color);

// The layer state dialogs also accept a bare "r,g,b" (after the last space of the text);
// it becomes "nearest;RGB:r,g,b". Other texts pass unchanged.
std::string qmNormalizeBareTriple(std::string_view text);
// What the layer state dialogs show for a colour text: the normalised text read as a
// colour, in its display form.
std::string qmStateColorDisplayText(std::string_view text);
