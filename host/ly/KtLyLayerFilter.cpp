/*
 * Implements the filter tree's nodes: a property filter that accepts layers by a compiled
 * expression, and a group filter that accepts layers by object id. Each node owns its nested
 * filters through unique pointers and keeps a raw back-pointer to its parent, which addNested sets
 * and removeNested clears. The allow and generated queries default to permissive here and are
 * narrowed by subclasses; setName and setFilterExpression consult them before changing anything.
 */
#include "KtLyLayerFilter.h"

#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtEdInput.h"
#include "KtLyExpression.h"
#include "KtLyHostFilters.h"

#include <algorithm>

// ---- Property filter ----------------------------------------------------------------------

KtLyLayerFilter::KtLyLayerFilter() = default;
KtLyLayerFilter::~KtLyLayerFilter() = default;

const std::string& KtLyLayerFilter::name() const {
    return name_;
}

Morv::ErrorStatus KtLyLayerFilter::setName(std::string_view name) {
    if (!allowRename())
        return Morv::eRefused;
    // Names are stored as dictionary keys and text groups: a control character would break
    // the line structure of the file.
    if (name.empty() || std::any_of(name.begin(), name.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return Morv::eInvalidInput;
    // For example "Walls" is stored, while "" or "A\tB" (a tab is 0x09) returns eInvalidInput and
    // leaves the old name.
    name_ = name;
    return Morv::eOk;
}

bool KtLyLayerFilter::allowRename() const {
    return true;
}

KtLyLayerFilter* KtLyLayerFilter::parent() const {
    return parent_;
}

std::vector<KtLyLayerFilter*> KtLyLayerFilter::getNestedFilters() const {
    std::vector<KtLyLayerFilter*> nested;
    nested.reserve(nested_.size());
    for (const auto& f : nested_)
        nested.push_back(f.get());
    return nested;
}

Morv::ErrorStatus KtLyLayerFilter::addNested(std::unique_ptr<KtLyLayerFilter>&& filter) {
    // The filter is moved from only on success; on any refusal the caller's pointer still owns it.
    if (!filter || filter->parent_)
        return Morv::eInvalidInput;
    // Walking up from this node rejects adding this node or one of its ancestors beneath itself,
    // which would make a cycle; this runs before allowNested, so such a call yields eInvalidInput
    // even under a parent that refuses nesting.
    for (const KtLyLayerFilter* up = this; up; up = up->parent_)
        if (up == filter.get())
            return Morv::eInvalidInput;
    if (!allowNested())
        return Morv::eRefused;
    filter->parent_ = this;
    nested_.push_back(std::move(filter));
    return Morv::eOk;
}

Morv::ErrorStatus KtLyLayerFilter::removeNested(KtLyLayerFilter* filter,
                                                std::unique_ptr<KtLyLayerFilter>* removed) {
    auto it = std::find_if(nested_.begin(), nested_.end(),
                           [filter](const auto& f) { return f.get() == filter; });
    if (!filter || it == nested_.end())
        return Morv::eKeyNotFound;
    // With no removed out-parameter the child is destroyed when taken leaves scope; clearing
    // parent_ lets it be added under another filter.
    std::unique_ptr<KtLyLayerFilter> taken = std::move(*it);
    nested_.erase(it);
    taken->parent_ = nullptr;
    if (removed)
        *removed = std::move(taken);
    return Morv::eOk;
}

bool KtLyLayerFilter::dynamicallyGenerated() const {
    return false;
}

bool KtLyLayerFilter::allowNested() const {
    return true;
}

bool KtLyLayerFilter::allowDelete() const {
    return true;
}

bool KtLyLayerFilter::isIdFilter() const {
    return false;
}

bool KtLyLayerFilter::filter(const KtDbLayerTableRecord* layer) const {
    if (!layer)
        return false;
    // A filter with no expression set accepts every layer.
    return !compiled_ || compiled_->accepts(layer);
}

const std::string& KtLyLayerFilter::filterExpression() const {
    return expression_;
}

Morv::ErrorStatus KtLyLayerFilter::setFilterExpression(std::string_view expression) {
    if (dynamicallyGenerated())
        return Morv::eRefused;
    // The text is kept even when it does not compile, so it can still be saved and shown for
    // editing.
    expression_ = expression;
    std::string error;
    compiled_ = KtLyCompiledExpression::compile(expression_, error);
    if (compiled_->valid())
        return Morv::eOk;
    // Told once here, where the expression is set; the filter then quietly accepts nothing.
    ktutPrintf("\nLayer filter \"%s\" accepts no layer: %s.\n", name_.c_str(), error.c_str());
    return Morv::eInvalidInput;
}

bool KtLyLayerFilter::isExpressionValid() const {
    // True also when no expression was ever set.
    return !compiled_ || compiled_->valid();
}

// ---- Group filter -------------------------------------------------------------------------

KtLyLayerGroup::KtLyLayerGroup() = default;
KtLyLayerGroup::~KtLyLayerGroup() = default;

bool KtLyLayerGroup::isIdFilter() const {
    return true;
}

bool KtLyLayerGroup::filter(const KtDbLayerTableRecord* layer) const {
    return layer && idSet_.count(layer->objectId()) > 0;
}

Morv::ErrorStatus KtLyLayerGroup::setFilterExpression(std::string_view) {
    return Morv::eRefused;
}

Morv::ErrorStatus KtLyLayerGroup::addLayerId(KtDbObjectId layerId) {
    if (layerId.isNull())
        return Morv::eNullObjectId;
    // ids_ keeps the order layers were added and idSet_ gives the lookup; a duplicate id is
    // ignored yet still reports eOk.
    if (idSet_.insert(layerId).second)
        ids_.push_back(layerId);
    return Morv::eOk;
}

Morv::ErrorStatus KtLyLayerGroup::removeLayerId(KtDbObjectId layerId) {
    if (!idSet_.erase(layerId))
        return Morv::eKeyNotFound;
    // The set erase succeeded, so the id is in ids_ as long as these two methods keep both
    // containers in step.
    ids_.erase(std::find(ids_.begin(), ids_.end(), layerId));
    return Morv::eOk;
}

// ---- Host tests and usage ----------------------------------------------------------------

bool isKtLyInUseFilter(const KtLyLayerFilter* filter) {
    return dynamic_cast<const KtLyInUseFilter*>(filter) != nullptr;
}

bool isKtLyXrefFilter(const KtLyLayerFilter* filter) {
    return dynamic_cast<const KtLyXrefFilter*>(filter) != nullptr;
}

Morv::ErrorStatus ktlySetAllLayersUsed(KtDbLayerTable* layerTable) {
    if (!layerTable)
        return Morv::eNullObjectId;
    layerTable->setAllLayersUsed();
    return Morv::eOk;
}

Morv::ErrorStatus ktlySetAllLayersUsed(KtDbDatabase* db) {
    if (!db)
        return Morv::eNoDatabase;
    // A null cast result falls through to the table overload's eNullObjectId.
    auto* table = KtDbLayerTable::cast(ktdbStubObject(db->layerTableId()));
    return ktlySetAllLayersUsed(table);
}
