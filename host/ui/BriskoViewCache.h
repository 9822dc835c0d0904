#pragma once

// What one block shows (model space, or a layout's sheet), flattened once for painting:
// every path of every entity as a run of points, with its bounding box, the layer that
// governs it, the layers of the references around it and where its colour, linetype and
// lineweight come from. The walk ignores the layer rules, so that turning a layer off,
// freezing or thawing it, or changing its colour only asks for a new paint: which items show
// and how is decided while painting, by the same rules the draw walker applies.
//
// A uniform grid over the items lets a paint look only at what the screen shows; items
// smaller than a pixel are drawn as a point, and lines go to the painter in batches, one
// per pen.

#include "KtDbObjectId.h"
#include "KtGeDrawWalker.h"
#include "KtGeExtents3d.h"
#include "KtGePicker.h"
#include "MorvErrorStatus.h"

#include <QRectF>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KtDbEntity;
class QPainter;

// A mapping of drawing coordinates (x, y) onto the widget: sx = a x + c y + e,
// sy = b x + d y + f.
struct BriskoViewXform {
    double a = 1, b = 0, c = 0, d = -1, e = 0, f = 0;

    QPointF map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    // The inverse (the mapping must not be degenerate).
    BriskoViewXform inverted() const;
    // This after other: first other, then this.
    BriskoViewXform operator*(const BriskoViewXform& other) const;
    // Pixels per drawing unit.
    double scale() const;
};

struct BriskoViewPaintOptions {
    bool dark = true;           // colour 7 white on black, else black on white
    bool lineweights = false;   // draw lineweights (else every line is a hairline)
    double ltscale = 1.0;       // the drawing's linetype scale
    int defaultLineweight = 25; // what "default" stands for, hundredths of a millimetre
    int lockFade = 0;           // per cent by which objects on locked layers fade (0..90)
    KtDbObjectId viewport;      // a floating viewport: its frozen layers and overrides
    QRectF clip;                // the part of the widget to paint
};

class BriskoViewCache {
public:
    BriskoViewCache() = default;
    BriskoViewCache(const BriskoViewCache&) = delete;
    BriskoViewCache& operator=(const BriskoViewCache&) = delete;
    BriskoViewCache(BriskoViewCache&&) = default;
    BriskoViewCache& operator=(BriskoViewCache&&) = default;

    // Walks the block once (without the layer rules) and reads its layers and linetypes.
    Morv::ErrorStatus build(KtDbObjectId blockRecord);
    // The same in parts, so that a large drawing shows while it is walked: beginBuild starts
    // anew, each buildSome walks on until the time given (to the end without one) and says
    // whether the build is done. Until then paint shows what was walked so far, and changes
    // to the drawing wait (update is for a finished build; entities not walked yet are
    // walked as they are when their turn comes).
    void beginBuild(KtDbObjectId blockRecord);
    bool buildSome(std::optional<std::chrono::steady_clock::time_point> until);
    bool isBuilding() const { return building_; }
    void clear();
    KtDbObjectId block() const { return block_; }
    bool isBuilt() const { return built_; }
    std::size_t itemCount() const { return items_.size(); }

    // Brings the items of some top-level entities of the block up to date after they were
    // changed, added or erased, without walking the rest of the block. A change inside a
    // block definition needs a new build instead.
    void update(std::vector<KtDbObjectId> topLevelEntities);

    // The extents of each top-level entity that shows something, in drawing order, as a pick
    // index takes them. Only while the cache is as its build left it (no update since):
    // empty otherwise.
    std::vector<KtGeSpatialIndex::Entry> topLevelExtents() const;

    // Reads the layers' and linetypes' properties again (after a change to the layer or
    // linetype table, or to a viewport's overrides); the geometry stays.
    void refreshLayers();

    // What the redraw requests asked for: entities taken off the screen and highlighted
    // ones, by the top-level entity that holds them.
    void setMarks(const std::unordered_set<KtDbObjectId>& hidden,
                  const std::unordered_set<KtDbObjectId>& highlighted);

    // The extents of what shows now, with every layer rule applied (seen through a viewport
    // when one is given); empty when nothing shows.
    KtGeExtents3d visibleExtents(KtDbObjectId viewport = {}) const;
    // The innermost entities that show at least one item, in drawing order, each once.
    std::vector<KtDbObjectId> shownEntities(KtDbObjectId viewport = {}) const;

