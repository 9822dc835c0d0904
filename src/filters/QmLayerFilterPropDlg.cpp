/*
 * Runs the filter properties dialog: a name box, the definition grid, and a preview list of the
 * layers the filter would show. On the first show that comes from code, OnInitDialog reads the
 * preview columns and the lineweight units, then loads the edited filter into the grid and the
 * name box. Each grid change posts one preview refresh. The refresh writes the grid's expression
 * into a temporary filter and evaluates it where the edited filter stands. accept checks the name
 * and then stores only the name and expression that differ from the filter's.
 */
#include "filters/QmLayerFilterPropDlg.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtLyLayerFilter.h"
#include "KtLyLayerFilterManager.h"
#include "KtUiOem.h"
#include "KtUtUniString.h"
#include "QmResourceIds.h"
#include "controls/QmLayerListCtrl.h"
#include "filters/QmFilterColumnSet.h"
#include "filters/QmLayerFilterGridView.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "layers/QmNameCheck.h"
#include "layers/QmPropertyText.h"
#include "manager/QmLayerPropManager.h"
#include "pickers/QmDialogParts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// For example, "  A1 \n" becomes "A1"; a text that is all whitespace becomes empty.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The preview only shows layers: no click, key or menu of the list changes one.
class QmPreviewOnlyEditor : public QmLayerListEditor {
public:
    void cellEdit(QmLayerCellAction, const QmLayerEntry&,
                  const std::vector<const QmLayerEntry*>&) override {}
    bool canRename(const QmLayerEntry&) override { return false; }
    void rename(const QmLayerEntry&, std::string_view) override {}
    void setDescription(const QmLayerEntry&, std::string_view) override {}
    void makeCurrent(const QmLayerEntry&) override {}
};

} // namespace

// filter may be null. In that case the grid and the name box start empty, and accept stores
// nothing.
QmLayerFilterPropDlg::QmLayerFilterPropDlg(KtLyLayerFilter* filter, QmLayerPropManager& manager,
                                           QWidget* parent)
    : CKtUiDialog(QStringLiteral("QmLayerFilterPropertiesDialog"), parent), filter_(filter),
      manager_(manager) {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(qmModuleText(QmRes::kFilterDlgTitle));
    setWindowIcon(GetOemAppIcon());

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout();
    nameBox_ = new QLineEdit(this);
    nameBox_->setObjectName(QString::number(kNameId));
    nameRow->addWidget(new QLabel(qmModuleText(QmRes::kFilterDlgNameLabel), this));
    nameRow->addWidget(nameBox_, 1);
    layout->addLayout(nameRow);

    grid_ = new QmLayerFilterGridView(manager_.GetDatabase(), this);
    grid_->setObjectName(QString::number(kGridId));
    preview_ = new QmLayerListCtrl(this);
    previewEditor_ = std::make_unique<QmPreviewOnlyEditor>();
    preview_->setEditor(previewEditor_.get());
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setContextMenuPolicy(Qt::NoContextMenu);
    preview_->setDragEnabled(false);
    preview_->setObjectName(QString::number(kPreviewId));
    layout->addWidget(new QLabel(qmModuleText(QmRes::kFilterDlgDefinitionLabel), this));
    layout->addWidget(grid_, 1);
    layout->addWidget(new QLabel(qmModuleText(QmRes::kFilterDlgPreviewLabel), this));
    layout->addWidget(preview_, 2);
    layout->addWidget(qmOkCancelButtons(this));
    resize(760, 520);

    // The handler captures this, so the destructor clears it before the grid, a child widget, is
    // deleted by QWidget's destructor.
    grid_->filterCore().setChangeHandler([this] { schedulePreview(); });
    connect(nameBox_, &QLineEdit::textEdited, this, &QmLayerFilterPropDlg::nameEdited);
}

QmLayerFilterPropDlg::~QmLayerFilterPropDlg() {
    grid_->filterCore().setChangeHandler({});
}

void QmLayerFilterPropDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restore, and
    // initialized_ makes the setup run only once.
    if (!event->spontaneous() && !initialized_)
        OnInitDialog();
    if (!event->spontaneous() && !sized_) {
        // The dialog never gets smaller than it opened.
        sized_ = true;
        // The current size, at least 100 by 100, becomes the minimum.
        setMinimumSize(size().expandedTo(QSize(100, 100)));
    }
    CKtUiDialog::showEvent(event);
}

void QmLayerFilterPropDlg::OnInitDialog() {
    initialized_ = true;
    KtDbDatabase* db = manager_.GetDatabase();
    // A null drawing counts as model space.
    const bool modelSpace = !db || db->tilemode();
    setPreviewColumns(qmReadFilterColumnSet(GetUserInterfaceSettingsKey(), modelSpace));
    millimetres_ = qmLineweightDialogUsesMillimetres(qmReadLwunits());
    if (filter_) {
        grid_->filterCore().readExpression(filter_->filterExpression());
        nameBox_->setText(QString::fromStdString(filter_->name()));
    }
    // Without a filter, this previews the expression of the empty grid.
    refreshPreview();
}

