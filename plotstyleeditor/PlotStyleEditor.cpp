/*
 * A modal editor for a plot style table: a list of styles beside a form for the selected style's
 * colour, screening, pens, linetype, lineweight, end, join and fill styles, and description. The
 * dialog owns a PlotStyleTableEdits that opens the file, applies each edit as it is made and saves
 * on Save & Close. The form only shows what that object holds and sends each widget change through
 * forward, which shows the style again when an edit is refused. While showStyle fills the widgets,
 * showing_ makes forward ignore the change signals that the filling raises.
 */
#include "PlotStyleEditor.h"

#include "BriskoUiService.h"
#include "KtCmColor.h"
#include "KtEdColorDialog.h"
#include "KtUiDialog.h"
#include "PlotStyleTableEdits.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using Property = PlotStyleTableEdits::Property;

// The colour of a style as text: empty for the object's own colour, "1" to "255" for an
// index colour, "#RRGGBB" for a true colour.
constexpr std::uint32_t kIndexColor = 0xC3000000u;

// The bound is exclusive below, so kIndexColor itself is not an index colour; 0xC3000005 is index
// 5 and the range runs from 1 to 255.
bool isIndexColor(std::int32_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    return c > kIndexColor && c <= (kIndexColor | 0xFFu);
}

// Examples: 0xC3000005 gives "5". A true colour with low 24 bits 0x00FF80 gives "#00ff80", in
// lowercase and zero-padded to six digits.
QString colorText(std::int32_t color) {
    if (color == BriskoPlotStyle::kObjectColor)
        return {};
    if (isIndexColor(color))
        return QString::number(static_cast<std::uint32_t>(color) & 0xFFu);
    return QStringLiteral("#%1").arg(static_cast<std::uint32_t>(color) & 0xFFFFFFu, 6, 16,
                                     QLatin1Char('0'));
}

// The colour of text as colorText writes it; false when it is none of its forms.
bool parseColor(const QString& text, std::int32_t& color) {
    // Examples: "12" is index 12. "0" and "300" are refused, and so is "123456", because text of
    // decimal digits only is always read as an index. "ff8000" fails as a decimal number, so it
    // falls through and is read as hex without the '#'.
    QString t = text.trimmed();
    if (t.isEmpty()) {
        color = BriskoPlotStyle::kObjectColor;
        return true;
    }
    bool ok = false;
    if (!t.startsWith(QLatin1Char('#'))) {
        const uint index = t.toUInt(&ok, 10);
        if (ok) {
            if (index < 1 || index > 255)
                return false;
            color = static_cast<std::int32_t>(kIndexColor | index);
            return true;
        }
    } else {
        t.remove(0, 1);
    }
    const uint rgb = t.toUInt(&ok, 16);
    // Exactly six hex digits are required, so "#fff" is refused.
    if (!ok || t.size() != 6)
        return false;
    color = BriskoPlotStyle::trueColor(static_cast<std::uint8_t>(rgb >> 16),
                                       static_cast<std::uint8_t>(rgb >> 8),
                                       static_cast<std::uint8_t>(rgb));
    return true;
}

void fillCombo(QComboBox* box, const std::vector<std::pair<QString, int>>& items) {
    // Each value is stored as item data, which is what select and connectCombo look up.
    for (const auto& [text, value] : items)
        box->addItem(text, value);
}

// The editor: the table's styles on the left, the selected style's properties on the right.
// Every change goes to PlotStyleTableEdits at once; Save writes the table.
class PlotStyleEditorDialog : public CKtUiDialog {
public:
    explicit PlotStyleEditorDialog(QWidget* parent)
        : CKtUiDialog(QStringLiteral("PlotStyleEditor"), parent) {}

