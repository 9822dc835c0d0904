/*
 * Shows the filter definition grid in Qt around a QmLayerFilterGridCore built from the drawing. It
 * sets column titles and widths, and it loads image icons on demand. For the colour and lineweight
 * marker images it paints a swatch or a line sample instead of an icon. Picker buttons open the
 * matching dialog and pass the result to the core's changeCell, which updates the expression and
 * the preview. A right click on a defined row opens a menu whose command runs duplicateRow or
 * deleteRow on the core.
 */
#include "filters/QmLayerFilterGridView.h"

#include "BriskoSettings.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtEdColorDialog.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmColorText.h"
#include "pickers/CMorvLWListDia.h"
#include "pickers/QmDialogParts.h"
#include "plotstyles/QmPlotStyleLayerDlg.h"
#include "statedialogs/QmResourceIcon.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>

#include <array>

namespace {

struct GridColumn {
    int titleId;
    int width;
};

// The table has one entry per layout column in QmFilterColumn order. A grid with fewer columns
// uses only the first columnCount() widths.
constexpr std::array<GridColumn, kQmFilterColumnsLayout> kGridColumns = {{
    {QmRes::kColStatus, 30},
    {QmRes::kColName, 70},
    {QmRes::kColOn, 30},
    {QmRes::kColFreeze, 40},
    {QmRes::kColLock, 35},
    {QmRes::kColColor, 60},
    {QmRes::kColLinetype, 80},
    {QmRes::kColLineweight, 80},
    {QmRes::kColPlotStyle, 60},
    {QmRes::kColPlot, 40},
    {QmRes::kColNewVpFreeze, 60},
    {QmRes::kColVpFreeze, 60},
}};

std::unique_ptr<QmLayerFilterGridCore> makeCore(KtDbDatabase* db) {
    // Colour-dependent drawings (plotStyleMode true) have no plot style names to filter by.
    const bool named = db && !db->plotStyleMode();
    return std::make_unique<QmLayerFilterGridCore>(qmFilterExpressionSettings(db), named);
}

// The colour a cell's text stands for: a colour name or number, "r,g,b", a composite
// colour text, or a colour book's "BOOK$NAME".
bool colorOfCell(const std::string& text, KtCmColor& color) {
    // An empty cell has no colour, so no swatch is painted and pickColor starts from the
    // foreground colour.
    if (text.empty())
        return false;
    // A '$' without ';' is taken as a colour book entry; composite colour texts contain ';' and
    // are parsed instead.
    if (text.find('$') != std::string::npos && text.find(';') == std::string::npos)
        return briskoMainAppService()->findBookColor(text, color);
    // "RGB:r,g,b" as filters store a true colour: the composite text without its index.
    const std::string normalized =
        text.rfind("RGB:", 0) == 0 ? "0;" + text : qmNormalizeBareTriple(text);
    if (qmParseColorText(normalized.c_str()).result == kQmColorTextUnreadable)
        return false;
    qmColorFromText(normalized.c_str(), color);
    return true;
}

// What a chosen colour shows in its cell: its display text, except that a true colour
// outside the colour books shows as "RGB:r,g,b", the form filters compare true colours by.
std::string colorCellText(const KtCmColor& color) {
    // A true colour that is not from a book is written from its channels: red 255, green 128 and
    // blue 0 give "RGB:255,128,0", which colorOfCell reads back.
    if (color.isByColor() && !color.hasBookName())
        return "RGB:" + std::to_string(color.red()) + "," + std::to_string(color.green()) + "," +
               std::to_string(color.blue());
    return color.colorNameForDisplay();
}

} // namespace

QmLayerFilterGridView::QmLayerFilterGridView(KtDbDatabase* db, QWidget* parent)
    : QmGridCtrlBase(makeCore(db), parent), db_(db) {
    QStringList titles;
    for (const GridColumn& column : kGridColumns)
        titles << qmModuleText(column.titleId);
    setColumnTitles(titles);
    // Widths are set only for the columns the core has, so a grid without the viewport freeze
    // column skips the last table entry.
    for (int column = 0; column < filterCore().columnCount(); ++column)
        setColumnWidth(column, kGridColumns[static_cast<std::size_t>(column)].width);
    // Without a stretched last section, the column widths stay exactly as set.
    horizontalHeader()->setStretchLastSection(false);
    // A divider's double click fits the title and never narrows the column: the table's own
    // fit to the contents is taken off first.
    disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &QmLayerFilterGridView::fitColumnToTitle);
}

void QmLayerFilterGridView::fitColumnToTitle(int column) {
    const QString title = model()->headerData(column, Qt::Horizontal).toString();
    // The 20 pixels leave room around the title. For example, a 60-pixel title in a 40-pixel
    // column widens it to 80, while a 100-pixel column stays at 100.
    const int wanted = horizontalHeader()->fontMetrics().horizontalAdvance(title) + 20;
    setColumnWidth(column, std::max(columnWidth(column), wanted));
}

QIcon QmLayerFilterGridView::cellIcon(int image) const {
    // Negative images and the two markers get no icon, so paintCellImage draws those cells. Other
    // icons are cached per image id in the mutable hash, because this is a const override.
    if (image < 0 || image == kQmFilterImageColor || image == kQmFilterImageLineweight)
        return {};
    auto it = icons_.find(image);
    if (it == icons_.end())
        it = icons_.insert(image, qmResourceIcon(image));
    return *it;
}

