#pragma once

// The filter tree of the Layer Properties Manager without its window: the drawing's layer
// filters as a tree of plain nodes (text, image, expansion), the selected filter, and the
// operations on filters that the tree's menu, keys, in-place editing and drops start. The
// layer list, the search box, the status lines, the busy check, the palette's edit scope
// and the filter properties dialog are reached through the hooks the manager window sets.

#include "KtDbObjectId.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;
class KtLyLayerFilter;
class QmLayerPropManager;
struct QmLayerEntry;

// Images of the tree's image strip.
enum QmFilterTreeImage : int {
    kQmFilterImageRoot = 3,
    kQmFilterImageXref = 16,
    kQmFilterImageGroup = 27,
    kQmFilterImageOther = 29,
};

// One item of the tree: a filter of the manager's tree and what the tree shows for it.
struct QmFilterTreeNode {
    KtLyLayerFilter* filter = nullptr;
    std::string text;
    int image = kQmFilterImageOther;
    bool expanded = false;
    // Kept with the text, so that a window never reaches into a filter to paint: whether
    // the filter may be renamed and whether dropped layers go into it.
    bool renamable = false;
    bool takesLayers = false;
    QmFilterTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<QmFilterTreeNode>> children;

    // The place among its siblings (0 for the root).
    std::size_t row() const;
};

// Told of every change to the nodes, around it, so that an item model can emit exact
// signals. A node handed to a call stays valid until it is reported removed or reset.
class QmFilterTreeListener {
public:
    virtual ~QmFilterTreeListener() = default;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
    virtual void aboutToInsert(QmFilterTreeNode* parent, std::size_t row) = 0;
    virtual void inserted() = 0;
    virtual void aboutToRemove(QmFilterTreeNode* parent, std::size_t row) = 0;
    virtual void removed() = 0;
    virtual void changed(QmFilterTreeNode* node) = 0;
    // The selected node is now this one (null: none); the view follows.
    virtual void selectionMoved(QmFilterTreeNode* node) = 0;
    // The node's expansion changed by the tree's own doing (a fill, a new filter).
    virtual void expansionChanged(QmFilterTreeNode* node) = 0;
};

// What the tree asks of the manager window. Empty callables: never busy, no edit scope,
// no dialog (a new property filter is then taken back), an empty search, no invert, and
// nothing shown.
struct QmFilterTreeHooks {
    // Palette: the busy check; shows the refusal and answers true when the document is busy.
    std::function<bool()> refuseWhenBusy;
    // Palette: the edit scope around a change; takeMark tells whether its mark is taken.
    std::function<void(bool takeMark)> beginEditScope;
    std::function<void()> endEditScope;
    // The filter properties dialog on a property filter; true when it ended with OK.
    std::function<bool(KtLyLayerFilter*)> runFilterDialog;
    // The search box: its text, and clearing it.
    std::function<std::string()> searchText;
    std::function<void()> clearSearch;
    // The state of the invert-filter check box.
    std::function<bool()> invertFlag;
    // The layers the list shows now.
    std::function<void(const std::vector<const QmLayerEntry*>&)> showLayers;
    // After a new selection filled the list: when the list selects nothing, select and
    // focus its first row.
    std::function<void()> selectFirstLayerIfNone;
    // The status line (string 1853) and the current-layer line (string 1852).
    std::function<void(const std::string&)> showStatus;
    std::function<void(const std::string&)> showCurrentLayer;
};

// Which entries of the tree's context menu are enabled for a filter.
struct QmFilterTreeMenuState {
    bool viewportEntries = true;    // the viewport submenu (position 2) and 1831
    bool newPropertyFilter = false; // 1832
    bool newGroupFilter = false;    // 1833
    bool convertToGroup = false;    // 1834
    bool rename = false;            // 1835
    bool deleteFilter = false;      // 1836
    bool properties = false;        // 1840
};

class QmFilterTreeCore {
public:
    enum FillMode { kExpandAll = 0, kKeepExpansion = 1, kRootOnly = 2 };

    explicit QmFilterTreeCore(QmLayerPropManager& manager);
    ~QmFilterTreeCore();
    QmFilterTreeCore(const QmFilterTreeCore&) = delete;
    QmFilterTreeCore& operator=(const QmFilterTreeCore&) = delete;

    void setHooks(QmFilterTreeHooks hooks) { hooks_ = std::move(hooks); }
    // The dialog run when the hooks name none (the tree window sets the module's own).
    void setDefaultFilterDialog(std::function<bool(KtLyLayerFilter*)> run) {
        defaultDialog_ = std::move(run);
    }
    const QmFilterTreeHooks& hooks() const { return hooks_; }
    // Not owned; null for none.
    void setListener(QmFilterTreeListener* listener) { listener_ = listener; }
    // Palette mode: busy checks, edit scopes and publishing after each change.
    void setPaletteMode(bool palette) { palette_ = palette; }
    bool isPaletteMode() const { return palette_; }
    QmLayerPropManager& manager() const { return manager_; }

