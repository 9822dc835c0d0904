/*
 * Keeps the filter tree as nodes that mirror the manager's filter hierarchy, and carries out each
 * tree operation on both. Fill rebuilds all nodes from the root filter, sorted without regard to
 * case, and sets their expansion by mode. After that, operations change the filters first and then
 * patch only the nodes they touch, telling the listener before and after each structural change.
 * Selecting a node makes its filter current and refills the layer list through the hooks; in
 * palette mode each change runs inside an edit scope and republishes the filters. File-level
 * helpers count, delete and check the filters stored in the layer table's extension dictionary.
 */
#include "filtertree/QmFilterTreeCore.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtEdSysVar.h"
#include "KtEdWildcard.h"
#include "KtLyLayerFilter.h"
#include "KtLyLayerFilterManager.h"
#include "KtUtUniString.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "layers/QmNameCheck.h"
#include "manager/QmLayerPropManager.h"

#include <algorithm>
#include <unordered_set>

namespace {

// These are the two dictionary keys under the layer table's extension dictionary. Counting and
// deleting treat both alike.
constexpr const char* kFiltersKey = "ACLYDICTIONARY";
constexpr const char* kMirrorKey = "ACAD_LAYERFILTERS";

// The warning asked with "LAYERFILTERALERT" 2, when the resource library lacks its texts.
constexpr const char* kExcessCaptionFallback = "Layer - Excess Layer Filters";
constexpr const char* kExcessMessageFallback =
    "There are more layer filters in this drawing than layers.Extra layer filters might have "
    "been created in error.Too many layer filters can result in slower performance.\nWhat do "
    "you want to do?\n\nChoose yes to delete all layer filters (recommended) \n\nChoose no to "
    "retain all layer filters";

std::string_view trimmed(std::string_view s) {
    // Only space, tab, CR and LF are stripped, and only at the two ends. For example, "  a b \n"
    // becomes "a b".
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string moduleText(int id, const char* fallback) {
    // An empty library string means no text for the id, so the built-in words are used.
    std::string text = LoadModuleString(id);
    return text.empty() ? std::string(fallback) : text;
}

// A group filter the user made: dropped and new layers go into it and the groups above.
KtLyLayerGroup* userGroup(KtLyLayerFilter* filter) {
    // The filter must be an id filter, must not be dynamically generated, and must really be a
    // KtLyLayerGroup. If any one of these fails, the result is null, and so is the node's
    // takesLayers.
    if (!filter || !filter->isIdFilter() || filter->dynamicallyGenerated())
        return nullptr;
    return dynamic_cast<KtLyLayerGroup*>(filter);
}

bool isWithin(const KtLyLayerFilter* filter, const KtLyLayerFilter* ancestor) {
    // A filter counts as within itself. A null filter is within nothing.
    for (; filter; filter = filter->parent())
        if (filter == ancestor)
            return true;
    return false;
}

// The tree's own sort: without regard to case, ties in the order of the plain texts.
void sortChildren(QmFilterTreeNode& node) {
    // Children are sorted before their parent's list, depth first. Texts that fold to the same
    // string are ordered by their plain bytes, so the result does not depend on the input order.
    for (auto& child : node.children)
        sortChildren(*child);
    std::stable_sort(node.children.begin(), node.children.end(), [](const auto& a, const auto& b) {
        const std::string fa = ktdbFoldCase(a->text);
        const std::string fb = ktdbFoldCase(b->text);
        return fa != fb ? fa < fb : a->text < b->text;
    });
}

// This uses the same order as sortChildren, so insertSorted places a new node exactly where a
// fresh Fill would.
bool sortsBefore(const std::string& a, const std::string& b) {
    const std::string fa = ktdbFoldCase(a);
    const std::string fb = ktdbFoldCase(b);
    return fa != fb ? fa < fb : a < b;
}

template <class F> void forEachNode(QmFilterTreeNode* node, const F& f) {
    if (!node)
        return;
    // Preorder: each node is visited before its children. A null node visits nothing.
    f(node);
    for (auto& child : node->children)
        forEachNode(child.get(), f);
}

// Moves the nested filters of one filter under another, one by one, in their order; a
// filter the target refuses goes back to where it was.
void moveNested(KtLyLayerFilter* from, KtLyLayerFilter* to) {
    for (KtLyLayerFilter* child : from->getNestedFilters()) {
        std::unique_ptr<KtLyLayerFilter> taken;
        // A child that cannot be removed is skipped and stays in from.
        if (from->removeNested(child, &taken) != Morv::eOk)
            continue;
        // The child is re-added only when the refused addNested left it in taken. If nothing is
        // left, there is nothing to return.
        if (to->addNested(std::move(taken)) != Morv::eOk && taken)
            from->addNested(std::move(taken));
    }
}

} // namespace

std::size_t QmFilterTreeNode::row() const {
    // The root has row 0. A node missing from its parent's children also gives 0.
    if (!parent)
        return 0;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return i;
    return 0;
}

int qmFilterTreeImage(const KtLyLayerFilter* filter) {
    // Id filters get the group image and xref filters the xref image; any other filter gets the
    // default. Fill gives the root its own image afterwards.
    if (filter && filter->isIdFilter())
        return kQmFilterImageGroup;
    if (isKtLyXrefFilter(filter))
        return kQmFilterImageXref;
    return kQmFilterImageOther;
}

std::string qmFormatResource(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // "%%" becomes "%". Both %s and %d take the next argument in order, whatever the letter.
        // Any other sequence, or a trailing %, is copied unchanged. For example, "%s of %d" with
        // {"A", "3"} gives "A of 3".
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c == 's' || c == 'd') {
                // A missing argument adds nothing but still uses up its slot, so later
                // placeholders keep their positions.
                if (next < args.size())
                    out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// The palette's edit scope around one change; nothing in the modal dialog.
class QmFilterTreeCore::EditScope {
public:
    EditScope(const QmFilterTreeCore& core, bool takeMark) : core_(core) {
        // The scope is active only in palette mode, and only when both hooks are set, so a begin
        // is never left without its end.
        active_ = core.palette_ && core.hooks_.beginEditScope && core.hooks_.endEditScope;
        if (active_)
            core.hooks_.beginEditScope(takeMark);
    }
    ~EditScope() {
        // The scope ends on every return path of the function that opened it, including early
        // failures.
        if (active_)
            core_.hooks_.endEditScope();
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    const QmFilterTreeCore& core_;
    bool active_ = false;
};

QmFilterTreeCore::QmFilterTreeCore(QmLayerPropManager& manager) : manager_(manager) {}

QmFilterTreeCore::~QmFilterTreeCore() = default;

bool QmFilterTreeCore::busy() const {
    return palette_ && hooks_.refuseWhenBusy && hooks_.refuseWhenBusy();
}

QmFilterTreeNode* QmFilterTreeCore::nodeOf(const KtLyLayerFilter* filter) const {
    // The search is preorder and the first match wins. The result is null when the filter has no
    // node, for example before the first Fill.
    QmFilterTreeNode* found = nullptr;
    forEachNode(root_.get(), [&](QmFilterTreeNode* n) {
        if (!found && n->filter == filter)
            found = n;
    });
    return found;
}

// ---- Filling -----------------------------------------------------------------------------

std::unique_ptr<QmFilterTreeNode> QmFilterTreeCore::makeNode(KtLyLayerFilter* filter,
                                                             QmFilterTreeNode* parent,
                                                             QmFilterTreeNode*& current) const {
    // The tree is built recursively, and current is set to the node of the manager's current
    // filter. Null nested filters are skipped.
    auto node = std::make_unique<QmFilterTreeNode>();
    describe(*node, filter);
    node->parent = parent;
    if (filter == manager_.GetCurrentFilter())
        current = node.get();
    for (KtLyLayerFilter* child : filter->getNestedFilters())
        if (child)
            node->children.push_back(makeNode(child, node.get(), current));
    return node;
}

void QmFilterTreeCore::describe(QmFilterTreeNode& node, KtLyLayerFilter* filter) {
    // Every node field that mirrors the filter is set here, so Fill, insertSorted and the
    // conversion to a group all describe a node the same way.
    node.filter = filter;
    node.text = filter->name();
    node.image = qmFilterTreeImage(filter);
    node.renamable = filter->allowRename();
    node.takesLayers = userGroup(filter) != nullptr;
}

void QmFilterTreeCore::Fill(FillMode mode) {
    std::unordered_set<std::string> keptOpen;
    // Open nodes are remembered by their text. After the refill, a node with children reopens when
    // any node with the same text was open before.
    if (mode == kKeepExpansion)
        forEachNode(root_.get(), [&](QmFilterTreeNode* n) {
            if (n->expanded && !n->children.empty())
                keptOpen.insert(n->text);
        });

    // The listener's reset comes before the nodes are freed, so Qt drops its indexes before they
    // would point at freed memory.
    if (listener_)
        listener_->aboutToReset();
    // The selection is cleared before the root is freed, so it never points into the old tree.
    selected_ = nullptr;
    root_.reset();
    filledRoot_ = manager_.GetRootFilter();
    QmFilterTreeNode* current = nullptr;
    if (filledRoot_) {
        root_ = makeNode(filledRoot_, nullptr, current);
        sortChildren(*root_);
        root_->image = kQmFilterImageRoot;
        forEachNode(root_.get(), [&](QmFilterTreeNode* n) {
            const bool parent = !n->children.empty();
            switch (mode) {
            // Only nodes with children are marked expanded. kRootOnly opens the root alone.
            case kExpandAll:
                n->expanded = parent;
                break;
            case kKeepExpansion:
                n->expanded = parent && keptOpen.count(n->text) > 0;
                break;
            case kRootOnly:
                n->expanded = n == root_.get();
                break;
            }
        });
    }
    if (listener_)
        listener_->reset();
    // The selection a fill makes is no user's: it leaves the mark flag alone.
    moveSelection(current);
}

void QmFilterTreeCore::ReloadFilters() {
    // The manager reloads the filters from the drawing. The tree is then refilled with its
    // expansion kept, and the list is refreshed.
    manager_.LoadFilters();
    Fill(kKeepExpansion);
    FillList();
}

void QmFilterTreeCore::SetExpanded(QmFilterTreeNode* node, bool expanded) {
    // This comes from the view itself, so the listener is not told.
    if (node)
        node->expanded = expanded;
}

void QmFilterTreeCore::moveSelection(QmFilterTreeNode* node) {
    selected_ = node;
    if (listener_)
        listener_->selectionMoved(node);
}

void QmFilterTreeCore::expand(QmFilterTreeNode* node) {
    // The listener is told only when the node actually changes from closed to open.
    if (!node || node->expanded)
        return;
    node->expanded = true;
    if (listener_)
        listener_->expansionChanged(node);
}

void QmFilterTreeCore::reportChanged(QmFilterTreeNode* node) {
    if (listener_)
        listener_->changed(node);
}

QmFilterTreeNode* QmFilterTreeCore::insertSorted(QmFilterTreeNode* parent,
                                                 KtLyLayerFilter* filter) {
    auto node = std::make_unique<QmFilterTreeNode>();
    describe(*node, filter);
    node->parent = parent;
    auto& siblings = parent->children;
    // The node goes before the first sibling it sorts before, so an equal text goes after the
    // existing one. For example, siblings "A" and "C" with the new text "B" give row 1. The parent
    // must not be null.
    const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& sibling) {
        return sortsBefore(node->text, sibling->text);
    });
    const auto row = static_cast<std::size_t>(at - siblings.begin());
    if (listener_)
        listener_->aboutToInsert(parent, row);
    QmFilterTreeNode* raw = node.get();
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(row), std::move(node));
    if (listener_)
        listener_->inserted();
    return raw;
}

