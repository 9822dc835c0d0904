#pragma once

// The Layers toolbar of the main window: a drop-down of the current drawing's layers, each
// shown with its on, freeze and lock state and its colour. Choosing a layer makes it
// current; clicking one of its icons in the open list toggles that state. Changes go
// through "-LAYER" as if typed, so they are undone and echoed like any command. With the
// drawing's use-current-filter flag set, the list holds the layers the current layer
// filter accepts (the current layer always).

#include <QAbstractListModel>
#include <QComboBox>
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KtDbDatabase;

// One layer as the toolbar shows it, read once when the list is filled.
struct BriskoLayerRow {
    std::string name;
    bool off = false;
    bool frozen = false;
    bool locked = false;
    bool current = false;
    unsigned rgb = 0xFFFFFF; // 0xRRGGBB of the layer's colour
};

// The rows of a drawing's layers in table order (erased layers and the constraint layer
// left out), filtered as the toolbar shows them.
std::vector<BriskoLayerRow> briskoReadLayerRows(KtDbDatabase* db);

class BriskoLayerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { kRowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<BriskoLayerRow> rows);
    const std::vector<BriskoLayerRow>& rows() const { return rows_; }
    int currentRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<BriskoLayerRow> rows_;
};

class BriskoLayerCombo : public QComboBox {
    Q_OBJECT
public:
    // The parts of a row, left to right: three state icons, the colour swatch, the name.
    enum Part { kOnIcon, kFreezeIcon, kLockIcon, kSwatch, kName };
    static constexpr int kIconWidth = 18;
    static Part partAt(int x);

    explicit BriskoLayerCombo(QWidget* parent = nullptr);
    BriskoLayerListModel* layers() const { return model_; }

    // The list is read again the next time it is shown (or now, when shown already).
    void markStale();
    // Reads the current drawing's layers now.
    void reload();
    void showPopup() override;

signals:
    // The user chose a layer to make current, or clicked an icon of a layer.
    void layerChosen(const QString& name);
    void partClicked(const QString& name, BriskoLayerCombo::Part part);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BriskoLayerListModel* model_;
    bool stale_ = true;
};

class BriskoLayerToolbar : public QToolBar {
    Q_OBJECT
public:
    // run takes the items of a command as typed (name first), as the command line does.
    using CommandRunner = std::function<void(std::vector<std::string>)>;
    explicit BriskoLayerToolbar(CommandRunner run, QWidget* parent = nullptr);
    ~BriskoLayerToolbar() override;

    BriskoLayerCombo* combo() const { return combo_; }
    // The items that a click on a part of a layer's row runs (empty: nothing to do).
    static std::vector<std::string> commandFor(const BriskoLayerRow& row,
                                               BriskoLayerCombo::Part part);

private:
    class Watcher;
    void choose(const QString& name);
    void toggle(const QString& name, BriskoLayerCombo::Part part);

    CommandRunner run_;
    BriskoLayerCombo* combo_;
    std::unique_ptr<Watcher> watcher_;
};
