/*
 * Holds the window-free decisions of the Layer Properties Manager: the toolbar button table, the
 * key table, the column sets kept per user, the "LayerDialog" window values, where the modal
 * window opens, and layer deletion. Every column set starts as the defaults built from kColumns;
 * stored values replace them only when every value reads as a number and the places form one per
 * column, and saving writes the global set before the viewport set. Keys are decided from a plain
 * state record, so the same answers hold for the modal window, the palette and tests.
 */
#include "managerdlg/QmLayerPropManagerDlgCore.h"

#include "BriskoSettings.h"
#include "KtLyLayerFilter.h"
#include "QmResourceIds.h"
#include "layers/QmLayerEntry.h"
#include "layers/QmLayerSortOrder.h"
#include "manager/QmLayerPropManager.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// The default sets: value names, title, global width, viewport width. A column's id in
// the list is its default place: in a layout the viewport freeze column (11) stands before
// the description (12), in model space the description is 11.
struct ColumnDefault {
    const char* widthValue;
    const char* indexValue;
    int titleId;
    int globalWidth;
    int viewportWidth;
};

// Table order is the default display order: qmDefaultManagerColumnSet numbers the columns in this
// order, so moving an entry changes both its default id and its default place.
constexpr ColumnDefault kColumns[] = {
    {"StatusWidth", "StatusIndex", QmRes::kColStatus, 35, 35},
    {"NameWidth", "NameIndex", QmRes::kColName, 70, 70},
    {"OnWidth", "OnIndex", QmRes::kColOn, 30, 30},
    {"FreezeWidth", "FreezeIndex", QmRes::kColFreeze, 40, 40},
    {"LockWidth", "LockIndex", QmRes::kColLock, 35, 35},
    {"ColorWidth", "ColorIndex", QmRes::kColColor, 60, 60},
    {"LineTypeWidth", "LineTypeIndex", QmRes::kColLinetype, 125, 80},
    {"LineWeightWidth", "LineWeightIndex", QmRes::kColLineweight, 80, 80},
    {"PlotStyleWidth", "PlotStyleIndex", QmRes::kColPlotStyle, 60, 60},
    {"PlotWidth", "PlotIndex", QmRes::kColPlot, 40, 40},
    {"NewVpFreezeWidth", "NewVpFreezeIndex", QmRes::kColNewVpFreeze, 60, 60},
    {"DescrWidth", "DescrIndex", QmRes::kColDescription, 90, 90},
    {"VpFreezeWidth", "VpFreezeIndex", QmRes::kColVpFreeze, 0, 60},
};

// Values longer than the buffer the window reads them into are no value it wrote.
constexpr std::size_t kValueLimit = 520;

// Accepts only a value that exists, is shorter than kValueLimit and, after leading spaces, is one
// whole int: " 35" gives 35, while "35px", an empty text or a number past int range give false.
// Tabs are not skipped here.
bool readNumber(const BriskoRegKey& key, const char* name, int& value) {
    std::string text;
    if (key.getString(name, text) != Morv::eOk || text.size() >= kValueLimit)
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

// A null filter also gives false, which is what stops the parent walk in qmDeleteLayers at the top
// of the tree.
bool isUserGroup(const KtLyLayerFilter* filter) {
    return filter && filter->isIdFilter() && !filter->dynamicallyGenerated();
}

} // namespace

// ---- Toolbar -----------------------------------------------------------------------------

const std::vector<QmManagerToolButton>& qmManagerToolButtons() {
    // Built once on first call; the order is the order on screen, and each entry's last field puts
    // it on the filter toolbar or the layer toolbar.
    static const std::vector<QmManagerToolButton> buttons = {
        {QmManagerId::kNewPropertyFilter, QmRes::kTipNewPropertyFilter, "filter-property",
         QmManagerId::kToolbar},
        {QmManagerId::kNewGroupFilter, QmRes::kTipNewGroupFilter, "filter-group",
         QmManagerId::kToolbar},
        {QmManagerId::kLayerStateManager, QmRes::kTipLayerStateManager, "cmd-layer-states",
         QmManagerId::kToolbar},
        {QmManagerId::kNewLayer, QmRes::kTipNewLayer, "layer-new", QmManagerId::kLayerToolbar},
        {QmManagerId::kDeleteLayers, QmRes::kTipDeleteLayer, "layer-delete",
         QmManagerId::kLayerToolbar},
        {QmManagerId::kSetCurrent, QmRes::kTipSetCurrent, "status-current",
         QmManagerId::kLayerToolbar},
    };
    return buttons;
}