void QmFilterTreeCore::removeNode(QmFilterTreeNode* node) {
    // The root has no parent and is never removed here.
    QmFilterTreeNode* parent = node ? node->parent : nullptr;
    if (!parent)
        return;
    bool selectedInside = false;
    forEachNode(node,
                [&](QmFilterTreeNode* n) { selectedInside = selectedInside || n == selected_; });
    // The selection is dropped when it lies in the removed subtree, so it never points at a freed
    // node.
    if (selectedInside)
        selected_ = nullptr;
    const std::size_t row = node->row();
    if (listener_)
        listener_->aboutToRemove(parent, row);
    // The erase frees the node and its whole subtree.
    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(row));
    if (listener_)
        listener_->removed();
}

// ---- Selection and the list --------------------------------------------------------------

bool QmFilterTreeCore::Select(QmFilterTreeNode* node) {
    if (!node || !node->filter)
        return false;
    // While busy, a selection is refused and the view goes back to the old node.
    if (busy())
        return false;
    // The mark is consumed by this selection, so only the first selection after a press or key
    // takes it.
    const bool takeMark = markFlag_;
    markFlag_ = false;
    EditScope scope(*this, takeMark);
    moveSelection(node);
    // The node is selected before the filter becomes current, so the listener already shows the
    // new selection.
    manager_.SetCurrentFilter(node->filter);

    // Usage data is generated only in palette mode, only for the in-use filter, and only when
    // "SHOWLAYERUSAGE" reads 1.
    if (palette_ && isKtLyInUseFilter(node->filter)) {
        int showUsage = 0;
        KtDbDatabase* db = manager_.GetDatabase();
        if (db && ktedGetVarInt("SHOWLAYERUSAGE", showUsage) == kRtNorm && showUsage == 1) {
            KtDbLayerTable* table = nullptr;
            if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) == Morv::eOk) {
                table->generateUsageData();
                table->close();
            }
        }
    }

    // A non-empty search is cleared before the list is refilled for the newly selected filter.
    if (hooks_.searchText && hooks_.clearSearch && !hooks_.searchText().empty())
        hooks_.clearSearch();
    FillList();
    if (hooks_.selectFirstLayerIfNone)
        hooks_.selectFirstLayerIfNone();
    if (palette_)
        PublishFilters();
    return true;
}

