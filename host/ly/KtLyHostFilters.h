#pragma once

#include "KtLyLayerFilter.h"

// The filters the host makes itself on every load, and the stand-in for a stored filter of a
// kind this host does not know.

// The root "All": every layer.
class KtLyRootFilter : public KtLyLayerFilter {
public:
    KtLyRootFilter() { name_ = "All"; }
    Morv::ErrorStatus setName(std::string_view) override { return Morv::eRefused; }
    bool allowRename() const override { return false; }
    bool dynamicallyGenerated() const override { return true; }
    bool allowDelete() const override { return false; }
    bool filter(const KtDbLayerTableRecord* layer) const override { return layer != nullptr; }
};

// Base of the host's generated leaves: fixed name, no nesting, no deleting.
class KtLyGeneratedFilter : public KtLyLayerFilter {
public:
    Morv::ErrorStatus setName(std::string_view) override { return Morv::eRefused; }
    bool allowRename() const override { return false; }
    bool dynamicallyGenerated() const override { return true; }
    bool allowNested() const override { return false; }
    bool allowDelete() const override { return false; }
};

// "All Used Layers": the layers that the layer table's usage data mark as in use.
class KtLyInUseFilter : public KtLyGeneratedFilter {
public:
    KtLyInUseFilter();
    bool filter(const KtDbLayerTableRecord* layer) const override;
};

// An external reference's layers: named after its block, it accepts "BLOCK|..." layers.
class KtLyXrefFilter : public KtLyGeneratedFilter {
public:
    explicit KtLyXrefFilter(std::string blockName);
    bool filter(const KtDbLayerTableRecord* layer) const override;

private:
    std::string prefix_; // case-folded "block|"
};

// A stored filter whose kind this host does not know. It is listed under the name it was
// stored with (its expression, when it has one that can be read, decides; otherwise it
// accepts nothing) and saved untouched; it can be deleted but not changed.
class KtLyForeignFilter : public KtLyLayerFilter {
public:
    KtLyForeignFilter(std::string name, std::string expression);
    ~KtLyForeignFilter() override;
    Morv::ErrorStatus setName(std::string_view) override { return Morv::eRefused; }
    bool allowRename() const override { return false; }
    bool allowNested() const override { return false; }
    bool filter(const KtDbLayerTableRecord* layer) const override;
    Morv::ErrorStatus setFilterExpression(std::string_view) override { return Morv::eRefused; }

private:
    std::unique_ptr<KtLyCompiledExpression> condition_;
};