    void paint(QPainter& painter, const BriskoViewXform& xf,
               const BriskoViewPaintOptions& options) const;

private:
    enum ItemFlag : std::uint16_t {
        kClosed = 1,
        kFilled = 2,
        kText = 4,
        kGone = 8, // replaced by an update
    };
    struct Item {
        double x, y;         // the lower left corner of the bounding box
        float w, h;          // the size of the bounding box
        std::uint32_t first; // into pts_ (x, y pairs relative to x, y above)
        std::uint32_t count; // points
        std::uint32_t layer; // index into layers_: the governing layer
        std::uint32_t guard; // index into guards_: the layers of the references around it
        std::uint32_t style; // index into styles_
        std::uint16_t flags;
        std::uint16_t mark = 0; // 1 hidden, 2 highlighted (redraw requests)
    };
    // Where an item's colour, linetype and lineweight come from: a fixed value, or the
    // layer at that index (with the overrides of the viewport being painted).
    struct Style {
        std::uint32_t colorLayer = kNone; // or kNone: color is fixed
        std::uint32_t color = 7;          // 1..255 an index, kTrueColor | RGB a true colour
        std::uint32_t linetypeLayer = kNone;
        std::uint32_t linetype = 0; // index into linetypes_ (0: continuous)
        std::uint32_t lineweightLayer = kNone;
        std::int32_t lineweight = -3; // hundredths of a millimetre; -3 the default
        float ltscale = 1;
        bool operator==(const Style&) const = default;
    };
    struct StyleHash {
        std::size_t operator()(const Style& s) const;
    };
    struct Layer {
        KtDbObjectId id;
        bool off = false, frozen = false, overrides = false, locked = false;
        std::uint32_t color = 7;
        std::uint32_t linetype = 0;
        std::int32_t lineweight = -3;
    };
    struct Linetype {
        KtDbObjectId id;
        std::vector<double> dashes; // positive dashes, negative gaps, zero dots
        double length = 0;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kTrueColor = 0x01000000u;

    // Adds the items of one entity as the walker gives it.
    bool addDrawItem(const KtGeDrawItem& item);
    KtDbObjectId linetypeNamed(const KtDbEntity& entity, std::string_view name);
    const KtGeEntityProps* containerProps(KtDbObjectId reference);
    std::uint32_t layerIndex(KtDbObjectId layer);
    std::uint32_t linetypeIndex(KtDbObjectId linetype) const;
    static void readLinetype(Linetype& linetype);
    std::uint32_t guardIndex(const std::vector<KtDbObjectId>& containerLayers);
    std::uint32_t styleIndex(const Style& style);
    void readLayer(Layer& layer) const;
    void buildGrid();
    // Per layer of layers_: hidden with the viewport's frozen layers; per guard: hidden.
    void visibility(KtDbObjectId viewport, std::vector<char>& layerHidden,
                    std::vector<char>& guardHidden) const;
    // The layers as the viewport sees them (overrides applied).
    const std::vector<Layer>& layersFor(KtDbObjectId viewport) const;
    template <class F> void forEachShown(KtDbObjectId viewport, F&& f) const;

    KtDbObjectId block_;
    bool built_ = false;
    bool building_ = false;
    std::size_t next_ = 0; // where the build goes on in the block's entity sequence
    std::vector<Item> items_;
    std::vector<float> pts_;
    std::vector<KtDbObjectId> entity_; // per item: the innermost entity
    std::vector<KtDbObjectId> top_;    // per item: the top-level entity of the block
    std::unordered_map<std::uint32_t, std::string> text_;                 // item -> its text
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> rings_; // filled: ring sizes

    std::vector<Layer> layers_;
    std::unordered_map<KtDbObjectId, std::uint32_t> layerIndex_;
    // Grows while painting when a viewport's override names a linetype not seen yet.
    mutable std::vector<Linetype> linetypes_;
    mutable std::unordered_map<KtDbObjectId, std::uint32_t> linetypeIndex_;
    std::vector<std::vector<std::uint32_t>> guards_; // guard 0 is empty
    std::unordered_map<std::string, std::uint32_t> guardIndex_;
    std::vector<KtDbObjectId> lastGuardLayers_; // the last containers looked up, and their guard
    std::uint32_t lastGuard_ = 0;
    std::vector<Style> styles_;
    std::unordered_map<Style, std::uint32_t, StyleHash> styleIndex_;
    mutable std::unordered_map<KtDbObjectId, std::vector<Layer>> viewportLayers_;
    bool anyMarks_ = false;
    KtDbObjectId byLayerLinetype_, byBlockLinetype_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>()(s);
        }
    };
    std::unordered_map<std::string, KtDbObjectId, NameHash, std::equal_to<>> linetypeByName_;
    // The references met by the walk that is running (their ByBlock properties).
    std::unordered_map<KtDbObjectId, KtGeEntityProps> containerProps_;
    std::uint32_t lastStyle_ = kNone;
    std::vector<std::uint32_t> byLayerStyle_; // per layer: its style of everything ByLayer

    // Where the items of each top-level entity start (by the entity's slot, sorted), made by
    // the first update; entities updated since are in moved_ with their first item and count.
    std::vector<std::pair<const KtDbSlot*, std::uint32_t>> firstItem_;
    std::unordered_map<KtDbObjectId, std::pair<std::uint32_t, std::uint32_t>> moved_;
    std::vector<std::uint32_t> loose_; // items added since the grid was made

    KtGeExtents3d bounds_;
    double gridX0_ = 0, gridY0_ = 0;
    double cellW_ = 1, cellH_ = 1;
    long nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> cellStart_;
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> huge_; // items larger than a cell
};
