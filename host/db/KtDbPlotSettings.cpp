/*
 * Reads and writes the current style sheet name, kept as group 7 in the AcDbPlotSettings subclass
 * of the object's groups; a missing group reads as an empty string.
 */
#include "KtDbPlotSettings.h"

#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbPlotSettings, KtDbObject)

namespace {
constexpr std::string_view kMarker = "AcDbPlotSettings";
} // namespace

std::string KtDbPlotSettings::getCurrentStyleSheet() const {
    return std::string(ktdbStringIn(tags(), kMarker, 7, ""));
}

Morv::ErrorStatus KtDbPlotSettings::setCurrentStyleSheet(std::string_view styleSheetName) {
    // An empty name skips the name check, and any other name must pass ktdbIsValidName. Input is
    // checked before write access, so a bad name gives eInvalidInput even on an object that is not
    // open for write.
    if (!styleSheetName.empty() && !ktdbIsValidName(styleSheetName))
        return Morv::eInvalidInput;
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker,
              {1,   2,   4,  6,  40, 41, 42, 43, 44, 45, 46, 47,  48,  49,  140, 141,
               142, 143, 70, 72, 73, 74, 7,  75, 76, 77, 78, 147, 148, 149, 333},
              7, styleSheetName);
    return Morv::eOk;
}
