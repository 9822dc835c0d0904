#pragma once

#include "KtCmColor.h"
#include "KtDbObjectId.h"
#include "layers/QmLayerEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KtDbLayerTableRecord;
class KtDbTransactionManager;

// Texts that thousands of layers share (linetype and plot style names, colour texts,
// descriptions) are kept once; rows point at them. Pointers stay valid for the life of
// the pool, which only grows while its snapshot lives.
class QmStringPool {
public:
    const std::string* intern(std::string_view text);
    const std::string* empty() const { return &empty_; }
    std::size_t size() const { return strings_.size(); }
    void clear() { strings_.clear(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>()(s);
        }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> strings_;
    std::string empty_;
};

// Row numbers by layer id: an open-addressing table over the ids' slots, kept at most half
// full, so that building 100,000 rows costs no allocation per row.
class QmLayerIdIndex {
public:
    const std::uint32_t* find(KtDbObjectId id) const;
    bool contains(KtDbObjectId id) const { return find(id) != nullptr; }
    // Inserts unless the id is there (false then, and for the null id).
    bool insert(KtDbObjectId id, std::uint32_t row);
    // Inserts or replaces; the null id is never indexed.
    void set(KtDbObjectId id, std::uint32_t row);
    void erase(KtDbObjectId id);
    // Empties the table and keeps its room.
    void clear();
    void reserve(std::size_t count);
    std::size_t size() const { return size_; }

private:
    struct Slot {
        const void* key = nullptr;
        std::uint32_t row = 0;
    };
    // Places per 4 KB page of addresses (see home()).
    static constexpr int kPageBits = 8;
    std::size_t home(const void* key) const;
    long position(const void* key) const;
    void rehash(std::size_t capacity);
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    int shift_ = 64; // 64 - log2(capacity)
};

// One layer as the list shows it: the entry and the values read from its record when the
// row was built or last re-read. Reading a row never opens a record.
class QmLayerRow {
public:
    const QmLayerEntry& entry() const { return entry_; }
    KtDbObjectId id() const { return entry_.objectId; }

    const std::string& name() const { return name_; }
    bool isOn() const { return flags_ & kOn; }
    bool isFrozen() const { return flags_ & kFrozen; }
    bool isLocked() const { return flags_ & kLocked; }
    bool isPlottable() const { return flags_ & kPlottable; }
    // Frozen in viewports made from now on.
    bool isFrozenInNewViewports() const { return flags_ & kFrozenInNewViewports; }
    // In use as the snapshot saw it: every layer counts as used unless usage data were
    // asked for (SHOWLAYERUSAGE 1).
    bool isInUse() const { return flags_ & kInUse; }
    // Frozen in the viewport that was current when the row was read (never in model space).
    bool isFrozenInCurrentViewport() const { return flags_ & kFrozenInViewport; }
    // A layer of an external reference.
    bool isDependent() const { return flags_ & kDependent; }
    // The drawing's current layer when the row was read.
    bool isCurrent() const { return flags_ & kCurrent; }

    // The host's colour value, rebuilt from what the row keeps.
    KtCmColor color() const;
    // The packed colour (KtCmColor::color()): the value sorting and comparing use.
    std::uint32_t colorValue() const { return colorValue_; }
    // What a swatch is painted with (qmColorToPaintValue) and the colour's display name.
    std::uint32_t colorPaintValue() const { return colorPaint_; }
    const std::string& colorText() const { return *colorText_; }

    // The linetype and plot style as stored (the list shows them through
    // qmLinetypeDisplayName / qmPlotStyleDisplayName).
    const std::string& linetypeName() const { return *linetype_; }
    int lineWeight() const { return lineWeight_; }
    const std::string& plotStyleName() const { return *plotStyle_; }
    const std::string& description() const { return *description_; }

    // Whether the values the list shows are the same (the entry itself is not compared).
    bool sameValues(const QmLayerRow& other) const;

private:
    friend class QmLayerSnapshot;
    enum Flag : std::uint16_t {
        kOn = 1,
        kFrozen = 2,
        kLocked = 4,
        kPlottable = 8,
        kFrozenInNewViewports = 16,
        kInUse = 32,
        kFrozenInViewport = 64,
        kDependent = 128,
        kCurrent = 256,
    };