// ---- Keyboard ----------------------------------------------------------------------------

QmManagerKeyResult qmManagerKeyAction(const QmManagerKeyState& s) {
    using A = QmManagerKeyAction;
    // Alt letters run their command whatever has the focus or is being edited, and Shift does not
    // matter here; Alt together with Ctrl skips this block and is passed on below.
    if (s.alt && !s.ctrl) {
        switch (s.key) {
        case Qt::Key_C:
            return {A::kCommand, QmManagerId::kSetCurrent};
        case Qt::Key_D:
            return {A::kCommand, QmManagerId::kDeleteLayers};
        case Qt::Key_G:
            return {A::kCommand, QmManagerId::kNewGroupFilter};
        case Qt::Key_N:
            return {A::kCommand, QmManagerId::kNewLayer};
        case Qt::Key_P:
            return {A::kCommand, QmManagerId::kNewPropertyFilter};
        case Qt::Key_S:
            return {A::kCommand, QmManagerId::kLayerStateManager};
        default:
            return {};
        }
    }
    // From here only unmodified keys are decided; any modifier leaves the key to the control or
    // the dialog.
    if (s.alt || s.ctrl || s.shift)
        return {};
    const bool inList = s.focus == QmManagerFocus::kList;
    const bool inTree = s.focus == QmManagerFocus::kTree;
    switch (s.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A filter name being edited takes Enter first, whichever control has the focus; only then
        // does Enter in the list start a new layer.
        if (s.treeLabelEditing)
            return {A::kEndTreeEditKeep, 0};
        if (inList && !s.listEditing)
            return {A::kCommand, QmManagerId::kNewLayer};
        return {};
    case Qt::Key_Delete:
        // The list is asked before the tree, so Delete removes filters only while the tree has the
        // focus.
        if (inList && !s.listEditing)
            return {A::kCommand, QmManagerId::kDeleteLayers};
        if (inTree && !s.treeLabelEditing)
            return {A::kCommand, QmManagerId::kDeleteFilter};
        return {};
    case Qt::Key_F2:
        // Exactly one selected layer: with none or several, F2 in the list is passed on.
        if (inList && !s.listEditing && s.selectedLayers == 1)
            return {A::kRenameLayer, 0};
        if (inTree && !s.treeLabelEditing)
            return {A::kCommand, QmManagerId::kRenameFilter};
        return {};
    case Qt::Key_Escape:
        if (s.treeLabelEditing)
            return {A::kEndTreeEditDiscard, 0};
        // An edit in the list ends through its own editor.
        if (s.listEditing)
            return {};
        // In the palette Escape is swallowed; the modal window passes it on to the dialog's usual
        // handling.
        return s.palette ? QmManagerKeyResult{A::kSwallow, 0} : QmManagerKeyResult{};
    default:
        return {};
    }
}

// Only palette keys decided while the list has the focus get the busy check: Alt+N typed with the
// tree focused gives false even though it is a command.
bool qmManagerKeyNeedsBusyCheck(const QmManagerKeyResult& result, const QmManagerKeyState& s) {
    if (!s.palette || s.focus != QmManagerFocus::kList)
        return false;
    return result.action == QmManagerKeyAction::kCommand ||
           result.action == QmManagerKeyAction::kRenameLayer;
}

// ---- Column sets -------------------------------------------------------------------------

QmManagerColumn* QmManagerColumnSet::find(int id) {
    // The first column with the id wins; nullptr when none has it.
    for (QmManagerColumn& c : columns)
        if (c.id == id)
            return &c;
    return nullptr;
}

const QmManagerColumn* QmManagerColumnSet::find(int id) const {
    // Reuses the non-const lookup; the search does not change the set.
    return const_cast<QmManagerColumnSet*>(this)->find(id);
}

std::vector<int> QmManagerColumnSet::displayOrder() const {
    std::vector<const QmManagerColumn*> sorted;
    for (const QmManagerColumn& c : columns)
        sorted.push_back(&c);
    // Stable, so columns sharing a place keep their table order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->index < b->index; });
    std::vector<int> ids;
    for (const QmManagerColumn* c : sorted)
        ids.push_back(c->id);
    return ids;
}

