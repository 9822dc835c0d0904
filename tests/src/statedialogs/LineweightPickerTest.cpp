// The lineweight dialog as the user sees it: the entry it opens on, its two labels in the
// units of LWUNITS, the choice it hands back, and the rows painted by the list's delegate
// (the bar's thickness, place and colour).

#include "DialogDriver.h"
#include "KtEdSysVar.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmPropertyText.h"
#include "pickers/CMorvLWListBox.h"
#include "pickers/CMorvLWListDia.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct LineweightPicker : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
    }

    // What the open dialog shows.
    struct Shown {
        int selectedRow = -2;
        QString oldLabel, newLabel;
        std::vector<QString> rowTexts;
        std::vector<int> values;
    };
    // Opens the dialog on a value, lets act run on it and returns what it showed first.
    Shown open(CMorvLWListDia& dialog, int value, std::function<void(CMorvLWListDia*)> act) {
        Shown shown;
        dialog.setOldValue(value);
        dialog.setNewValue(value);
        whenModal<CMorvLWListDia>(
            [&shown, act](CMorvLWListDia* d) {
                auto* list = control<CMorvLWListBox>(d, CMorvLWListDia::kListId);
                shown.selectedRow =
                    list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems().first());
                shown.oldLabel = control<QLabel>(d, CMorvLWListDia::kOldValueId)->text();
                shown.newLabel = control<QLabel>(d, CMorvLWListDia::kNewValueId)->text();
                for (int row = 0; row < list->count(); ++row) {
                    shown.values.push_back(list->valueAt(row));
                    shown.rowTexts.push_back(list->rowText(list->valueAt(row)));
                }
                act(d);
            },
            300, &pending);
        dialog.DoModal();
        return shown;
    }

    static void press(QWidget* d, int id) { control<QAbstractButton>(d, id)->click(); }

    QObject pending;
    TempSettingsHome home;
};

TEST_F(LineweightPicker, OpensOnTheOldValueWithLabelsInTheUnitsOfLwunits) {
    const QString none = QString::fromStdString(LoadModuleString(QmRes::kLineweightDefault));
    struct Case {
        int lwunits;
        int value;
        int selectedRow;
        QString label;
        int row;         // a row whose text is checked
        QString rowText; //
    };
    const Case cases[] = {
        // 0 selects its own entry, but a label shows every value below 1 as the default.
        {1, 0, 1, none, 1, "0.00 mm"},
        {0, 25, 8, "0.010\"", 8, "0.010\""},
        {1, 25, 8, "0.25 mm", 0, none},
        // A value the list does not hold opens on the first entry; its label still tells it.
        {1, 7, 0, "0.07 mm", 24, "2.11 mm"},
        {0, 211, 24, "0.083\"", 24, "0.083\""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ktedSetVarInt("LWUNITS", c.lwunits), kRtNorm);
        CMorvLWListDia dialog;
        const Shown shown =
            open(dialog, c.value, [](CMorvLWListDia* d) { press(d, kKtUiIdCancel); });
        SCOPED_TRACE(c.value);
        EXPECT_EQ(shown.selectedRow, c.selectedRow);
        EXPECT_EQ(shown.oldLabel, c.label);
        EXPECT_EQ(shown.newLabel, c.label);
        ASSERT_EQ(shown.values.size(), kQmStandardLineweights.size());
        EXPECT_TRUE(
            std::equal(shown.values.begin(), shown.values.end(), kQmStandardLineweights.begin()));
        EXPECT_EQ(shown.rowTexts[static_cast<std::size_t>(c.row)], c.rowText);
        EXPECT_EQ(dialog.millimetres(), c.lwunits == 1);
        EXPECT_EQ(dialog.accepted(), 0);
    }
}

TEST_F(LineweightPicker, TheChosenEntryIsTheNewValueOnlyWhenAccepted) {
    ASSERT_EQ(ktedSetVarInt("LWUNITS", 1), kRtNorm);
    QString newLabel;
    CMorvLWListDia dialog;
    open(dialog, 25, [&newLabel](CMorvLWListDia* d) {
        control<CMorvLWListBox>(d, CMorvLWListDia::kListId)->setCurrentRow(12); // 50
        newLabel = control<QLabel>(d, CMorvLWListDia::kNewValueId)->text();
        press(d, kKtUiIdOk);
    });
    EXPECT_EQ(newLabel, "0.50 mm");
    EXPECT_EQ(dialog.accepted(), 1);
    EXPECT_EQ(dialog.newValue(), 50);
    EXPECT_EQ(dialog.oldValue(), 25);

    open(dialog, 25, [](CMorvLWListDia* d) {
        control<CMorvLWListBox>(d, CMorvLWListDia::kListId)->setCurrentRow(3);
        press(d, kKtUiIdCancel);
    });
    EXPECT_EQ(dialog.accepted(), 0);
}

// One row of the list painted into an image (white background outside the row's colours).
QImage paintRow(CMorvLWListBox& list, int row, bool selected) {
    const QRect rect(0, 0, 160, 16);
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::red);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = rect;
    option.widget = &list;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    QPainter painter(&image);
    list.itemDelegate()->paint(&painter, option, list.model()->index(row, 0));
    return image;
}

// The pixels of a column that have a colour, counted from the top.
int countIn(const QImage& image, int x, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += image.pixelColor(x, y) == color ? 1 : 0;
    return n;
}

TEST_F(LineweightPicker, RowsDrawABarAsThickAsTheLineweightLooksAndTheTextBesideIt) {
    CMorvLWListBox list;
    struct Case {
        int value;
        int thickness; // pixels: (2 x value / 100 + 0.5) x 29 / 42, at least 1; none up to 0
    };
    const Case cases[] = {{-3, 0},  {0, 0},   {5, 1},   {100, 1},
                          {140, 2}, {158, 2}, {200, 3}, {211, 3}};
    for (const Case& c : cases)
        list.addValue(c.value);
    for (int row = 0; row < list.count(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.value);
        for (bool selected : {false, true}) {
            const QImage image = paintRow(list, row, selected);
            const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
            const QColor back = list.palette().color(
                QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);
            EXPECT_EQ(countIn(image, 3, ink), c.thickness);
            EXPECT_EQ(countIn(image, 41, ink), c.thickness);
            // The bar spans x 3 to 41, vertically centred; around it the row's background.
            EXPECT_EQ(countIn(image, 2, back), image.height());
            EXPECT_EQ(countIn(image, 42, back), image.height());
            EXPECT_EQ(countIn(image, 45, back), image.height());
            // The text starts at x 46, in the bar's colour.
            int textInk = 0;
            for (int x = 46; x < image.width(); ++x)
                textInk += countIn(image, x, ink);
            EXPECT_GT(textInk, 0);
            if (c.thickness) {
                const int top = (image.height() - c.thickness) / 2;
                EXPECT_EQ(image.pixelColor(20, top), ink);
                EXPECT_EQ(image.pixelColor(20, top + c.thickness - 1), ink);
            }
        }
    }
}

} // namespace