void QmLayerFilterPropDlg::setPreviewColumns(const QmFilterColumnSet& set) {
    // The list takes its columns in display order.
    std::vector<QmLayerListModel::ColumnSpec> specs(set.titleIds.size());
    for (std::size_t column = 0; column < set.titleIds.size(); ++column) {
        // positions[column] is the display slot of a column, so column 0 with position 2 fills
        // specs[2] with id 0. The positions must cover 0 to size-1 without repeats, or the write
        // goes out of range or leaves a slot blank.
        QmLayerListModel::ColumnSpec& shown =
            specs[static_cast<std::size_t>(set.positions[column])];
        shown.id = static_cast<int>(column);
        shown.title = qmModuleText(set.titleIds[column]);
        shown.width = set.widths[column];
    }
    preview_->attach(&manager_.Snapshot(), specs);
    // A null drawing marks no layer as current.
    preview_->setCurrentLayer(manager_.GetDatabase() ? manager_.GetDatabase()->clayer()
                                                     : KtDbObjectId());
}

std::vector<std::string> QmLayerFilterPropDlg::previewNames() const {
    std::vector<std::string> names;
    QmLayerListModel& model = preview_->layerModel();
    // Names are read from the name column's display section, in the preview's row order.
    const int nameSection = model.sectionOf(QmLayerColumn::kName);
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, nameSection).data().toString().toStdString());
    return names;
}

void QmLayerFilterPropDlg::schedulePreview() {
    // Posted, as the grid's change may come from inside an editor that is still closing;
    // several changes in a row refresh once.
    if (previewPending_)
        return;
    previewPending_ = true;
    QTimer::singleShot(0, this, [this] {
        previewPending_ = false;
        refreshPreview();
    });
}

void QmLayerFilterPropDlg::refreshPreview() {
    // expression_ keeps the text last previewed; writing it also brings the grid's maps up to
    // date.
    expression_ = grid_->filterCore().writeExpression();
    std::vector<const QmLayerEntry*> layers;
    auto temporary = std::make_unique<KtLyLayerFilter>();
    // A unique name keeps the temporary filter from clashing with the drawing's filters while it
    // is nested.
    temporary->setName(manager_.UniqueFilterName(LoadModuleString(QmRes::kFilterBaseName)));
    if (expression_ != temporary->filterExpression())
        temporary->setFilterExpression(expression_);
    KtLyLayerFilterManager* filters = ktlyGetLayerFilterManager(manager_.GetDatabase());
    // The filter manager's invert setting is applied here as well, so the preview matches what the
    // filter list would show.
    const bool invert = filters && filters->invertFilter();
    // Evaluated where the filter will stand: nested in the edited filter's parent.
    KtLyLayerFilter* parent = filter_ ? filter_->parent() : nullptr;
    KtLyLayerFilter* evaluated = temporary.get();
    std::unique_ptr<KtLyLayerFilter> standalone;
    // If the parent takes the filter, it is evaluated under that parent and then removed again;
    // otherwise it is evaluated without a parent.
    if (parent && parent->addNested(std::move(temporary)) == Morv::eOk) {
        layers = manager_.FilterLayers(evaluated, invert);
        parent->removeNested(evaluated);
    } else {
        standalone = std::move(temporary);
        layers = manager_.FilterLayers(evaluated, invert);
    }
    preview_->fill(layers, false);
}

void QmLayerFilterPropDlg::nameEdited(const QString& text) {
    const std::string typed = text.toStdString();
    // If the conversion leaves the text unchanged, it is kept as typed, so the cursor does not
    // jump.
    const std::string shown = ktGetUniStringFromMIFCIF(typed);
    if (shown == typed)
        return;
    const int cursor = nameBox_->cursorPosition();
    const QString replaced = QString::fromStdString(shown);
    nameBox_->setText(replaced);
    // The cursor moves left by the amount the text shrank, never below 0. For example, a
    // 12-character text that becomes 6 characters moves a cursor at 12 to 6.
    nameBox_->setCursorPosition(
        std::max(0, cursor - static_cast<int>(text.size() - replaced.size())));
}

bool QmLayerFilterPropDlg::refuseName(int textId, const std::string& name) {
    // An empty name picks the message form without a name argument.
    if (name.empty())
        qmMessageBoxId(textId, MB_OK | MB_ICONEXCLAMATION);
    else
        qmMessageBox(LoadModuleStringFormatted(textId, name), MB_OK | MB_ICONEXCLAMATION);
    nameBox_->setFocus();
    nameBox_->selectAll();
    // Focus and selection go back to the name so it can be retyped. The result is always false.
    return false;
}

void QmLayerFilterPropDlg::accept() {
    // The name is trimmed before any check, so surrounding spaces are neither rejected nor stored.
    const std::string name = trimmed(nameBox_->text().toStdString());
    if (name.empty())
        return void(refuseName(QmRes::kNameEmpty));
    if (!qmIsValidSymbolName(name))
        return void(refuseName(QmRes::kFilterNameBreaksRule));
    // Finding the edited filter itself is fine, so keeping the same name passes this check.
    if (const KtLyLayerFilter* found = manager_.FindFilter(name); found && found != filter_)
        return void(refuseName(QmRes::kFilterNameInUse, name));
    if (filter_) {
        // A filter that does not allow renaming keeps its old name, and the dialog still closes.
        if (filter_->allowRename() && name != filter_->name())
            filter_->setName(name);
        const std::string expression = grid_->filterCore().writeExpression();
        // The expression is written only when it differs, so an unchanged filter is not modified.
        if (expression != filter_->filterExpression())
            filter_->setFilterExpression(expression);
    }
    CKtUiDialog::accept();
}