bool QmLayerFilterGridView::paintCellImage(QPainter* painter, const QRect& rect, int row,
                                           int column, int image) const {
    const std::string& text = core().cell(row, column).text;
    // The 2-pixel inset keeps the swatch and the line off the cell's borders.
    const QRect box = rect.adjusted(2, 2, -2, -2);
    if (image == kQmFilterImageColor) {
        KtCmColor color;
        // An unreadable colour text paints nothing and reports false.
        if (!colorOfCell(text, color))
            return false;
        // The shifts read red from the low byte of the paint value, green from the next byte and
        // blue from the one after.
        const std::uint32_t paint = qmColorToPaintValue(color);
        painter->fillRect(box, QColor(static_cast<int>(paint & 0xFF),
                                      static_cast<int>((paint >> 8) & 0xFF),
                                      static_cast<int>((paint >> 16) & 0xFF)));
        painter->setPen(Qt::darkGray);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        return true;
    }
    if (image == kQmFilterImageLineweight) {
        // A line as thick as the weight, within the image's room.
        const int hundredths = filterCore().expression().lineweightDialogValue(text);
        // Hundredths of a millimetre become pixels at 25 per pixel, plus one. For example, 50
        // gives 3 pixels and 211 gives 9. Default, by-layer and by-block values (zero or less)
        // give 1 pixel, and the result never exceeds the box height.
        const int thickness =
            std::clamp(hundredths <= 0 ? 1 : hundredths / 25 + 1, 1, box.height());
        painter->fillRect(
            QRect(box.left(), box.center().y() - thickness / 2, box.width(), thickness),
            palette().text());
        return true;
    }
    return false;
}

void QmLayerFilterGridView::buttonPressed(int row, int column) {
    // The check on the cell kind also covers calls made through pick(), so a read-only plot style
    // cell never opens its dialog.
    if (filterCore().kind(row, column) != kQmGridEditWithButton)
        return;
    switch (column) {
    case kQmFilterColColor:
        return pickColor(row);
    case kQmFilterColLinetype:
        return pickLinetype(row);
    case kQmFilterColLineweight:
        return pickLineweight(row);
    case kQmFilterColPlotStyle:
        return pickPlotStyle(row);
    default:
        return;
    }
}

void QmLayerFilterGridView::pickColor(int row) {
    KtCmColor color;
    const std::string& text = core().cell(row, kQmFilterColColor).text;
    // An unreadable or empty cell starts the dialog at the foreground colour index.
    if (!colorOfCell(text, color))
        color.setColorIndex(KtCm::kACIforeground);
    // A false result means the dialog was cancelled, and the cell stays as it was.
    if (!ktedSetColorDialogTrueColor(color, false, KtCmColor(), kKtedColorTabAll))
        return;
    filterCore().changeCell(row, kQmFilterColColor, colorCellText(color), kQmFilterImageColor);
}

void QmLayerFilterGridView::pickLinetype(int row) {
    std::string chosen;
    if (briskoMainAppService()->chooseLinetype(nullptr, chosen) != kRtNorm)
        return;
    // "HANDLE,NAME": the name is the last piece.
    const auto comma = chosen.rfind(',');
    // A text without a comma is used whole.
    filterCore().changeCell(row, kQmFilterColLinetype,
                            comma == std::string::npos ? chosen : chosen.substr(comma + 1), -1);
}

void QmLayerFilterGridView::pickLineweight(int row) {
    const QmFilterExpression& expression = filterCore().expression();
    // The dialog gets its starting value from the cell text, or -3 (default) when the text has no
    // unit suffix.
    const int value =
        expression.lineweightDialogValue(core().cell(row, kQmFilterColLineweight).text);
    CMorvLWListDia dialog(this);
    dialog.setOldValue(value);
    dialog.setNewValue(value);
    // The value is taken only when the dialog closes with OK and also reports acceptance.
    if (dialog.DoModal() != kKtUiIdOk || dialog.accepted() != 1)
        return;
    filterCore().changeCell(row, kQmFilterColLineweight,
                            expression.lineweightCellTextFromDialog(dialog.newValue()),
                            kQmFilterImageLineweight);
}

void QmLayerFilterGridView::pickPlotStyle(int row) {
    const std::optional<std::string> chosen =
        QmPlotStyleLayerDlg::Run(core().cell(row, kQmFilterColPlotStyle).text, this);
    // A cancelled dialog (no value) or an empty name leaves the cell unchanged.
    if (!chosen || chosen->empty())
        return;
    filterCore().changeCell(row, kQmFilterColPlotStyle, *chosen, -1);
}

void QmLayerFilterGridView::cellRightRelease(int row, int, const QPoint& globalPos) {
    // The input row has nothing to duplicate or delete.
    if (row < 0 || row >= core().rowCount() - 1)
        return;
    // The row is stored so that runRowCommand can act on it after the menu has closed; it stays
    // set afterwards.
    menuRow_ = row;
    QMenu menu(this);
    menu.addAction(qmModuleText(QmRes::kGridDuplicateRow))->setData(kCmdDuplicateRow);
    menu.addAction(qmModuleText(QmRes::kGridDeleteRow))->setData(kCmdDeleteRow);
    // rowMenu() returns this pointer only while exec runs; it is cleared afterwards because the
    // menu is destroyed when this method returns.
    menu_ = &menu;
    // Taken from the menu's signal, which also reports an action triggered by code.
    QAction* chosen = nullptr;
    // The lambda captures chosen by reference, which is safe because the connection ends when the
    // menu object is destroyed here.
    connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action; });
    menu.exec(globalPos);
    menu_ = nullptr;
    if (chosen)
        runRowCommand(chosen->data().toInt());
}

void QmLayerFilterGridView::runRowCommand(int command) {
    // -1 means no right click has happened yet. Unknown commands fall through and do nothing.
    if (menuRow_ < 0)
        return;
    if (command == kCmdDuplicateRow)
        filterCore().duplicateRow(menuRow_);
    else if (command == kCmdDeleteRow)
        filterCore().deleteRow(menuRow_);
}