std::vector<const QmLayerEntry*> QmFilterTreeCore::ListedLayers(std::string_view search,
                                                                bool invert) const {
    KtLyLayerFilter* current = manager_.GetCurrentFilter();
    if (search.empty() || search == "/*")
        return manager_.FilterLayers(current, invert);

    // The search is the name condition NAME=="text": the text, trimmed, as a wildcard
    // pattern over layer names. It is matched against the names the list shows before the
    // current filter opens any record, so that only the layers whose names match are read
    // (one key must not read every layer twice), and it is never spliced into an expression,
    // where a double quote, " OR " or " AND " in the text would make other terms of it.
    const KtEdWildcardMatcher pattern(trimmed(search));
    const QmLayerSnapshot& rows = manager_.Snapshot();
    std::vector<const QmLayerEntry*> named;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (pattern.matches(rows.row(i).name()))
            named.push_back(&rows.row(i).entry());
    // The layers whose names match are then narrowed to those the current filter lets through.
    const std::vector<const QmLayerEntry*> matching = manager_.FilterLayerList(named, current);
    if (!invert)
        return matching;

    // An inverted search lists every entry whose object id is not among the matches. For example,
    // entries A, B and C with matches {A} give B and C, so the list shows the layers that fail
    // either the name or the filter.
    std::unordered_set<KtDbObjectId> shown;
    for (const QmLayerEntry* entry : matching)
        shown.insert(entry->objectId);
    std::vector<const QmLayerEntry*> rest;
    for (const QmLayerEntry* entry : manager_.GetEntries())
        if (!shown.count(entry->objectId))
            rest.push_back(entry);
    return rest;
}

