/*
 * Holds a LAYOUT object as one flat list of DXF groups: the plot-settings groups come first, then
 * the layout subclass after its "AcDbLayout" marker. The default constructor writes a complete
 * default list, and the other constructor takes a list as it is. Every layout accessor looks its
 * group up only after that marker, through ktdbFindIn, ktdbStringIn and ktdbIntIn. Every setter
 * writes through setLayoutGroup, which requires the object to be open for write and passes
 * LAYOUT_ORDER to ktdbSetIn.
 */
#include "KtDbLayout.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"
#include "KtDbSymbolTable.h"

KTRX_DEFINE_MEMBERS(KtDbLayout, KtDbPlotSettings)

namespace {
// Lookups are limited to the groups after this marker because codes 1, 70, 76 and 330 also appear
// earlier, in the plot-settings part and as the owner link.
constexpr std::string_view kMarker = "AcDbLayout";
// The layout subclass's codes in the order the default constructor writes them, followed by 331,
// 345 and 346, which it does not write. Every call to ktdbSetIn gets this order.
#define LAYOUT_ORDER                                                                               \
    {                                                                                              \
        1, 70, 71, 10, 20, 11, 21, 12, 22, 32, 14, 24, 34, 15, 25, 35, 146, 13, 23, 33, 16, 26,    \
            36, 17, 27, 37, 76, 330, 331, 345, 346                                                 \
    }
} // namespace

// Builds a layout named Layout1 with tab order 1. The two 100 groups separate the plot-settings
// part from the layout part. The 330 after the marker is the block record link that
// setBlockTableRecordId rewrites.
KtDbLayout::KtDbLayout() : KtDbPlotSettings("LAYOUT") {
    KtDbTagList& t = tagsForWrite();
    const std::pair<int, const char*> groups[] = {{5, "0"},
                                                  {330, "0"},
                                                  {100, "AcDbPlotSettings"},
                                                  {1, ""},
                                                  {2, "none_device"},
                                                  {4, ""},
                                                  {6, ""},
                                                  {40, "0.0"},
                                                  {41, "0.0"},
                                                  {42, "0.0"},
                                                  {43, "0.0"},
                                                  {44, "0.0"},
                                                  {45, "0.0"},
                                                  {46, "0.0"},
                                                  {47, "0.0"},
                                                  {48, "0.0"},
                                                  {49, "0.0"},
                                                  {140, "0.0"},
                                                  {141, "0.0"},
                                                  {142, "1.0"},
                                                  {143, "1.0"},
                                                  {70, "688"},
                                                  {72, "0"},
                                                  {73, "0"},
                                                  {74, "5"},
                                                  {7, ""},
                                                  {75, "16"},
                                                  {76, "0"},
                                                  {77, "2"},
                                                  {78, "300"},
                                                  {147, "1.0"},
                                                  {148, "0.0"},
                                                  {149, "0.0"},
                                                  {100, "AcDbLayout"},
                                                  {1, "Layout1"},
                                                  {70, "1"},
                                                  {71, "1"},
                                                  {10, "0.0"},
                                                  {20, "0.0"},
                                                  {11, "12.0"},
                                                  {21, "9.0"},
                                                  {12, "0.0"},
                                                  {22, "0.0"},
                                                  {32, "0.0"},
                                                  {14, "0.0"},
                                                  {24, "0.0"},
                                                  {34, "0.0"},
                                                  {15, "0.0"},
                                                  {25, "0.0"},
                                                  {35, "0.0"},
                                                  {146, "0.0"},
                                                  {13, "0.0"},
                                                  {23, "0.0"},
                                                  {33, "0.0"},
                                                  {16, "1.0"},
                                                  {26, "0.0"},
                                                  {36, "0.0"},
                                                  {17, "0.0"},
                                                  {27, "1.0"},
                                                  {37, "0.0"},
                                                  {76, "0"},
                                                  {330, "0"}};
    for (const auto& [code, value] : groups)
        t.append(code, value);
}

// The groups are taken unchecked; an accessor that does not find its group returns its default or
// a null id.
KtDbLayout::KtDbLayout(KtDbTagList&& groups) : KtDbPlotSettings("LAYOUT") {
    tagsForWrite() = std::move(groups);
}

// Index of code's group in the layout part, or negative when there is none.
long KtDbLayout::layoutGroup(int code) const {
    return ktdbFindIn(tags(), kMarker, code);
}

Morv::ErrorStatus KtDbLayout::setLayoutGroup(int code, std::string_view value) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker, LAYOUT_ORDER, code, value);
    return Morv::eOk;
}

std::string KtDbLayout::getLayoutName() const {
    return std::string(ktdbStringIn(tags(), kMarker, 1, ""));
}

Morv::ErrorStatus KtDbLayout::setLayoutName(std::string_view name) {
    // Only the form of the name is checked; uniqueness among layouts is left to the caller, as
    // KtDbLayoutManager::createLayout checks it.
    if (!ktdbIsValidName(name))
        return Morv::eInvalidInput;
    return setLayoutGroup(1, name);
}

int KtDbLayout::getTabOrder() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 71, 0));
}

Morv::ErrorStatus KtDbLayout::setTabOrder(int order) {
    // Negative orders are refused; 0 is allowed.
    return order < 0 ? Morv::eOutOfRange : setLayoutGroup(71, ktdbFormatInt(order));
}

KtDbObjectId KtDbLayout::getBlockTableRecordId() const {
    // Reads the 330 after the marker, not the owner 330 near the top of the list.
    long i = layoutGroup(330);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags().value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbLayout::setBlockTableRecordId(KtDbObjectId record) {
    return setLayoutGroup(330, handleText(record));
}

KtDbObjectId KtDbLayout::activeViewportId() const {
    long i = layoutGroup(331);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags().value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbLayout::setActiveViewportId(KtDbObjectId viewport) {
    return setLayoutGroup(331, handleText(viewport));
}

// The block record decides when its slot holds an object: the layout is the model layout if the
// record's name matches *Model_Space, ignoring case. Only when the record cannot be reached is the
// layout name compared with Model, also ignoring case.
bool KtDbLayout::isModelLayout() const {
    KtDbSlot* s = getBlockTableRecordId().slot();
    if (s && s->object)
        if (auto* rec = KtDbSymbolTableRecord::cast(s->object.get()))
            return ktdbEqualNoCase(rec->name(), "*Model_Space");
    return ktdbEqualNoCase(getLayoutName(), "Model");
}
