/*
 * Shows the plot style dialog and forwards its input to a QmPlotStyleChoice, which holds the lists
 * and the decision. Each non-spontaneous show refills the table combo and then the style list. A
 * table change or a return from the editor refills the style list again, keeping the selected name
 * where the new list has it. OK commits through the choice object and closes only when the drawing
 * takes the change.
 */
#include "plotstyles/QmPlotStyleLayerDlg.h"

#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "pickers/QmDialogParts.h"
#include "plotstyles/QmPlotStyleEditorLibrary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

QmPlotStyleLayerDlg::QmPlotStyleLayerDlg(KtDbDatabase* db, std::string initialName, QWidget* parent,
                                         std::string editorFolder)
    : CKtUiDialog(QStringLiteral("QmPlotStyleLayerDialog"), parent),
      choice_(db, LoadModuleString(QmRes::kPlotStyleNoTable),
              LoadModuleString(QmRes::kPlotStyleMissingSuffix)),
      initialName_(std::move(initialName)), editorFolder_(std::move(editorFolder)) {
    setWindowTitle(qmModuleText(QmRes::kPlotStyleTitle));
    auto* layout = new QVBoxLayout(this);
    styles_ = new QListWidget(this);
    // The control id becomes the object name, so the control can be found by its id.
    styles_->setObjectName(QString::number(kStyleListId));
    styles_->setSelectionMode(QAbstractItemView::SingleSelection);
    styles_->setMinimumSize(260, 200);
    // The list takes every pixel the dialog grows by; the rows below keep their height.
    layout->addWidget(styles_, 1);

    auto* tableRow = new QGridLayout();
    auto* label = new QLabel(qmModuleText(QmRes::kPlotStyleTableLabel), this);
    label->setObjectName(QString::number(kTableLabelId));
    tables_ = new QComboBox(this);
    tables_->setObjectName(QString::number(kTableComboId));
    edit_ = new QPushButton(qmModuleText(QmRes::kPlotStyleEdit), this);
    edit_->setObjectName(QString::number(kEditId));
    tableRow->addWidget(label, 0, 0, 1, 2);
    tableRow->addWidget(tables_, 1, 0);
    tableRow->addWidget(edit_, 1, 1);
    tableRow->setColumnStretch(0, 1);
    layout->addLayout(tableRow);
    layout->addWidget(qmOkCancelButtons(this));

    connect(tables_, &QComboBox::currentIndexChanged, this, &QmPlotStyleLayerDlg::tableChanged);
    connect(edit_, &QPushButton::clicked, this, &QmPlotStyleLayerDlg::editTable);
    connect(styles_, &QListWidget::itemDoubleClicked, this, &QmPlotStyleLayerDlg::accept);
}

std::optional<std::string> QmPlotStyleLayerDlg::Run(const std::string& initialName,
                                                    QWidget* parent) {
    KtDbDatabase* db = qmCurrentDatabase();
    if (!QmPlotStyleChoice::canChoose(db))
        return std::nullopt;
    QmPlotStyleLayerDlg dialog(db, initialName, parent);
    // Anything but OK, including Cancel, yields no name.
    if (dialog.DoModal() != kKtUiIdOk)
        return std::nullopt;
    return dialog.chosenName();
}

void QmPlotStyleLayerDlg::OnInitDialog() {
    fillTableCombo();
    fillStyleList(initialName_);
}

void QmPlotStyleLayerDlg::showEvent(QShowEvent* event) {
    // Only shows caused by the program refill the lists, not ones the window system sends, such as
    // on restoring from minimized.
    if (!event->spontaneous())
        OnInitDialog();
    CKtUiDialog::showEvent(event);
}

void QmPlotStyleLayerDlg::fillTableCombo() {
    // On the first fill the table comes from the active layout; later refills keep the table the
    // user chose.
    const std::string current =
        choice_.tables().empty() ? choice_.currentStyleSheet() : choice_.tableName();
    choice_.fillTables(current);
    // Signals stay off while the combo is rebuilt, so tableChanged does not run per item;
    // chooseTable is called directly afterwards instead.
    const QSignalBlocker quiet(tables_);
    tables_->clear();
    for (const std::string& table : choice_.tables())
        tables_->addItem(QString::fromStdString(table));
    tables_->setCurrentIndex(choice_.selectedTable());
    choice_.chooseTable(choice_.selectedTable());
    edit_->setEnabled(choice_.canEdit());
}

void QmPlotStyleLayerDlg::fillStyleList(const std::string& select) {
    styles_->clear();
    for (const std::string& style : choice_.styles())
        styles_->addItem(QString::fromStdString(style));
    if (styles_->count() == 0)
        return;
    // rowOf falls back to row 0, so some row is always selected once the list has rows.
    const int row = choice_.rowOf(select);
    styles_->setCurrentRow(row);
    styles_->scrollToItem(styles_->item(row));
}

void QmPlotStyleLayerDlg::tableChanged(int index) {
    // Read before chooseTable replaces the styles, so the same name can be selected in the new
    // list.
    const std::string selected = selectedRowText();
    choice_.chooseTable(index);
    edit_->setEnabled(choice_.canEdit());
    fillStyleList(choice_.bareName(selected));
}

void QmPlotStyleLayerDlg::editTable() {
    const std::string selected = choice_.bareName(selectedRowText());
    const QmPlotStyleEditorLibrary library(editorFolder_);
    switch (library.edit(choice_.tablePath(), this)) {
    case QmPlotStyleEditorLibrary::kUnavailable:
        qmMessageBoxId(QmRes::kPlotStyleEditorFailed, MB_OK);
        return;
    // A saved table may add or drop files and styles, so the whole table list is rebuilt, which
    // also refills the styles.
    case QmPlotStyleEditorLibrary::kSaved:
        fillTableCombo();
        break;
    case QmPlotStyleEditorLibrary::kUnchanged:
        // Unchanged still reloads the styles from the file.
        choice_.fillStyles();
        break;
    }
    fillStyleList(selected);
    styles_->setFocus();
}

std::string QmPlotStyleLayerDlg::selectedRowText() const {
    const QListWidgetItem* item = styles_->currentItem();
    return item ? item->text().toStdString() : std::string();
}

void QmPlotStyleLayerDlg::accept() {
    // When the drawing refuses the change the user is told and keeps the dialog and the choice.
    if (choice_.commit(selectedRowText(), chosenName_) != Morv::eOk) {
        qmMessageBoxId(QmRes::kPlotStyleStoreFailed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CKtUiDialog::accept();
}