void QmFilterTreeCore::FillList() {
    // Without a database the list is left as it is. Each hook is optional, and an unset hook is
    // skipped.
    if (!manager_.GetDatabase())
        return;
    const std::string search = hooks_.searchText ? hooks_.searchText() : std::string();
    const bool invert = hooks_.invertFlag && hooks_.invertFlag();
    const std::vector<const QmLayerEntry*> layers = ListedLayers(search, invert);
    if (hooks_.showLayers)
        hooks_.showLayers(layers);
    if (hooks_.showCurrentLayer)
        hooks_.showCurrentLayer(CurrentLayerLine());
    if (hooks_.showStatus)
        hooks_.showStatus(StatusLine(layers.size()));
}

std::string QmFilterTreeCore::StatusLine(std::size_t listed) const {
    // The status names the selected node or, when none is selected, the current filter. It also
    // gives the number of listed layers and the total in the snapshot.
    std::string text;
    if (selected_)
        text = selected_->text;
    else if (const KtLyLayerFilter* current = manager_.GetCurrentFilter())
        text = current->name();
    return qmFormatResource(
        LoadModuleString(QmRes::kManagerStatusLine),
        {text, std::to_string(listed), std::to_string(manager_.Snapshot().size())});
}

std::string QmFilterTreeCore::CurrentLayerLine() const {
    KtDbDatabase* db = manager_.GetDatabase();
    std::string name;
    KtDbLayerTableRecord* layer = nullptr;
    // If the current layer cannot be opened, the name stays empty and the line still appears.
    if (db && ktdbOpenObject(layer, db->clayer(), KtDb::kForRead) == Morv::eOk) {
        name = layer->name();
        layer->close();
    }
    return qmFormatResource(LoadModuleString(QmRes::kManagerCurrentLayer), {name});
}