bool QmManagerColumnSet::sameLayout(const QmManagerColumnSet& other) const {
    // Compares entry by entry in table order, so both sets must list their columns in the same
    // order; ids and titles are not compared.
    if (viewport != other.viewport || columns.size() != other.columns.size())
        return false;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].width != other.columns[i].width ||
            columns[i].index != other.columns[i].index)
            return false;
    return true;
}

QmManagerColumnSet qmDefaultManagerColumnSet(bool viewport) {
    QmManagerColumnSet set;
    set.viewport = viewport;
    int index = 0;
    for (const ColumnDefault& d : kColumns) {
        // The global set leaves out the viewport freeze column, giving 12 columns with ids and
        // places 0 to 11.
        if (d.titleId == QmRes::kColVpFreeze && !viewport)
            continue;
        // A column's id and its default place are the same running number.
        set.columns.push_back({index, d.widthValue, d.indexValue, d.titleId, index,
                               viewport ? d.viewportWidth : d.globalWidth});
        ++index;
    }
    // In the viewport set the description (counted 11th) and the viewport freeze column (counted
    // 12th) get the QmLayerColumn extra ids as both id and place.
    if (viewport) {
        for (QmManagerColumn& c : set.columns) {
            if (c.titleId == QmRes::kColDescription)
                c.id = c.index = QmLayerColumn::kExtra12;
            else if (c.titleId == QmRes::kColVpFreeze)
                c.id = c.index = QmLayerColumn::kExtra11;
        }
    }
    return set;
}

std::string qmManagerColumnSetKey(const std::string& settingsKey, bool palette, bool viewport) {
    return settingsKey + (palette ? "\\QmLayerPropManagerPalette" : "\\QmLayerPropManagerDlg") +
           (viewport ? "\\ViewportColumnSets" : "\\GlobalColumnSets");
}

QmManagerColumnSet qmLoadManagerColumnSet(const std::string& settingsKey, bool palette,
                                          bool viewport) {
    const QmManagerColumnSet defaults = qmDefaultManagerColumnSet(viewport);
    // No settings key means nothing to read; the defaults come back with stored false.
    if (settingsKey.empty())
        return defaults;
    BriskoRegKey key;
    if (key.open(qmManagerColumnSetKey(settingsKey, palette, viewport)) != Morv::eOk)
        return defaults;
    QmManagerColumnSet set = defaults;
    for (QmManagerColumn& c : set.columns) {
        // One missing or bad value, or a negative width, discards every value already read for
        // this set, not just that column.
        if (!readNumber(key, c.widthValue, c.width) || !readNumber(key, c.indexValue, c.index) ||
            c.width < 0)
            return defaults;
    }
    // Two columns on one place would leave another place empty: the header could not show
    // the set, so a damaged set counts as none.
    std::vector<int> places;
    for (const QmManagerColumn& c : set.columns)
        places.push_back(c.index);
    // Sorted places must be exactly 0..n-1: places 0, 2, 2, ... fail at the second entry (2 != 1)
    // and the defaults are returned.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i] != static_cast<int>(i))
            return defaults;
    // Marked stored only when every value passed both checks.
    set.stored = true;
    return set;
}

bool qmSaveManagerColumnSets(const std::string& settingsKey, bool palette,
                             const QmManagerColumnSet& global, const QmManagerColumnSet& viewport) {
    if (settingsKey.empty())
        return false;
    // The key path comes from each set's own viewport flag, not from the parameter it was passed
    // as; a failure while writing the global set leaves the viewport set unwritten.
    for (const QmManagerColumnSet* set : {&global, &viewport}) {
        BriskoRegKey key;
        if (key.create(qmManagerColumnSetKey(settingsKey, palette, set->viewport)) != Morv::eOk)
            return false;
        for (const QmManagerColumn& c : set->columns) {
            // Plain decimal text, the form readNumber reads back.
            if (key.setString(c.widthValue, std::to_string(c.width)) != Morv::eOk ||
                key.setString(c.indexValue, std::to_string(c.index)) != Morv::eOk)
                return false;
        }
    }
    return true;
}

// ---- Window settings ---------------------------------------------------------------------

