#pragma once

// The in-memory layer states: a state record, the recorded settings of each layer in it,
// the restore mask and the layer flag word, and the collections that own them. The
// drawing's form of a state is written and read by the Layer State Manager object, the
// file form by its state file code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Bits of a state's restore mask: which properties a restore puts back.
namespace QmRestoreMask {
inline constexpr int kOnOff = 0x1;
inline constexpr int kFrozen = 0x2;
inline constexpr int kLocked = 0x4;
inline constexpr int kPlot = 0x8;
inline constexpr int kNewViewportFrozen = 0x10;
inline constexpr int kColor = 0x20;
inline constexpr int kLinetype = 0x40;
inline constexpr int kLineweight = 0x80;
inline constexpr int kPlotStyle = 0x100;
inline constexpr int kViewportFrozen = 0x200;
// Never set here; carried unchanged from a state that was read.
inline constexpr int kCarried = 0x400;
// A hidden state: kept and written back, never listed.
inline constexpr int kHidden = 0x8000;
// Every property (what a new state gets).
inline constexpr int kAll = 0x3FF;
// What the isolate feature restores.
inline constexpr int kIsolate = 535;
} // namespace QmRestoreMask

// Bits of a recorded layer's flag word.
namespace QmLayerFlag {
inline constexpr int kOff = 0x1;
inline constexpr int kFrozen = 0x2;
inline constexpr int kLocked = 0x4;
inline constexpr int kPlottable = 0x8;
inline constexpr int kNewViewportFrozen = 0x10;
inline constexpr int kViewportFrozen = 0x20;
} // namespace QmLayerFlag

// Where a state was saved.
namespace QmSpaceKind {
inline constexpr int kModel = 0;
inline constexpr int kLayout = 1;
// A state of an attached external reference: listed for information, never written.
inline constexpr int kXref = 2;
} // namespace QmSpaceKind

// One layer state.
class CQmLayerState {
public:
    virtual ~CQmLayerState() = default;

    int rowIndex() const { return rowIndex_; }
    void setRowIndex(int v) { rowIndex_ = v; }
    int restoreMask() const { return restoreMask_; }
    void setRestoreMask(int v) { restoreMask_ = v; }
    std::string currentLayer() const { return currentLayer_; }
    void setCurrentLayer(std::string v) { currentLayer_ = std::move(v); }
    std::string stateName() const { return stateName_; }
    void setStateName(std::string v) { stateName_ = std::move(v); }
    int spaceKind() const { return spaceKind_; }
    void setSpaceKind(int v) { spaceKind_ = v; }
    int matchesDrawing() const { return matchesDrawing_; }
    void setMatchesDrawing(int v) { matchesDrawing_ = v; }
    std::string description() const { return description_; }
    void setDescription(std::string v) { description_ = std::move(v); }
    int importChecked() const { return importChecked_; }
    void setImportChecked(int v) { importChecked_ = v; }

    // Read without a copy (the name is looked at for every comparison).
    const std::string& name() const { return stateName_; }

    // The drawing's record of this state as it was last read or written: the record's
    // handle and the fingerprint (qmStateFingerprint) of the state it held then; 0 and 0
    // when the state has no such record. A write leaves a record whose state still has
    // that fingerprint as it is, without reading it again.
    std::uint64_t recordHandle() const { return recordHandle_; }
    std::uint64_t recordFingerprint() const { return recordFingerprint_; }
    void setRecord(std::uint64_t handle, std::uint64_t fingerprint) {
        recordHandle_ = handle;
        recordFingerprint_ = fingerprint;
    }

private:
    std::int32_t rowIndex_ = -1;
    std::int32_t restoreMask_ = QmRestoreMask::kAll;
    std::string currentLayer_;
    std::string stateName_;
    std::int32_t spaceKind_ = QmSpaceKind::kLayout;
    std::int32_t matchesDrawing_ = 0;
    std::string description_;
    std::int32_t importChecked_ = 1;
    std::uint64_t recordHandle_ = 0;
    std::uint64_t recordFingerprint_ = 0;
};

// The recorded settings of one layer inside a state.
class CQmLayerStateInfo {
public:
    // The initial plot style depends on the drawing (see qmInitialPlotStyleName).
    explicit CQmLayerStateInfo(std::string plotStyleName = {})
        : plotStyleName_(std::move(plotStyleName)) {}
    // A record whose texts are known at once (as a read of the drawing has them): each text
    // is made once, not made with its default and then replaced.
    CQmLayerStateInfo(std::string_view layerName, std::string_view linetypeName,
                      std::string_view plotStyleName, std::string_view colorBookName)
        : layerName_(layerName), colorBookName_(colorBookName), linetypeName_(linetypeName),
          plotStyleName_(plotStyleName) {}
    virtual ~CQmLayerStateInfo() = default;