void QmFilterTreeCore::PublishFilters() {
    if (!palette_)
        return;
    // The flags are set before the filters are saved. The use-current flag is true whenever the
    // current filter is not the root.
    ktedSetInvertLayerFilterFlag(hooks_.invertFlag && hooks_.invertFlag());
    ktedSetUseCurrentFilterFlag(manager_.GetCurrentFilter() != manager_.GetRootFilter());
    manager_.SaveFilters();
}

// ---- Operations --------------------------------------------------------------------------

QmFilterTreeMenuState QmFilterTreeCore::MenuState(const QmFilterTreeNode* node,
                                                  bool modelSpace) const {
    QmFilterTreeMenuState s;
    s.viewportEntries = !modelSpace;
    const KtLyLayerFilter* f = node ? node->filter : nullptr;
    // With no filter to judge, every entry is enabled.
    if (!f) {
        s.newPropertyFilter = s.newGroupFilter = s.convertToGroup = true;
        s.rename = s.deleteFilter = s.properties = true;
        return s;
    }
    const KtLyLayerFilter* parent = f->parent();
    s.newPropertyFilter = f->allowNested();
    // A group filter may be created only under an id filter or at the top of the tree.
    s.newGroupFilter = f->allowNested() && (f->isIdFilter() || !parent);
    bool nestedGenerated = false;
    for (const KtLyLayerFilter* child : f->getNestedFilters())
        nestedGenerated = nestedGenerated || child->dynamicallyGenerated();
    // Only a property filter the user can delete may become a group. Its parent must be a group or
    // generated, and none of its nested filters may be generated.
    s.convertToGroup = !f->isIdFilter() && !f->dynamicallyGenerated() && f->allowDelete() &&
                       parent && (parent->dynamicallyGenerated() || parent->isIdFilter()) &&
                       !nestedGenerated;
    s.rename = f->allowRename();
    s.deleteFilter = f->allowDelete();
    // The properties dialog defines a property filter: a group has no expression to edit.
    s.properties = f->allowDelete() && !f->isIdFilter();
    return s;
}

QmFilterTreeNode* QmFilterTreeCore::NewGroupFilter(QmFilterTreeNode* parent) {
    // A null parent means the root.
    if (!parent)
        parent = root_.get();
    if (!parent || !parent->filter || busy())
        return nullptr;
    auto group = std::make_unique<KtLyLayerGroup>();
    // The name is made unique from the base text. If it cannot be set, nothing is added.
    if (group->setName(manager_.UniqueFilterName(
            moduleText(QmRes::kGroupFilterBaseName, "Group Filter"))) != Morv::eOk)
        return nullptr;
    // The raw pointer is kept because addNested takes ownership of the group.
    KtLyLayerFilter* raw = group.get();
    if (parent->filter->addNested(std::move(group)) != Morv::eOk)
        return nullptr;
    QmFilterTreeNode* node = insertSorted(parent, raw);
    expand(parent);
    markFlag_ = true;
    // The mark makes this selection the user's. If Select refuses, for example while busy, the new
    // node is still shown as selected.
    if (!Select(node))
        moveSelection(node);
    return node;
}