    QmLayerEntry entry_;
    std::string name_;
    const std::string* colorText_ = nullptr;
    const std::string* colorBookKey_ = nullptr; // "BOOK$NAME"; empty when unnamed
    const std::string* linetype_ = nullptr;
    const std::string* plotStyle_ = nullptr;
    const std::string* description_ = nullptr;
    std::uint32_t colorValue_ = 0;
    std::uint32_t colorPaint_ = 0;
    std::int16_t lineWeight_ = 0;
    std::uint16_t flags_ = 0;
};

// How rows are read: where the records come from and what the values depend on besides
// the record.
struct QmLayerReadContext {
    // The layer table the rows come from; needed to place layers that appear on a re-read.
    KtDbObjectId layerTableId;
    // Transaction mode: records are reached through this manager's transaction (and stay
    // open until it ends); null: each record is opened for read and closed again.
    KtDbTransactionManager* transactionManager = nullptr;
    // SHOWLAYERUSAGE 0: every layer counts as used.
    bool allLayersUsed = true;
    // The drawing's current layer.
    KtDbObjectId currentLayer;
    // The layers frozen in the current viewport (empty in model space).
    std::unordered_set<KtDbObjectId> frozenInViewport;
};

// What a re-read did, in the order the rows were touched: first the rows that went
// (indices before the re-read, highest first), then the rows that appeared (indices after
// the re-read, lowest first), then the rows whose values changed (indices after the
// re-read). Rows that were read again with the same values are not reported.
struct QmLayerSnapshotChanges {
    std::vector<std::size_t> goneRows;
    std::vector<std::size_t> appearedRows;
    std::vector<std::size_t> changedRows;
    std::vector<KtDbObjectId> gone;
    std::vector<KtDbObjectId> appeared;
    std::vector<KtDbObjectId> changed;
    // Among the changed layers, those whose name changed.
    std::vector<KtDbObjectId> renamed;
    bool empty() const { return gone.empty() && appeared.empty() && changed.empty(); }
};

// Told of every change to the rows, around it, so that an item model can emit exact row
// signals. Ranges are inclusive.
class QmLayerSnapshotListener {
public:
    virtual ~QmLayerSnapshotListener() = default;
    virtual void rowsAboutToBeInserted(std::size_t first, std::size_t last) = 0;
    virtual void rowsInserted(std::size_t first, std::size_t last) = 0;
    virtual void rowsAboutToBeRemoved(std::size_t first, std::size_t last) = 0;
    virtual void rowsRemoved(std::size_t first, std::size_t last) = 0;
    virtual void rowsChanged(std::size_t first, std::size_t last) = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
};

// The manager's rows: one per layer in layer table order, with an index by object id.
// Owns its rows; pointers to rows and entries stay valid until that row is removed or the
// snapshot is cleared.
class QmLayerSnapshot {
public:
    QmLayerSnapshot();
    ~QmLayerSnapshot();
    QmLayerSnapshot(const QmLayerSnapshot&) = delete;
    QmLayerSnapshot& operator=(const QmLayerSnapshot&) = delete;

    void setContext(QmLayerReadContext context) { context_ = std::move(context); }
    const QmLayerReadContext& context() const { return context_; }
    QmLayerReadContext& context() { return context_; }
    // Not owned; null for none.
    void setListener(QmLayerSnapshotListener* listener) { listener_ = listener; }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const QmLayerRow& row(std::size_t index) const { return *rows_[index]; }
    // The row of a layer, or null; and its index, or -1.
    const QmLayerRow* find(KtDbObjectId id) const;
    long indexOf(KtDbObjectId id) const;
    bool contains(KtDbObjectId id) const { return index_.contains(id); }
    // The entry of a row, in list order.
    std::vector<const QmLayerEntry*> entries() const;
    // The first row with exactly this name (case-sensitive), or null.
    const QmLayerRow* findByName(std::string_view name) const;

    // Building. begin/endBuild bracket a rebuild (one reset for the listener); reserve
    // before appending many rows.
    void beginBuild(std::size_t expected);
    void endBuild();
    // Drops every row (a reset for the listener).
    void clear();
    // Appends a row for an open record unless the layer has one or may not be listed (its
    // name cannot be read or is the constraint layer); the new row or null.
    const QmLayerRow* append(KtDbLayerTableRecord* record);
    // The same for a layer by id, opened for read the way the context says.
    const QmLayerRow* appendLayer(KtDbObjectId id);
    // Removes the row of the layer; false when there is none.
    bool remove(KtDbObjectId id);
    // Sets the valid flag of the layer's entry; false when there is none.
    bool setValid(KtDbObjectId id, bool valid);
    // Forgets the records the entries carry (the transaction that opened them ended).
    void forgetRecords();

    // Reads these layers again: rows whose values changed are updated, layers that are
    // gone (erased, unreadable, renamed to the constraint layer) lose their row, and
    // layers of the table that have no row get one at their place in table order.
    QmLayerSnapshotChanges reread(const std::vector<KtDbObjectId>& ids);

    // Texts kept once for all rows (for the memory figure).
    std::size_t sharedStrings() const { return strings_.size(); }

private:
    bool readRow(KtDbLayerTableRecord* record, QmLayerRow& row);
    void readColor(const KtCmColor& color, QmLayerRow& row);
    // The name of the layer's plot style placeholder, read once per placeholder.
    const std::string* plotStyleOf(const KtDbLayerTableRecord* record, KtDbObjectId placeholder);
    const std::string* linetypeOf(std::string_view name);
    std::unique_ptr<QmLayerRow> newRow();
    void insertAppearing(std::vector<std::unique_ptr<QmLayerRow>>& appearing,
                         QmLayerSnapshotChanges& changes);
    void reindexFrom(std::size_t first);
    std::vector<std::unique_ptr<QmLayerRow>> rows_;
    QmLayerIdIndex index_;
    // The rows of the last build, taken again by the next one instead of new ones.
    std::vector<std::unique_ptr<QmLayerRow>> spare_;
    QmStringPool strings_;
    // Looks of colours without names by packed value (display text, paint value), and the
    // names of plot style placeholders, made once per build or re-read.
    struct ColorLook {
        const std::string* text = nullptr;
        std::uint32_t paint = 0;
    };
    std::unordered_map<std::uint32_t, ColorLook> colorLooks_;
    std::array<ColorLook, 256> indexLooks_{};
    std::unordered_map<KtDbObjectId, const std::string*> plotStyleNames_;
    std::array<const std::string*, 8> recentLinetypes_{};
    struct NamedColorLook {
        KtCmColor color;
        const std::string* bookKey = nullptr;
        ColorLook look;
    };
    std::array<NamedColorLook, 8> recentNamedLooks_{};
    QmLayerReadContext context_;
    QmLayerSnapshotListener* listener_ = nullptr;
    bool building_ = false;
};
