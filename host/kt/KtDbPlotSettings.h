#pragma once

#include "KtDbObject.h"

#include <string>
#include <string_view>

// The plot settings of a layout (its "100 AcDbPlotSettings" groups): for now the plot style
// table that the layout plots with, group 7. The other groups are kept as they were read.
class KtDbPlotSettings : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbPlotSettings)
public:
    // The file name of the layout's plot style table ("monochrome.ctb"); empty for none.
    std::string getCurrentStyleSheet() const;
    // eInvalidInput for a name that could not be stored in a drawing (a line break or other
    // control character); an empty name plots with no table.
    Morv::ErrorStatus setCurrentStyleSheet(std::string_view styleSheetName);

protected:
    explicit KtDbPlotSettings(std::string_view dxfType) : KtDbObject(dxfType) {}
};