    int rowMark() const { return rowMark_; }
    void setRowMark(int v) { rowMark_ = v; }
    int wasCurrent() const { return wasCurrent_; }
    void setWasCurrent(int v) { wasCurrent_ = v; }
    std::string layerName() const { return layerName_; }
    void setLayerName(std::string v) { layerName_ = std::move(v); }
    int flags() const { return flags_; }
    void setFlags(int v) { flags_ = v; }
    // 1..255; kept positive (off is flag 0x1).
    int colorIndex() const { return colorIndex_; }
    void setColorIndex(int v) { colorIndex_ = v; }
    // 0x00BBGGRR (red in the low byte), or -1 for an index colour only.
    int trueColor() const { return trueColor_; }
    void setTrueColor(int v) { trueColor_ = v; }
    std::string colorBookName() const { return colorBookName_; }
    void setColorBookName(std::string v) { colorBookName_ = std::move(v); }
    std::string linetypeName() const { return linetypeName_; }
    void setLinetypeName(std::string v) { linetypeName_ = std::move(v); }
    int lineWeight() const { return lineWeight_; }
    void setLineWeight(int v) { lineWeight_ = v; }
    std::string plotStyleName() const { return plotStyleName_; }
    void setPlotStyleName(std::string v) { plotStyleName_ = std::move(v); }
    int transparency() const { return transparency_; }
    void setTransparency(int v) { transparency_ = v; }

    const std::string& name() const { return layerName_; }
    const std::string& linetype() const { return linetypeName_; }
    const std::string& plotStyle() const { return plotStyleName_; }
    const std::string& colorBook() const { return colorBookName_; }

private:
    std::int32_t rowMark_ = 0;
    std::int32_t wasCurrent_ = 0;
    std::string layerName_ = "0";
    std::int32_t flags_ = QmLayerFlag::kPlottable;
    std::int32_t colorIndex_ = 0;
    std::int32_t trueColor_ = -1;
    // Kept beside the other numbers: between the strings it would cost a padding word, and
    // a state holds a record for every layer.
    std::int32_t lineWeight_ = -3;
    std::string colorBookName_;
    std::string linetypeName_ = "Continuous";
    std::string plotStyleName_;
    std::int32_t transparency_ = 0;
};

// A layer name and a second text, for the rows of the state edit dialog.
struct CQmLayerInfo {
    std::string layerName;
    std::string text;
};

// Text without the white space around it (names, descriptions, lines of a state file).
inline std::string_view qmTrimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

// A state record's true colour from a layer record's 420 value (0x00RRGGBB) and back: the
// low and the third byte swap places.
inline int qmSwapRedBlue(int color) {
    const auto c = static_cast<std::uint32_t>(color);
    return static_cast<int>((c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
}

using QmLayerStateInfos = std::vector<std::unique_ptr<CQmLayerStateInfo>>;

// A 64-bit digest of what the drawing's record of a state holds: the mask, description,
// space kind and current layer, and every layer record's name, flags, colours, linetype,
// lineweight, plot style and transparency, in order. Equal states give equal fingerprints;
// states that differ almost never do.
std::uint64_t qmStateFingerprint(const CQmLayerState& state, const QmLayerStateInfos& infos);

// The same fingerprint taken a layer record at a time, as a reader meets the records; the
// state's own fields are added at the end (a record may hold them after its layers).
class QmStateFingerprint {
public:
    // The texts of a layer record.
    enum Text { kLayerName = 1, kLinetype, kPlotStyle, kColorBook };
    // The part of the fingerprint that one text of a layer record gives: a reader that
    // meets the same texts again and again (the same layers in every state, a few
    // linetypes and plot styles) takes it once for each.
    static std::uint64_t textDigest(std::string_view text, Text field);

    // The next layer record (null: a missing one).
    void addLayer(const CQmLayerStateInfo* info);
    // The same, with the textDigest of each of its texts given.
    void addLayer(const CQmLayerStateInfo& info, std::uint64_t layerName, std::uint64_t linetype,
                  std::uint64_t plotStyle, std::uint64_t colorBook);
    std::uint64_t of(const CQmLayerState& state) const;

private:
    std::uint64_t layers_ = 0xCBF29CE484222325ull;
    std::size_t count_ = 0;
};

// States with their layer records, owned, in the order they were added (the list's rows),
// found by name without regard to case. Removing a state frees it and its records.
class QmLayerStateMap {
public:
    struct Entry {
        std::unique_ptr<CQmLayerState> state;
        QmLayerStateInfos infos;
    };

    QmLayerStateMap() = default;
    QmLayerStateMap(const QmLayerStateMap&) = delete;
    QmLayerStateMap& operator=(const QmLayerStateMap&) = delete;
    QmLayerStateMap(QmLayerStateMap&&) = default;
    QmLayerStateMap& operator=(QmLayerStateMap&&) = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Entry& at(std::size_t i) { return *entries_[i]; }
    const Entry& at(std::size_t i) const { return *entries_[i]; }

    Entry* find(std::string_view name);
    const Entry* find(std::string_view name) const;
    // The position of the state of that name, -1 when there is none.
    int indexOf(std::string_view name) const;
    // The position of that entry, -1 when it is not in this map.
    int indexOf(const Entry* entry) const;

    // Appends; a state of the same name is replaced in its place.
    Entry& add(std::unique_ptr<CQmLayerState> state, QmLayerStateInfos infos = {});
    // Takes an entry out without freeing it (null when missing).
    std::unique_ptr<Entry> take(std::string_view name);
    bool remove(std::string_view name);
    void clear();
    // Renames the entry's state, keeping the index right. False when another state holds
    // the name.
    bool rename(Entry& entry, const std::string& name);
    // Puts the entries in a new order (a permutation of the present positions).
    void reorder(const std::vector<std::size_t>& order);

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string, Entry*> byName_; // folded name
};