std::string qmLayerDialogSectionKey() {
    BriskoHostServices* host = briskoHostServices();
    const std::string root = host->userRegistryProductRootKey();
    const std::string profile = host->currentProfileName();
    // Without a current profile the section sits directly below the product root; otherwise it
    // sits below "Profiles\<name>".
    if (profile.empty())
        return root + "\\LayerDialog";
    return root + "\\Profiles\\" + profile + "\\LayerDialog";
}

std::string qmReadLayerDialogValue(const char* name) {
    BriskoRegKey key;
    std::string value;
    // A key that cannot be opened and a value that cannot be read both come back as empty text.
    if (key.open(qmLayerDialogSectionKey()) != Morv::eOk || key.getString(name, value) != Morv::eOk)
        return {};
    return value;
}

bool qmWriteLayerDialogValue(const char* name, const std::string& value) {
    BriskoRegKey key;
    // The value is written only when the section key could be created.
    return key.create(qmLayerDialogSectionKey()) == Morv::eOk &&
           key.setString(name, value) == Morv::eOk;
}

// Skips spaces and tabs, takes one sign, then digits up to the first other character: "-12abc"
// gives -12, while "abc" and "+" give 0.
int qmLeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Screen coordinates are far below this; a longer run of digits is kept in range.
        if (value > 1000000000)
            value = 1000000000;
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<QmRect> qmParseWindowRect(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // The first three fields end at the next space and the fourth takes the rest; "10 20 300
        // 400" gives left 10, top 20, width 300, height 400. Two spaces in a row make an empty
        // field, which reads as 0.
        const std::size_t blank = i < 3 ? text.find(' ') : std::string_view::npos;
        parts[i] = qmLeadingNumber(text.substr(0, blank));
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    // A window of no size cannot be shown; such a value is no place to restore.
    if (parts[2] <= 0 || parts[3] <= 0)
        return std::nullopt;
    return QmRect{parts[0], parts[1], parts[2], parts[3]};
}

std::string qmFormatWindowRect(const QmRect& r) {
    char text[64];
    // Four ints take at most 11 characters each, plus three spaces, which fits in 64.
    std::snprintf(text, sizeof text, "%d %d %d %d", r.left, r.top, r.width, r.height);
    return text;
}

QmRect qmPlaceManagerWindow(const std::optional<QmRect>& saved, const std::vector<QmRect>& monitors,
                            const QmRect& parent, int width, int height) {
    // Only the saved top-left corner is tested, with contains excluding the right and bottom
    // edges; the rest of the window may lie off every monitor.
    if (saved) {
        for (const QmRect& m : monitors)
            if (m.contains(saved->left, saved->top))
                return *saved;
    }
    // Example: parent {0, 0, 1000, 800} and size 600 x 400 give left 200 and top 205; a window
    // larger than its parent gets a smaller left or top than the parent's.
    return {parent.left + (parent.width - width) / 2, parent.top + (parent.height - height) / 2 + 5,
            width, height};
}

// ---- Delete ------------------------------------------------------------------------------

QmDeleteLayersResult qmDeleteLayers(QmLayerPropManager& manager,
                                    const std::vector<const QmLayerEntry*>& selection) {
    QmDeleteLayersResult result;
    // Called once, before any DeleteLayer call.
    manager.EnsureUsageData();
    // The ids first: a deleted layer's entry leaves the snapshot with its row.
    std::vector<KtDbObjectId> ids;
    // Null entries in the selection are skipped.
    for (const QmLayerEntry* entry : selection)
        if (entry)
            ids.push_back(entry->objectId);
    for (const KtDbObjectId id : ids) {
        // A layer the manager refuses is only counted; it appears in no group removal and not in
        // deleted.
        if (manager.DeleteLayer(id) != Morv::eOk) {
            ++result.refused;
            continue;
        }
        result.deleted.push_back(id);
        // Walks up from the current filter while each filter is a user-made group and removes the
        // id from each; the walk ends at the first filter that is not one.
        for (KtLyLayerFilter* f = manager.GetCurrentFilter(); isUserGroup(f); f = f->parent())
            static_cast<KtLyLayerGroup*>(f)->removeLayerId(id);
    }
    return result;
}

// Examples: mark 7 with 5 rows left gives 4, mark -1 with 3 rows gives 0, and no rows give -1.
int qmRowAfterDelete(int previousMark, int rowCount) {
    if (rowCount <= 0)
        return -1;
    return std::clamp(previousMark, 0, rowCount - 1);
}
