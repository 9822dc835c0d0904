#pragma once

#include "KtDbPlotSettings.h"

// A layout (a tab): plot settings, then after "100 AcDbLayout" its name (1), flags (70), tab
// order (71), its block table record (330) and its last active viewport (331).
class KtDbLayout : public KtDbPlotSettings {
    KTRX_DECLARE_MEMBERS(KtDbLayout)
public:
    KtDbLayout();
    explicit KtDbLayout(KtDbTagList&& groups);

    std::string getLayoutName() const;
    Morv::ErrorStatus setLayoutName(std::string_view name);
    int getTabOrder() const;
    Morv::ErrorStatus setTabOrder(int order);
    KtDbObjectId getBlockTableRecordId() const;
    Morv::ErrorStatus setBlockTableRecordId(KtDbObjectId record);
    KtDbObjectId activeViewportId() const;
    Morv::ErrorStatus setActiveViewportId(KtDbObjectId viewport);
    bool isModelLayout() const;

private:
    long layoutGroup(int code) const;
    Morv::ErrorStatus setLayoutGroup(int code, std::string_view value);
};