    // ---- The nodes -----------------------------------------------------------------------
    QmFilterTreeNode* root() const { return root_.get(); }
    QmFilterTreeNode* selected() const { return selected_; }
    QmFilterTreeNode* nodeOf(const KtLyLayerFilter* filter) const;
    // The root filter as of the last fill (the use-current-filter flag compares with it).
    KtLyLayerFilter* filledRoot() const { return filledRoot_; }

    // Rebuilds the nodes from the manager's filters; the current filter's node is selected
    // without the selection's actions (the caller fills the list).
    void Fill(FillMode mode);
    // The filters changed in the drawing: loads them again and fills in mode 1.
    void ReloadFilters();
    // The view expanded or collapsed a node.
    void SetExpanded(QmFilterTreeNode* node, bool expanded);

    // ---- The mark flag -------------------------------------------------------------------
    // Set by a button press or a key in the tree and before the module selects an item it
    // inserted or deletes one; the next selection takes the edit scope's mark and clears it.
    void SetMarkFlag() { markFlag_ = true; }
    bool MarkFlag() const { return markFlag_; }

    // ---- Selection and the list ----------------------------------------------------------
    // The user selected a node. False when the busy check refused it (the view goes back to
    // the node selected before).
    bool Select(QmFilterTreeNode* node);
    // Fills the list from the current filter, the search text and the invert flag, and
    // updates the two status lines.
    void FillList();
    // The layers the list shows for the current filter and this search text.
    std::vector<const QmLayerEntry*> ListedLayers(std::string_view search, bool invert) const;
    std::string StatusLine(std::size_t listed) const;
    std::string CurrentLayerLine() const;
    // Palette: the invert and use-current flags and the filters written to the drawing.
    void PublishFilters();

    // ---- Operations ----------------------------------------------------------------------
    QmFilterTreeMenuState MenuState(const QmFilterTreeNode* node, bool modelSpace) const;
    // Under parent (null: the root). The new node, selected; null when refused or failed.
    // After a new group filter the view starts renaming it.
    QmFilterTreeNode* NewGroupFilter(QmFilterTreeNode* parent);
    QmFilterTreeNode* NewPropertyFilter(QmFilterTreeNode* parent);
    // The filter properties dialog on a property filter; true when it ended with OK.
    bool FilterProperties(QmFilterTreeNode* node);
    bool ConvertToGroupFilter(QmFilterTreeNode* node);
    bool DeleteFilter(QmFilterTreeNode* node);
    // The end of an in-place edit: the typed text as the user left it. True when renamed;
    // the refusals are told to the user.
    bool Rename(QmFilterTreeNode* node, std::string_view typed);
    // Whether dropped layers would go into this node's filter (a group the user made).
    bool AcceptsDrop(const QmFilterTreeNode* node) const;
    // Layers dropped on a node: added to its group and to the groups above it.
    bool DropLayers(QmFilterTreeNode* node, const std::vector<KtDbObjectId>& layers);

private:
    class EditScope;
    bool busy() const;
    std::unique_ptr<QmFilterTreeNode> makeNode(KtLyLayerFilter* filter, QmFilterTreeNode* parent,
                                               QmFilterTreeNode*& current) const;
    QmFilterTreeNode* insertSorted(QmFilterTreeNode* parent, KtLyLayerFilter* filter);
    void removeNode(QmFilterTreeNode* node);
    void moveSelection(QmFilterTreeNode* node);
    void expand(QmFilterTreeNode* node);
    bool runDialog(KtLyLayerFilter* filter);
    void reportChanged(QmFilterTreeNode* node);
    static void describe(QmFilterTreeNode& node, KtLyLayerFilter* filter);

    QmLayerPropManager& manager_;
    QmFilterTreeHooks hooks_;
    std::function<bool(KtLyLayerFilter*)> defaultDialog_;
    QmFilterTreeListener* listener_ = nullptr;
    std::unique_ptr<QmFilterTreeNode> root_;
    QmFilterTreeNode* selected_ = nullptr;
    KtLyLayerFilter* filledRoot_ = nullptr;
    bool palette_ = false;
    bool markFlag_ = false;
};

// The image a filter shows in the tree (not the root's).
int qmFilterTreeImage(const KtLyLayerFilter* filter);
// A text with "%s" and "%d" conversions filled in order from the given texts ("%%" is a
// percent sign); any other character stays as it is. Never a printf format.
std::string qmFormatResource(std::string_view format, const std::vector<std::string>& args);

// The check for too many stored layer filters, run when the manager binds a drawing and
// before its filters are loaded ("LAYERFILTERALERT": 1 deletes them all, 2 asks when there
// are more than 128 and more than layers).
void qmCheckExcessLayerFilters(KtDbDatabase* db);
// The layers of the drawing (erased ones skipped) and the stored filters (the entries of
// "ACAD_LAYERFILTERS" and "ACLYDICTIONARY" in the layer table's extension dictionary).
std::size_t qmCountLayers(KtDbDatabase* db);
std::size_t qmCountStoredLayerFilters(KtDbDatabase* db);
// Removes both entries from the layer table's extension dictionary, with what they hold.
void qmDeleteAllLayerFilters(KtDbDatabase* db);
