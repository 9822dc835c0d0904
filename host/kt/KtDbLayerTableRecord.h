#pragma once

#include "KtCmColor.h"
#include "KtDbSymbolTable.h"

#include <cstdint>
#include <optional>
#include <unordered_set>

// A layer. Stored the standard DXF way: off is a negative colour (62), flags in 70 (1 frozen,
// 2 frozen in new viewports, 4 locked), plot flag 290, lineweight 370, plot style 390, true
// colour 420 and colour book name 430; the linetype by name in 6; the description and the
// transparency in extended data.
class KtDbLayerTableRecord : public KtDbSymbolTableRecord {
    KTRX_DECLARE_MEMBERS(KtDbLayerTableRecord)
public:
    KtDbLayerTableRecord();
    explicit KtDbLayerTableRecord(KtDbTagList&& groups);

    bool isOff() const;
    Morv::ErrorStatus setIsOff(bool off);
    bool isFrozen() const;
    Morv::ErrorStatus setIsFrozen(bool frozen);
    // Frozen in viewports made from now on.
    bool VPDFLT() const;
    Morv::ErrorStatus setVPDFLT(bool frozen);
    bool isLocked() const;
    Morv::ErrorStatus setIsLocked(bool locked);
    bool isPlottable() const;
    Morv::ErrorStatus setIsPlottable(bool plottable);
    std::int64_t flags() const override;

    // The colour as a whole; a layer's colour is an index or a true colour.
    KtCmColor color() const;
    Morv::ErrorStatus setColor(const KtCmColor& color);
    // Colour: the index 1..255 (the sign of 62 is the on/off state and is kept), the true
    // colour 0x00RRGGBB (420) and its colour book entry "BOOK$NAME" (430).
    int colorIndex() const;
    std::optional<std::uint32_t> trueColor() const;
    std::string colorBookName() const;
    // Sets an index colour; drops any true colour.
    Morv::ErrorStatus setColorIndex(int index);
    // Sets a true colour with the index colour nearest to it (for readers that know only
    // indexes) and an optional book entry.
    Morv::ErrorStatus setTrueColor(std::uint32_t rgb, int nearestIndex,
                                   std::string_view bookName = {});

    // The linetype, resolved through the linetype table by the name in group 6.
    KtDbObjectId linetypeObjectId() const;
    std::string linetypeName() const;
    Morv::ErrorStatus setLinetypeObjectId(KtDbObjectId linetype);

    // -1 by layer, -2 by block, -3 default, else hundredths of a millimetre (0..211).
    int lineWeight() const;
    Morv::ErrorStatus setLineWeight(int weight);

    // The plot style: the placeholder (390) in the plot style name dictionary, and its key.
    KtDbObjectId plotStyleNameId() const;
    std::string plotStyleName() const;
    Morv::ErrorStatus setPlotStyleName(KtDbObjectId placeholder);
    // eKeyNotFound when the dictionary has no such name.
    Morv::ErrorStatus setPlotStyleName(std::string_view name);

    // Transparency as alpha 0 (clear) .. 255 (opaque, the default).
    int transparency() const;
    Morv::ErrorStatus setTransparency(int alpha);

    // Overrides of the layer's properties in one floating viewport. Each getter gives the
    // override when the viewport has one, else the layer's own value (isOverride tells
    // which). The overrides live in the layer's extension dictionary, one xrecord per
    // property, one "{ADSK_LYR_..._OVERRIDE" group per viewport (335 the viewport). The
    // layer must be open for write to change them; a null viewport id is eInvalidInput.
    KtCmColor color(KtDbObjectId viewportId, bool* isOverride = nullptr) const;
    Morv::ErrorStatus setColor(const KtCmColor& color, KtDbObjectId viewportId);
    KtDbObjectId linetypeObjectId(KtDbObjectId viewportId, bool* isOverride = nullptr) const;
    Morv::ErrorStatus setLinetypeObjectId(KtDbObjectId linetype, KtDbObjectId viewportId);
    int lineWeight(KtDbObjectId viewportId, bool* isOverride = nullptr) const;
    Morv::ErrorStatus setLineWeight(int weight, KtDbObjectId viewportId);
    KtDbObjectId plotStyleNameId(KtDbObjectId viewportId, bool* isOverride = nullptr) const;
    Morv::ErrorStatus setPlotStyleName(KtDbObjectId placeholder, KtDbObjectId viewportId);
    int transparency(KtDbObjectId viewportId, bool* isOverride = nullptr) const;
    Morv::ErrorStatus setTransparency(int alpha, KtDbObjectId viewportId);

    enum class Override { kColor, kLinetype, kLineWeight, kPlotStyle, kTransparency };
    bool hasOverrides(KtDbObjectId viewportId) const;
    // Whether any viewport overrides any property of the layer.
    bool hasAnyOverrides() const;
    // Removal of one property's override, or of all overrides, in one viewport; removing
    // what is not there is eOk.
    Morv::ErrorStatus removeViewportOverride(Override property, KtDbObjectId viewportId);
    Morv::ErrorStatus removeViewportOverrides(KtDbObjectId viewportId);
    // Drops the overrides of viewports that no longer exist (erased or never made) and the
    // override records left empty; entries this host does not know are kept.
    Morv::ErrorStatus removeDanglingViewportOverrides();

    std::string description() const;
    Morv::ErrorStatus setDescription(std::string_view description);

    // Whether an entity, or the drawing's settings, refer to the layer. Valid after the
    // layer table's generateUsageData; true before it, so that nothing in use looks free.
    bool isInUse() const;

    // Layer 0 and the current layer may not be erased (eRefused).
    Morv::ErrorStatus erase(bool erasing = true) override;

protected:
    // Entities name their layer, and so does the current layer setting: they follow.
    void nameChanged(std::string_view oldName, std::string_view newName) override;

private:
    Morv::ErrorStatus setColorGroup(int signedIndex);
    // The value groups of a viewport's override of a property, empty when there is none.
    KtDbTagList overrideGroups(Override property, KtDbObjectId viewportId) const;
    Morv::ErrorStatus setOverride(Override property, KtDbObjectId viewportId, int code,
                                  std::string_view value);
};

// The layer table, with the usage data of its layers. The usage data are not part of the
// drawing: they live beside the groups and are made again by generateUsageData.
class KtDbLayerTable : public KtDbSymbolTable {
    KTRX_DECLARE_MEMBERS(KtDbLayerTable)
public:
    KtDbLayerTable();
    explicit KtDbLayerTable(KtDbTagList&& groups);

    // A layer is in use when an entity of model space, of a paper space layout or of any
    // block definition is on it, or when it is the current layer, layer 0 or DEFPOINTS. A
    // dependent layer (XREF|LAYER) is in use when an entity of its resolved referenced
    // drawing is on that drawing's layer; an unresolved reference uses none.
    Morv::ErrorStatus generateUsageData();
    bool hasUsageData() const { return usageValid_; }
    // Drops the usage data: every layer counts as in use until they are generated again.
    void setAllLayersUsed() { usageValid_ = false; }
    bool isLayerInUse(KtDbObjectId layer) const;

protected:
    void recordAdded(KtDbSymbolTableRecord* rec) override;

private:
    std::unordered_set<KtDbObjectId> inUse_;
    bool usageValid_ = false;
};

// The names of the extended data applications that hold layer values.
inline constexpr std::string_view kKtDbTransparencyApp = "AcCmTransparency";
inline constexpr std::string_view kKtDbLayerDescriptionApp = "AcAecLayerStandard";
