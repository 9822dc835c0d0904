#pragma once

#include "KtCmColor.h"
#include "KtDbObject.h"
#include "KtGePoint3d.h"

#include <cstdint>
#include <optional>
#include <vector>

// Any entity. The common properties live in the AcDbEntity subclass: layer by name (8),
// linetype by name (6), colour (62, 420, 430), lineweight (370), paper space (67). Entities
// of types without a class of their own are KtDbEntity and keep all their groups.
class KtDbEntity : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbEntity)
public:
    // A new entity of this type on layer 0; typeSubclass is its own marker ("AcDbLine"),
    // empty for none.
    KtDbEntity(std::string_view dxfType, std::string_view typeSubclass);
    KtDbEntity(std::string_view dxfType, KtDbTagList&& groups);

    std::string layer() const;
    KtDbObjectId layerId() const;
    Morv::ErrorStatus setLayer(std::string_view name);
    // The layer must be a live layer of the entity's database (or of any, for a new one).
    Morv::ErrorStatus setLayer(KtDbObjectId layer);

    KtCmColor color() const;
    Morv::ErrorStatus setColor(const KtCmColor& color);
    // 256 by layer (also when 62 is missing), 0 by block, else the index.
    int colorIndex() const;
    std::optional<std::uint32_t> trueColor() const;
    std::string colorBookName() const;
    Morv::ErrorStatus setColorIndex(int index);
    Morv::ErrorStatus setTrueColor(std::uint32_t rgb, int nearestIndex,
                                   std::string_view bookName = {});

    // "ByLayer" when group 6 is missing.
    std::string linetype() const;
    KtDbObjectId linetypeId() const;
    Morv::ErrorStatus setLinetype(std::string_view name);
    Morv::ErrorStatus setLinetype(KtDbObjectId linetype);

    // -1 by layer (also when missing), -2 by block, -3 default, else 0..211.
    int lineWeight() const;
    Morv::ErrorStatus setLineWeight(int weight);

    bool isInPaperSpace() const;
    // The block table record that owns the entity.
    KtDbObjectId blockId() const { return ownerId(); }

    // Entities on a locked layer refuse to be opened for write.
    Morv::ErrorStatus checkOpenForWrite() const override;

protected:
    // Index of the first group with this code in the given subclass (or, in data without
    // subclass markers, among all data groups), or -1.
    long findIn(std::string_view subclass, int code) const;
    // Sets a group of a subclass, keeping the order its codes have in the standard layout.
    Morv::ErrorStatus setIn(std::string_view subclass, std::initializer_list<int> order, int code,
                            std::string_view value);
    void removeIn(std::string_view subclass, int code);
};

// The BLOCK and ENDBLK entities that open and close a block definition.
class KtDbBlockBegin : public KtDbEntity {
    KTRX_DECLARE_MEMBERS(KtDbBlockBegin)
public:
    KtDbBlockBegin() : KtDbEntity("BLOCK", "AcDbBlockBegin") {}
    explicit KtDbBlockBegin(KtDbTagList&& g) : KtDbEntity("BLOCK", std::move(g)) {}
};

class KtDbBlockEnd : public KtDbEntity {
    KTRX_DECLARE_MEMBERS(KtDbBlockEnd)
public:
    KtDbBlockEnd() : KtDbEntity("ENDBLK", "AcDbBlockEnd") {}
    explicit KtDbBlockEnd(KtDbTagList&& g) : KtDbEntity("ENDBLK", std::move(g)) {}
};

// An INSERT: a placed block, named in group 2.
class KtDbBlockReference : public KtDbEntity {
    KTRX_DECLARE_MEMBERS(KtDbBlockReference)
public:
    KtDbBlockReference();
    explicit KtDbBlockReference(KtDbTagList&& groups);

    std::string blockName() const;
    // The block table record, resolved by the name.
    KtDbObjectId blockTableRecord() const;
    Morv::ErrorStatus setBlockTableRecord(KtDbObjectId record);
    KtGePoint3d position() const;
    Morv::ErrorStatus setPosition(const KtGePoint3d& p);
};

// A paper space viewport. Its frozen layers are 331 groups (some writers use 341, which is
// read as well); its number is 69, its status 68 (0 off) with the off bit 0x20000 of 90.
class KtDbViewport : public KtDbEntity {
    KTRX_DECLARE_MEMBERS(KtDbViewport)
public:
    KtDbViewport();
    explicit KtDbViewport(KtDbTagList&& groups);

    int number() const;
    bool isOn() const;
    Morv::ErrorStatus setOn();
    Morv::ErrorStatus setOff();

    Morv::ErrorStatus getFrozenLayerList(std::vector<KtDbObjectId>& ids) const;
    bool isLayerFrozenInViewport(KtDbObjectId layer) const;
    // Adds the layers that are not frozen yet, in the order given.
    Morv::ErrorStatus freezeLayersInViewport(const std::vector<KtDbObjectId>& layers);
    Morv::ErrorStatus thawLayersInViewport(const std::vector<KtDbObjectId>& layers);
    Morv::ErrorStatus thawAllLayersInViewport();
};