    bool open(const std::string& path, std::string& why) {
        // The widgets are built only once the file has opened; on failure why holds the reason.
        if (!edits_.open(path, why))
            return false;
        build();
        return true;
    }

private:
    void build() {
        setWindowTitle(tr("Plot Style Table Editor - %1")
                           .arg(QFileInfo(QString::fromStdString(edits_.path())).fileName()));
        styles_ = named<QListWidget>(new QListWidget, "styles");
        newName_ = named<QLineEdit>(new QLineEdit, "newStyleName");
        newName_->setPlaceholderText(tr("New style name"));
        auto* add = named<QPushButton>(new QPushButton(tr("Add Style")), "addStyle");
        delete_ = named<QPushButton>(new QPushButton(tr("Delete Style")), "deleteStyle");
        // When the table refuses new styles, both the name field and the Add button are disabled.
        add->setEnabled(edits_.canAddStyles());
        newName_->setEnabled(edits_.canAddStyles());

        color_ = named<QLineEdit>(new QLineEdit, "color");
        color_->setPlaceholderText(tr("Use object color"));
        color_->setToolTip(tr("Empty for the object's color, 1 to 255 for an index color, "
                              "#RRGGBB for a true color"));
        auto* colorButton =
            named<QPushButton>(new QPushButton(QStringLiteral("...")), "chooseColor");
        // The validator lets partial text such as "#12" through while typing; parseColor makes the
        // final check. Decimal indexes pass as well, because their digits are hex digits too.
        color_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), color_));
        screen_ = spin("screen", 0, 100);
        // A value of 0 shows as "Automatic" rather than as a number.
        physicalPen_ = spin("physicalPen", 0, 32, tr("Automatic"));
        virtualPen_ = spin("virtualPen", 0, 255, tr("Automatic"));
        linetype_ = named<QComboBox>(new QComboBox, "linetype");
        // Items for linetypes 0 up to kObjectLinetype - 1, then an object-linetype item whose data
        // is kObjectLinetype itself.
        for (int i = 0; i < BriskoPlotStyle::kObjectLinetype; ++i)
            linetype_->addItem(tr("Linetype %1").arg(i), i);
        linetype_->addItem(tr("Use object linetype"), BriskoPlotStyle::kObjectLinetype);
        lineweight_ = named<QComboBox>(new QComboBox, "lineweight");
        const std::vector<double>& weights = edits_.table().lineweights;
        // The item data is the position in the table's lineweights, not the width in millimetres.
        for (std::size_t i = 0; i < weights.size(); ++i)
            lineweight_->addItem(tr("%1 mm").arg(weights[i], 0, 'f', 4), static_cast<int>(i));
        lineweight_->addItem(tr("Use object lineweight"), BriskoPlotStyle::kObjectLineweight);
        endStyle_ = named<QComboBox>(new QComboBox, "endStyle");
        fillCombo(endStyle_, {{tr("Butt"), 0},
                              {tr("Square"), 1},
                              {tr("Round"), 2},
                              {tr("Diamond"), 3},
                              {tr("Use object end style"), BriskoPlotStyle::kObjectEndStyle}});
        joinStyle_ = named<QComboBox>(new QComboBox, "joinStyle");
        fillCombo(joinStyle_, {{tr("Miter"), 0},
                               {tr("Bevel"), 1},
                               {tr("Round"), 2},
                               {tr("Diamond"), 3},
                               {tr("Use object join style"), BriskoPlotStyle::kObjectJoinStyle}});
        fillStyle_ = named<QComboBox>(new QComboBox, "fillStyle");
        fillCombo(fillStyle_, {{tr("Solid"), 64},
                               {tr("Checkerboard"), 65},
                               {tr("Crosshatch"), 66},
                               {tr("Diamonds"), 67},
                               {tr("Horizontal bars"), 68},
                               {tr("Slant left"), 69},
                               {tr("Slant right"), 70},
                               {tr("Square dots"), 71},
                               {tr("Vertical bars"), 72},
                               {tr("Use object fill style"), BriskoPlotStyle::kObjectFillStyle}});
        description_ = named<QLineEdit>(new QLineEdit, "description");

        auto* form = new QFormLayout;
        auto* colorRow = new QHBoxLayout;
        colorRow->addWidget(color_, 1);
        colorRow->addWidget(colorButton);
        form->addRow(tr("Color:"), colorRow);
        form->addRow(tr("Screen (%):"), screen_);
        form->addRow(tr("Pen number:"), physicalPen_);
        form->addRow(tr("Virtual pen:"), virtualPen_);
        form->addRow(tr("Linetype:"), linetype_);
        form->addRow(tr("Lineweight:"), lineweight_);
        form->addRow(tr("Line end style:"), endStyle_);
        form->addRow(tr("Line join style:"), joinStyle_);
        form->addRow(tr("Fill style:"), fillStyle_);
        form->addRow(tr("Description:"), description_);

        auto* left = new QVBoxLayout;
        left->addWidget(styles_, 1);
        left->addWidget(newName_);
        auto* addDelete = new QHBoxLayout;
        addDelete->addWidget(add);
        addDelete->addWidget(delete_);
        left->addLayout(addDelete);

        auto* top = new QHBoxLayout;
        top->addLayout(left, 1);
        top->addLayout(form, 2);

        auto* buttons = new QDialogButtonBox;
        auto* save = named<QPushButton>(
            buttons->addButton(tr("Save && Close"), QDialogButtonBox::AcceptRole), "save");
        named<QPushButton>(buttons->addButton(QDialogButtonBox::Cancel), "cancel");
        save->setDefault(true);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top, 1);
        layout->addWidget(buttons);

        // List rows follow the order of the table's styles, so a row number is a style index
        // everywhere in the dialog.
        for (const BriskoPlotStyle& s : edits_.table().styles)
            styles_->addItem(QString::fromStdString(s.name));
        connect(styles_, &QListWidget::currentRowChanged, this, [this] { showStyle(); });
        connect(add, &QPushButton::clicked, this, [this] { addStyle(); });
        connect(delete_, &QPushButton::clicked, this, [this] { deleteStyle(); });
        // editingFinished fires on Return and on loss of focus.
        connect(color_, &QLineEdit::editingFinished, this, [this] { setColor(); });
        connect(colorButton, &QPushButton::clicked, this, [this] { chooseColor(); });
        connectSpin(screen_, Property::kScreen);
        connectSpin(physicalPen_, Property::kPhysicalPen);
        connectSpin(virtualPen_, Property::kVirtualPen);
        connectCombo(linetype_, Property::kLinetype);
        connectCombo(lineweight_, Property::kLineweight);
        connectCombo(endStyle_, Property::kEndStyle);
        connectCombo(joinStyle_, Property::kJoinStyle);
        connectCombo(fillStyle_, Property::kFillStyle);
        connect(description_, &QLineEdit::editingFinished, this, [this] {
            forward([&](std::size_t i, std::string& why) {
                return edits_.setDescription(i, description_->text().toStdString(), why);
            });
        });
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveAndClose(); });
        connect(buttons, &QDialogButtonBox::rejected, this, [this] { EndDialog(kKtUiIdCancel); });
        // The explicit call fills the form even when no row change is signalled, for example for
        // an empty table.
        styles_->setCurrentRow(0);
        showStyle();
    }

    template <class T> T* named(T* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QSpinBox* spin(const char* name, int low, int high, const QString& zeroText = {}) {
        auto* s = named<QSpinBox>(new QSpinBox, name);
        s->setRange(low, high);
        // The special text replaces the lowest value; an empty zeroText shows the number instead.
        s->setSpecialValueText(zeroText);
        return s;
    }

    void connectSpin(QSpinBox* box, Property p) {
        // Each spin box change is sent as the value of one property of the selected style.
        connect(box, &QSpinBox::valueChanged, this, [this, p](int value) {
            forward([&](std::size_t i, std::string& why) {
                return edits_.setProperty(i, p, value, why);
            });
        });
    }

    void connectCombo(QComboBox* box, Property p) {
        // The combo box's item data is sent, not its row, so appended or reordered items still
        // send the right value.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, p] {
            forward([&](std::size_t i, std::string& why) {
                return edits_.setProperty(i, p, box->currentData().toInt(), why);
            });
        });
    }

    // Runs an edit on the selected style; a refusal is told and the form shows the style
    // as it stayed.
    template <class Edit> void forward(Edit edit) {
        // Also returns when no style is selected, so no edit runs without a row.
        if (showing_ || styles_->currentRow() < 0)
            return;
        std::string why;
        if (!edit(static_cast<std::size_t>(styles_->currentRow()), why)) {
            briskoUiService()->messageBox(why, {}, MB_OK | MB_ICONEXCLAMATION);
            // Shows the stored style again so the form does not keep the refused value; showing_
            // stops that refill from sending edits of its own.
            showStyle();
        }
    }

    // Returns false only for text that cannot be parsed. A refusal by the edits object is reported
    // through forward and still returns true.
    bool setColor() {
        // Text as shown is no edit: a colour of a form this editor does not write (from
        // another program) stays as it was.
        const int row = styles_->currentRow();
        if (row >= 0 && static_cast<std::size_t>(row) < edits_.table().styles.size() &&
            color_->text() == colorText(edits_.table().styles[static_cast<std::size_t>(row)].color))
            return true;
        std::int32_t color = 0;
        if (!parseColor(color_->text(), color)) {
            briskoUiService()->messageBox("A colour is a colour index from 1 to 255 or #RRGGBB, "
                                          "or left empty for the object's own colour.",
                                          {}, MB_OK | MB_ICONEXCLAMATION);
            showStyle();
            return false;
        }
        forward([&](std::size_t i, std::string& why) {
            return edits_.setProperty(i, Property::kColor, color, why);
        });
        return true;
    }

    // The host's colour dialog, started on the style's colour (white for the object's own).
    void chooseColor() {
        // Text that cannot be parsed opens the dialog as the object colour.
        std::int32_t current = 0;
        if (!parseColor(color_->text(), current))
            current = BriskoPlotStyle::kObjectColor;
        KtCmColor color;
        KtCmColor white;
        white.setColorIndex(7);
        // An index colour and a true colour each set the colour; the object colour leaves color at
        // its default.
        if (isIndexColor(current))
            color.setColorIndex(static_cast<int>(static_cast<std::uint32_t>(current) & 0xFFu));
        else if (current != BriskoPlotStyle::kObjectColor)
            color.setColor(static_cast<std::uint32_t>(current));
        // When this call returns false, the text and the style are left unchanged.
        if (!ktedSetColorDialogTrueColor(color, false, white,
                                         kKtedColorTabIndex | kKtedColorTabTrueColor))
            return;
        // The choice goes back into the table's form: index n becomes kIndexColor | n.
        const std::int32_t chosen =
            color.isByACI() ? static_cast<std::int32_t>(
                                  kIndexColor | static_cast<std::uint32_t>(color.colorIndex()))
                            : BriskoPlotStyle::trueColor(color.red(), color.green(), color.blue());
        color_->setText(colorText(chosen));
        // setColor compares this text with the stored colour, so choosing the same colour sends no
        // edit.
        setColor();
    }

    static void select(QComboBox* box, int value) {
        // An item appended for an unknown value stays in the box for later styles as well.
        int at = box->findData(value);
        if (at < 0) {
            // A value this form does not name (written by another program) is shown as it is.
            box->addItem(QString::number(value), value);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
    }

    void showStyle() {
        const int row = styles_->currentRow();
        // Guards against an out-of-range row, such as right after a delete.
        const bool has = row >= 0 && static_cast<std::size_t>(row) < edits_.table().styles.size();
        delete_->setEnabled(has && edits_.canDeleteStyle(static_cast<std::size_t>(row)));
        if (!has)
            return;
        const BriskoPlotStyle& s = edits_.table().styles[static_cast<std::size_t>(row)];
        // Set before the widgets are filled, so that their change signals send no edits back.
        showing_ = true;
        color_->setText(colorText(s.color));
        screen_->setValue(s.screen);
        physicalPen_->setValue(s.physicalPenNumber);
        virtualPen_->setValue(s.virtualPenNumber);
        select(linetype_, s.linetype);
        select(lineweight_, s.lineweight);
        select(endStyle_, s.endStyle);
        select(joinStyle_, s.joinStyle);
        select(fillStyle_, s.fillStyle);
        description_->setText(QString::fromStdString(s.description));
        showing_ = false;
    }

    void addStyle() {
        std::size_t index = 0;
        std::string why;
        // The list row is added only when the table accepts the name. The name field keeps a
        // refused name so that it can be corrected.
        if (!edits_.addStyle(newName_->text().toStdString(), index, why)) {
            briskoUiService()->messageBox(why, {}, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        newName_->clear();
        styles_->addItem(QString::fromStdString(edits_.table().styles[index].name));
        styles_->setCurrentRow(static_cast<int>(index));
    }

    void deleteStyle() {
        const int row = styles_->currentRow();
        std::string why;
        // With no selection nothing happens. A refusal with an empty reason shows no message.
        if (row < 0 || !edits_.deleteStyle(static_cast<std::size_t>(row), why)) {
            if (!why.empty())
                briskoUiService()->messageBox(why, {}, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // takeItem hands the item over, so it is deleted here. The rows after it move up, just as
        // the table's styles do.
        delete styles_->takeItem(row);
        showStyle();
    }

    void saveAndClose() {
        // A colour or description being typed counts as entered.
        if (!setColor())
            return;
        forward([&](std::size_t i, std::string& why) {
            return edits_.setDescription(i, description_->text().toStdString(), why);
        });
        std::string why;
        // A failed save keeps the dialog open, so the edits can be tried again.
        if (!edits_.save(why)) {
            briskoUiService()->messageBox("The plot style table was not saved: " + why +
                                              ". The file is as it was.",
                                          {}, MB_OK | MB_ICONSTOP);
            return;
        }
        EndDialog(kKtUiIdOk);
    }

    PlotStyleTableEdits edits_;
    bool showing_ = false;
    QListWidget* styles_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLineEdit* color_ = nullptr;
    QSpinBox* screen_ = nullptr;
    QSpinBox* physicalPen_ = nullptr;
    QSpinBox* virtualPen_ = nullptr;
    QComboBox* linetype_ = nullptr;
    QComboBox* lineweight_ = nullptr;
    QComboBox* endStyle_ = nullptr;
    QComboBox* joinStyle_ = nullptr;
    QComboBox* fillStyle_ = nullptr;
    QLineEdit* description_ = nullptr;
};

} // namespace

bool editPStyleTable(const char* path, QWidget* parent) {
    // A null or empty path returns false without any message.
    if (!path || !*path)
        return false;
    PlotStyleEditorDialog dialog(parent);
    std::string why;
    if (!dialog.open(path, why)) {
        briskoUiService()->messageBox(std::string("The plot style table ") + path +
                                          " cannot be opened: " + why + ".",
                                      {}, MB_OK | MB_ICONSTOP);
        return false;
    }
    // True when the dialog ends with OK, which saveAndClose sends only after a successful save.
    return dialog.DoModal() == kKtUiIdOk;
}