QmFilterTreeNode* QmFilterTreeCore::NewPropertyFilter(QmFilterTreeNode* parent) {
    if (!parent)
        parent = root_.get();
    if (!parent || !parent->filter || busy())
        return nullptr;
    auto filter = std::make_unique<KtLyLayerFilter>();
    if (filter->setName(manager_.UniqueFilterName(
            moduleText(QmRes::kFilterBaseName, "Properties Filter"))) != Morv::eOk)
        return nullptr;
    KtLyLayerFilter* raw = filter.get();
    if (parent->filter->addNested(std::move(filter)) != Morv::eOk)
        return nullptr;
    // The old selection and current filter are saved before insertion, so a cancelled dialog can
    // restore them.
    QmFilterTreeNode* previous = selected_;
    KtLyLayerFilter* previousCurrent = manager_.GetCurrentFilter();
    QmFilterTreeNode* node = insertSorted(parent, raw);
    expand(parent);
    markFlag_ = true;
    if (!Select(node))
        moveSelection(node);

    // The dialog runs on a filter that is already in the tree and current, so its preview can use
    // the manager.
    const bool ok = runDialog(raw);
    if (!ok) {
        std::unique_ptr<KtLyLayerFilter> taken;
        // removeNested hands the filter back into taken, which frees it at the end of this block.
        parent->filter->removeNested(raw, &taken);
        // The filter must not stay current once it is gone, whatever the reselection does.
        manager_.SetCurrentFilter(previousCurrent);
        removeNode(node);
        node = nullptr;
        if (previous && !Select(previous))
            moveSelection(previous);
    } else {
        // The dialog may have renamed the filter, so the node's text is read again.
        node->text = raw->name();
        reportChanged(node);
    }
    {
        EditScope scope(*this, true);
        PublishFilters();
    }
    FillList();
    return node;
}

bool QmFilterTreeCore::runDialog(KtLyLayerFilter* filter) {
    // The hooks' dialog takes priority over the view's default. With neither set the result is
    // false, which counts as a cancel and removes a newly created filter.
    if (hooks_.runFilterDialog)
        return hooks_.runFilterDialog(filter);
    return defaultDialog_ && defaultDialog_(filter);
}

bool QmFilterTreeCore::FilterProperties(QmFilterTreeNode* node) {
    // Groups and generated filters have no properties, and a busy palette refuses.
    if (!node || !node->filter || node->filter->isIdFilter() ||
        node->filter->dynamicallyGenerated() || busy())
        return false;
    if (!runDialog(node->filter))
        return false;
    node->text = node->filter->name();
    reportChanged(node);
    {
        EditScope scope(*this, true);
        PublishFilters();
    }
    FillList();
    return true;
}

bool QmFilterTreeCore::ConvertToGroupFilter(QmFilterTreeNode* node) {
    KtLyLayerFilter* old = node ? node->filter : nullptr;
    KtLyLayerFilter* parent = old ? old->parent() : nullptr;
    if (!old || !parent || old->isIdFilter() || old->dynamicallyGenerated() || busy())
        return false;
    EditScope scope(*this, true);
    // The group keeps the old name and records the ids of the layers the old filter lets through
    // at this moment. For example, a property filter that passes 3 layers becomes a group holding
    // those 3.
    auto group = std::make_unique<KtLyLayerGroup>();
    if (group->setName(old->name()) != Morv::eOk)
        return false;
    for (const QmLayerEntry* entry : manager_.FilterLayers(old, false))
        group->addLayerId(entry->objectId);
    KtLyLayerGroup* raw = group.get();
    if (raw->allowNested())
        moveNested(old, raw);

    std::unique_ptr<KtLyLayerFilter> taken;
    // If removal fails, the nested filters are returned to the old filter and nothing else
    // changes.
    if (parent->removeNested(old, &taken) != Morv::eOk) {
        moveNested(raw, old);
        return false;
    }
    // If adding fails, the nested filters are returned and the old filter goes back into its
    // parent.
    if (parent->addNested(std::move(group)) != Morv::eOk) {
        moveNested(raw, old);
        parent->addNested(std::move(taken));
        return false;
    }
    // The current filter is moved to the group so it never points at the filter about to be freed.
    if (manager_.GetCurrentFilter() == old)
        manager_.SetCurrentFilter(raw);
    PublishFilters();
    // Nested filters the group could not take go with the old filter: their items too.
    while (!node->children.empty() && !isWithin(node->children.front()->filter, raw))
        removeNode(node->children.front().get());
    // The same node now stands for the group. Its nested nodes keep their filters, because those
    // filters were moved and not copied.
    describe(*node, raw);
    reportChanged(node);
    // The old filter is freed last, once no node points at it or at a nested filter it kept.
    taken.reset();
    return true;
}

