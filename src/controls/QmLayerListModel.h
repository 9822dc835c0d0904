#pragma once

// The item model of the layer list: one row for each entry the manager dialog hands in (the
// layers its current filter shows), the values read from the manager's snapshot only.

#include "KtUiSnapshotModel.h"
#include "controls/QmLayerListLogic.h"
#include "layers/QmLayerSortOrder.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QmLayerRow;
class QmLayerSnapshot;
struct QmLayerSnapshotChanges;
struct QmLayerEntry;

// What the delegate reads besides the display text.
namespace QmLayerListRole {
inline constexpr int kImage = Qt::UserRole + 1;      // int: image strip number, or none
inline constexpr int kPaintColor = Qt::UserRole + 2; // uint: 0x00BBGGRR (true colours 0x02...)
inline constexpr int kLineweight = Qt::UserRole + 3; // int: hundredths of a millimetre
inline constexpr int kColumnId = Qt::UserRole + 4;   // int: the column's fixed id
inline constexpr int kGreyText = Qt::UserRole + 5;   // bool: drawn in the grey-text colour
} // namespace QmLayerListRole

// The drag format of layers: one zero byte; the receiver takes the list's selection.
inline constexpr const char* kQmLayerListMimeType = "QMLAYERLISTITEM";

class QmLayerListModel : public KtUiSnapshotModel {
    Q_OBJECT
public:
    struct ColumnSpec {
        int id = 0;
        QString title;
        int width = 80;
    };

    explicit QmLayerListModel(QObject* parent = nullptr);
    ~QmLayerListModel() override;

    // The column set, in display order; the description column is the one of ids 11 and 12
    // whose title is descriptionTitle (string 1867). Clears the rows.
    void setColumnSpecs(const std::vector<ColumnSpec>& specs, const QString& descriptionTitle);
    const std::vector<ColumnSpec>& columnSpecs() const { return specs_; }
    const QmLayerListColumns& columnIds() const { return columns_; }
    int columnId(int section) const;
    // The section of a column id, -1 when the set has none.
    int sectionOf(int columnId) const;

    // The snapshot the rows come from (not owned); rows are dropped.
    void setSnapshot(const QmLayerSnapshot* snapshot);
    const QmLayerSnapshot* snapshot() const { return snapshot_; }
    // The layer whose Status cell shows the current-layer image.
    void setCurrentLayer(KtDbObjectId id);
    KtDbObjectId currentLayer() const { return currentLayer_; }
    // Plot style names are greyed in a drawing with colour-dependent plot styles.
    void setPlotStylesGrey(bool grey);
    // The text shown for the default lineweight (string 1895).
    void setDefaultLineweightText(std::string text) { defaultLineweight_ = std::move(text); }

    // Replaces the rows with these entries (those the snapshot has), sorted as last sorted.
    void fill(const std::vector<const QmLayerEntry*>& entries);
    // Applies what a re-read of the snapshot did: rows of layers that went are removed,
    // changed rows are repainted, and layers that appeared or changed are shown or hidden
    // as accepts says (everything is accepted without it). New rows take their places in
    // the last sort's order (at the end before the first sort).
    void applyChanges(const QmLayerSnapshotChanges& changes,
                      const std::function<bool(const QmLayerRow&)>& accepts = {});

    const QmLayerRow* rowAt(int row) const;
    const QmLayerEntry* entryAt(int row) const;
    int rowOfLayer(KtDbObjectId id) const;
    std::vector<std::string_view> names() const;

    QmLayerSortOrder& sorter() { return sortOrder_; }

    // Drags carry the layer list's format only.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

protected:
    int snapshotRowCount() const override { return static_cast<int>(rows_.size()); }
    QVariant cellData(int row, int column, int role) const override;
    Qt::ItemFlags cellFlags(int row, int column) const override;
    std::uint64_t rowKey(int row) const override;
    int rowOfKey(std::uint64_t key) const override;
    bool sortSnapshot(int column, Qt::SortOrder order) override;

private:
    class SortSource;
    QString cellText(const QmLayerRow& row, int id) const;
    void reindex() const;
    void appendRows(const std::vector<const QmLayerRow*>& rows);
    void placeRows(const std::vector<const QmLayerRow*>& rows);
    void removeLayers(std::vector<int> rows);

    const QmLayerSnapshot* snapshot_ = nullptr;
    std::vector<ColumnSpec> specs_;
    QmLayerListColumns columns_;
    // The shown rows, their ids (a row that went may already be gone from the snapshot
    // when its removal is applied) and the hash of each name, which tells a renamed row.
    std::vector<const QmLayerRow*> rows_;
    std::vector<KtDbObjectId> ids_;
    mutable std::unordered_map<KtDbObjectId, int> index_;
    mutable bool indexValid_ = false;
    KtDbObjectId currentLayer_;
    bool plotStylesGrey_ = false;
    std::string defaultLineweight_;
    QmLayerSortOrder sortOrder_;
};
