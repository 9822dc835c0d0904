#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class KtDbDatabase;
class KtDbLayerTable;
class KtDbLayerTableRecord;
class KtLyCompiledExpression;

// A layer filter: a node of a drawing's filter tree that decides which layers it accepts.
// A property filter accepts the layers that its filter expression describes; a group filter
// (KtLyLayerGroup) the layers it lists. The host makes the root "All", the used-layers
// filter and one filter per external reference itself (dynamicallyGenerated): they are
// rebuilt on every load and never stored as user filters.
//
// The tree owns its nodes: a parent owns its nested filters, the filter manager owns the
// root. Callers hold plain pointers that stay valid until the manager loads the tree again
// (KtLyLayerFilterManager::reload) or the filter is removed from its parent.
//
// Expressions: rows joined by " OR ", terms joined by " AND ", each term KEY=="VALUE". A row
// accepts a layer when each of its terms does; the expression when any row does. An empty
// expression accepts every layer. Keys: NAME, LINETYPE and PLOTSTYLENAME take wildcard
// patterns (as "-LAYER" does, without regard to case); COLOR a colour text ("1".."255",
// "RGB:r,g,b", "BOOK$NAME", or a pattern over those texts); LINEWEIGHT millimetres ("-0.03"
// the default lineweight); USED, OFF, FROZEN, LOCKED, PLOTTABLE, NEWVPFROZEN and VPFROZEN
// (the current viewport) "TRUE" or "FALSE" in any case. An expression that cannot be read
// accepts no layer.
class KtLyLayerFilter {
public:
    KtLyLayerFilter();
    virtual ~KtLyLayerFilter();
    KtLyLayerFilter(const KtLyLayerFilter&) = delete;
    KtLyLayerFilter& operator=(const KtLyLayerFilter&) = delete;

    virtual const std::string& name() const;
    // eInvalidInput for an empty name or one with a control character, eRefused when the
    // filter does not allow renaming.
    // Uniqueness in the tree is the caller's check.
    virtual Morv::ErrorStatus setName(std::string_view name);
    virtual bool allowRename() const;
    // Null for the root and for a filter that is in no tree.
    virtual KtLyLayerFilter* parent() const;
    // The nested filters in their stored order; the tree keeps owning them.
    virtual std::vector<KtLyLayerFilter*> getNestedFilters() const;
    // Takes the filter over as the last nested filter. On success the filter is moved from
    // (the tree owns it now); on failure it stays with the caller: eInvalidInput for null, a
    // filter that already has a parent, or this filter itself or one of its ancestors;
    // eRefused when this filter does not allow nesting.
    virtual Morv::ErrorStatus addNested(std::unique_ptr<KtLyLayerFilter>&& filter);
    // Takes a nested filter out of the tree. With removed, the caller gets it (its parent is
    // then null); without, it is destroyed with its own nested filters. eKeyNotFound when it
    // is not one of this filter's nested filters.
    virtual Morv::ErrorStatus removeNested(KtLyLayerFilter* filter,
                                           std::unique_ptr<KtLyLayerFilter>* removed = nullptr);
    virtual bool dynamicallyGenerated() const;
    virtual bool allowNested() const;
    virtual bool allowDelete() const;
    // True for a group filter (KtLyLayerGroup).
    virtual bool isIdFilter() const;
    // Whether the filter accepts the layer; false for null.
    virtual bool filter(const KtDbLayerTableRecord* layer) const;
    virtual const std::string& filterExpression() const;
    // Sets and compiles the expression. An expression that cannot be read is kept as text
    // (so that it saves as it was) and accepts nothing; it is reported once as a warning on
    // the command line and the call returns eInvalidInput. eRefused on a filter whose
    // condition is the host's own (dynamically generated filters).
    virtual Morv::ErrorStatus setFilterExpression(std::string_view expression);

    // Whether the expression was read without error (an empty expression counts as read).
    bool isExpressionValid() const;

protected:
    // Set directly by the host's own filters, which refuse setName and setFilterExpression.
    std::string name_;
    std::string expression_;

private:
    friend class KtLyFilterTree;
    KtLyLayerFilter* parent_ = nullptr;
    std::vector<std::unique_ptr<KtLyLayerFilter>> nested_;
    std::unique_ptr<KtLyCompiledExpression> compiled_;
};

// A group filter: the layers it lists by id, in the order they were added.
class KtLyLayerGroup : public KtLyLayerFilter {
public:
    KtLyLayerGroup();
    ~KtLyLayerGroup() override;

    bool isIdFilter() const override;
    bool filter(const KtDbLayerTableRecord* layer) const override;
    // A group has no expression: eRefused.
    Morv::ErrorStatus setFilterExpression(std::string_view expression) override;

    // Adding an id the group has is eOk and changes nothing; eNullObjectId for the null id.
    virtual Morv::ErrorStatus addLayerId(KtDbObjectId layerId);
    // eKeyNotFound when the group does not list the layer.
    virtual Morv::ErrorStatus removeLayerId(KtDbObjectId layerId);
    const std::vector<KtDbObjectId>& layerIds() const { return ids_; }

private:
    std::vector<KtDbObjectId> ids_;
    std::unordered_set<KtDbObjectId> idSet_;
};

// The host's used-layers filter ("All Used Layers"): the layers the layer table's usage data
// mark as in use.
bool isKtLyInUseFilter(const KtLyLayerFilter* filter);
// One of the host's external reference filters (named after the reference's block; it
// accepts that reference's dependent layers "BLOCK|...").
bool isKtLyXrefFilter(const KtLyLayerFilter* filter);

// Marks every layer of the drawing as in use, until the layer table's generateUsageData runs
// again: for a drawing that shows no usage (SHOWLAYERUSAGE 0), so that no layer looks free.
Morv::ErrorStatus ktlySetAllLayersUsed(KtDbDatabase* db);
Morv::ErrorStatus ktlySetAllLayersUsed(KtDbLayerTable* layerTable);