bool QmFilterTreeCore::DeleteFilter(QmFilterTreeNode* node) {
    KtLyLayerFilter* filter = node ? node->filter : nullptr;
    KtLyLayerFilter* parent = filter ? filter->parent() : nullptr;
    if (!filter || !parent || filter->dynamicallyGenerated() || !filter->allowDelete() || busy())
        return false;
    // A selection inside the deleted subtree must move. The next selection is the next sibling,
    // else the previous one, else the parent. For example, deleting C from A, B, C selects B.
    bool selectedInside = false;
    forEachNode(node,
                [&](QmFilterTreeNode* n) { selectedInside = selectedInside || n == selected_; });
    QmFilterTreeNode* next = nullptr;
    if (selectedInside) {
        auto& siblings = node->parent->children;
        const std::size_t row = node->row();
        if (row + 1 < siblings.size())
            next = siblings[row + 1].get();
        else if (row > 0)
            next = siblings[row - 1].get();
        else
            next = node->parent;
    }
    {
        EditScope scope(*this, true);
        // The current filter must never point into the filters that go.
        const bool currentInside = isWithin(manager_.GetCurrentFilter(), filter);
        // On failure nothing has changed and the scope simply ends.
        if (parent->removeNested(filter) != Morv::eOk)
            return false;
        if (currentInside)
            manager_.SetCurrentFilter(parent);
        PublishFilters();
    }
    // The mark makes the reselection below count as the user's.
    markFlag_ = true;
    removeNode(node);
    if (next && !Select(next))
        moveSelection(next);
    return true;
}

