#include "CQmLayerStateManDlg.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbReservedString.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The characters a state name may not hold.
constexpr std::string_view kForbiddenNameChars = "<,>/?'\"\\|;:=*";

} // namespace

QmLayerStateSession& qmLayerStateSession() {
    static QmLayerStateSession session;
    return session;
}

CQmLayerStateManDlg::CQmLayerStateManDlg() = default;
CQmLayerStateManDlg::~CQmLayerStateManDlg() = default;

bool CQmLayerStateManDlg::colorDependentPlotStyles() const {
    return db_ && db_->plotStyleMode();
}

std::string CQmLayerStateManDlg::colorPlotStyleName(int colorIndex) const {
    const std::string format = LoadModuleString(QmRes::kStateColorPlotStyle);
    char text[64];
    std::snprintf(text, sizeof text, format.empty() ? "Color_%d" : format.c_str(),
                  std::abs(colorIndex));
    return text;
}

std::string CQmLayerStateManDlg::initialPlotStyleName() const {
    if (colorDependentPlotStyles())
        return colorPlotStyleName(7);
    const char* normal = ktdbGetReservedString(5, true);
    return normal ? normal : "Normal";
}

int CQmLayerStateManDlg::findStateRow(std::string_view name) const {
    return listed_.indexOf(name);
}

bool CQmLayerStateManDlg::deleteStateByName(std::string_view name) {
    const int row = listed_.indexOf(name);
    if (listed_.remove(name)) {
        if (selectedRow_ == row)
            selectedRow_ = -1;
        else if (selectedRow_ > row)
            --selectedRow_;
        renumberRows();
        return true;
    }
    return hidden_.remove(name);
}

CQmLayerStateManDlg::Entry* CQmLayerStateManDlg::selectedEntry() {
    if (selectedRow_ < 0 || static_cast<std::size_t>(selectedRow_) >= listed_.size())
        return nullptr;
    return &listed_.at(static_cast<std::size_t>(selectedRow_));
}

void CQmLayerStateManDlg::renumberRows() {
    int row = 0;
    for (auto& entry : listed_)
        entry->state->setRowIndex(row++);
}

CQmLayerStateManDlg::Entry* CQmLayerStateManDlg::saveStateByName(std::string_view name,
                                                                 std::string_view description,
                                                                 bool* created) {
    if (created)
        *created = false;
    std::unique_ptr<CQmLayerState> state = newState(name, description);
    if (state->name().empty())
        return nullptr;
    if (state->name().find_first_of(kForbiddenNameChars) != std::string::npos) {
        qmMessageBox(LoadModuleString(QmRes::kStateNameCharsStart) +
                         LoadModuleString(QmRes::kStateNameCharsList) +
                         LoadModuleString(QmRes::kStateNameCharsEnd),
                     MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (Entry* existing = listed_.find(state->name())) {
        // The state keeps its name and place; its records and description are new.
        existing->infos = captureLayers();
        existing->state->setDescription(state->description());
        existing->state->setMatchesDrawing(1);
        return existing;
    }
    QmLayerStateInfos infos = captureLayers();
    Entry& added = listed_.add(std::move(state), std::move(infos));
    renumberRows();
    if (created)
        *created = true;
    return &added;
}