bool QmFilterTreeCore::Rename(QmFilterTreeNode* node, std::string_view typed) {
    KtLyLayerFilter* filter = node ? node->filter : nullptr;
    if (!filter)
        return false;
    const std::string name = ktGetUniStringFromMIFCIF(trimmed(typed));
    // The messages run in order: an empty name, then an invalid one, then a name in use. The
    // checks for a filter that cannot be renamed, or a busy palette, come after them and stay
    // silent.
    if (name.empty()) {
        qmMessageBoxId(QmRes::kNameEmpty, MB_OK);
        return false;
    }
    // Leaving the name as it was is no rename (and no clash with the filter itself).
    if (name == filter->name())
        return false;
    if (!qmIsValidSymbolName(name)) {
        qmMessageBoxId(QmRes::kFilterInvalidName, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (manager_.FindFilter(name)) {
        qmMessageBox(LoadModuleStringFormatted(QmRes::kFilterNameInUse, name),
                     MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!filter->allowRename() || busy())
        return false;
    EditScope scope(*this, true);
    if (filter->setName(name) != Morv::eOk)
        return false;
    PublishFilters();
    node->text = name;
    reportChanged(node);
    return true;
}

bool QmFilterTreeCore::AcceptsDrop(const QmFilterTreeNode* node) const {
    // The filter is checked again as well as the node's flag, since the flag was set when the node
    // was described.
    return node && node->takesLayers && userGroup(node->filter) != nullptr;
}

bool QmFilterTreeCore::DropLayers(QmFilterTreeNode* node, const std::vector<KtDbObjectId>& layers) {
    if (!AcceptsDrop(node) || layers.empty() || busy())
        return false;
    {
        EditScope scope(*this, true);
        // The ids go into the target group and each group above it, stopping at the first ancestor
        // that is not a user group. For example, a drop on G2 inside G1 adds the ids to both.
        for (KtLyLayerFilter* f = node->filter; KtLyLayerGroup* group = userGroup(f);
             f = f->parent())
            for (KtDbObjectId id : layers)
                group->addLayerId(id);
        PublishFilters();
    }
    // The whole tree is refilled with its expansion kept, and the list is refreshed to show the
    // new members.
    Fill(kKeepExpansion);
    FillList();
    return true;
}

// ---- Stored filters ----------------------------------------------------------------------

namespace {

// The layer table's extension dictionary, or the null id.
KtDbObjectId layerTableExtensionDictionary(KtDbDatabase* db) {
    KtDbLayerTable* table = nullptr;
    if (!db || ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return {};
    // The id is read before the table is closed, so it can be used after the close.
    const KtDbObjectId xd = table->extensionDictionary();
    table->close();
    return xd;
}

bool live(KtDbObjectId id) {
    return id.isValid() && !id.isErased();
}

// Erases an object with the dictionary entries and the extension dictionary it owns, so
// that nothing of a deleted filter is left behind in the drawing.
void eraseOwned(KtDbObjectId id, int depth = 0) {
    KtDbObject* object = nullptr;
    // A depth cap of 64 stops the recursion on very deep or circular ownership.
    if (depth > 64 || !live(id) || ktdbOpenObject(object, id, KtDb::kForWrite) != Morv::eOk)
        return;
    std::vector<KtDbObjectId> owned;
    if (const auto* dict = KtDbDictionary::cast(object))
        for (const KtDbDictionary::Entry& e : dict->entries())
            owned.push_back(e.id);
    // The object's own extension dictionary is erased along with it.
    owned.push_back(object->extensionDictionary());
    object->erase(true);
    object->close();
    for (KtDbObjectId child : owned) {
        KtDbObject* o = nullptr;
        if (!live(child) || ktdbOpenObject(o, child, KtDb::kForRead) != Morv::eOk)
            continue;
        // Only objects whose owner is the erased object are erased too. Entries that refer to
        // objects owned elsewhere are left in place.
        const bool mine = o->ownerId() == id;
        o->close();
        if (mine)
            eraseOwned(child, depth + 1);
    }
}

} // namespace

std::size_t qmCountLayers(KtDbDatabase* db) {
    KtDbLayerTable* table = nullptr;
    if (!db || ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return 0;
    std::size_t count = 0;
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Morv::eOk) {
        // Layers are counted by walking the table, so the count includes every record the iterator
        // visits.
        for (; !it->done(); it->step())
            ++count;
        delete it;
    }
    table->close();
    return count;
}

std::size_t qmCountStoredLayerFilters(KtDbDatabase* db) {
    const KtDbObjectId xd = layerTableExtensionDictionary(db);
    KtDbDictionary* dict = nullptr;
    if (xd.isNull() || ktdbOpenObject(dict, xd, KtDb::kForRead) != Morv::eOk)
        return 0;
    std::size_t count = 0;
    // Both dictionaries are summed. A key that is missing or cannot be opened adds nothing.
    for (const char* key : {kMirrorKey, kFiltersKey}) {
        KtDbObjectId id;
        KtDbDictionary* entries = nullptr;
        if (dict->getAt(key, id) == Morv::eOk &&
            ktdbOpenObject(entries, id, KtDb::kForRead) == Morv::eOk) {
            count += entries->numEntries();
            entries->close();
        }
    }
    dict->close();
    return count;
}

void qmDeleteAllLayerFilters(KtDbDatabase* db) {
    const KtDbObjectId xd = layerTableExtensionDictionary(db);
    KtDbDictionary* dict = nullptr;
    if (xd.isNull() || ktdbOpenObject(dict, xd, KtDb::kForWrite) != Morv::eOk)
        return;
    std::vector<KtDbObjectId> removed;
    // Both keys are removed while the dictionary is open for write. The removed objects are erased
    // only after it is closed.
    for (const char* key : {kMirrorKey, kFiltersKey}) {
        KtDbObjectId id;
        if (dict->has(key) && dict->remove(key, id) == Morv::eOk)
            removed.push_back(id);
    }
    dict->close();
    for (KtDbObjectId id : removed)
        eraseOwned(id);
}

void qmCheckExcessLayerFilters(KtDbDatabase* db) {
    int alert = 0;
    if (!db || ktedGetVarInt("LAYERFILTERALERT", alert) != kRtNorm)
        return;
    // "LAYERFILTERALERT" 1 deletes every stored filter without asking. Only 2 asks, and any other
    // value does nothing.
    if (alert == 1) {
        qmDeleteAllLayerFilters(db);
        return;
    }
    if (alert != 2)
        return;
    const std::size_t filters = qmCountStoredLayerFilters(db);
    // The question appears only when there are more than 128 stored filters and more filters than
    // layers. For example, 200 filters and 150 layers ask, while 200 filters and 300 layers do
    // not.
    if (filters <= 128 || filters <= qmCountLayers(db))
        return;
    const std::string caption = moduleText(QmRes::kExcessFiltersCaption, kExcessCaptionFallback);
    const std::string text = moduleText(QmRes::kExcessFiltersMessage, kExcessMessageFallback);
    if (qmMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION, caption) == IDYES)
        qmDeleteAllLayerFilters(db);
}
