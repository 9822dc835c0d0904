// The colour dialog driven through its widgets: an index, a true and a book colour, meta
// colours only where allowed, cancel, and the dialog as the Qt service shows it.

#include "BriskoColorDialog.h"
#include "BriskoQtUiService.h"
#include "BriskoUiService.h"
#include "KtEdColorDialog.h"
#include "DialogDriver.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

KtCmColor indexColor(int index) {
    KtCmColor c;
    c.setColorIndex(index);
    return c;
}

std::vector<BriskoColorBook> testBooks() {
    BriskoColorBook book;
    std::string error;
    EXPECT_TRUE(BriskoColorBook::read(BRISKO_SUPPORT_DIR "/colorbooks/Brisko Basics.colorbook",
                                      book, error))
        << error;
    return {book};
}

// A missing widget fails the test with its name but still returns null to the caller.
template <class T> T* child(QWidget* dialog, const QString& name) {
    T* w = dialog->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

void pressOk(QWidget* dialog) {
    child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok)->click();
}

// An ASSERT inside a void helper ends only the helper, and the calling test goes on after a
// failure.
void showTab(BriskoColorDialog& dialog, const QString& title) {
    auto* tabs = child<QTabWidget>(&dialog, "tabs");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == title)
            tabs->setCurrentIndex(i);
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), title);
}

} // namespace

TEST(ColorDialog, IndexTabGivesAnIndexColour) {
    // Clicking a swatch changes color() at once, before OK is pressed.
    BriskoColorDialog dialog(indexColor(1), false, indexColor(3), kKtedColorTabAll, testBooks());
    // The starting colour is the chosen swatch.
    EXPECT_TRUE(child<QAbstractButton>(&dialog, "aci1")->isChecked());
    child<QAbstractButton>(&dialog, "aci250")->click();
    EXPECT_EQ(dialog.color(), indexColor(250));
    EXPECT_FALSE(child<QAbstractButton>(&dialog, "aci1")->isChecked());

    typeInto(child<QLineEdit>(&dialog, "indexColorText"), "42");
    pressOk(&dialog);
    // At OK the typed index wins over the swatch clicked before.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.color(), indexColor(42));
}

TEST(ColorDialog, TrueColorTabGivesAnRgbColour) {
    BriskoColorDialog dialog(indexColor(1), false, indexColor(3), kKtedColorTabAll, testBooks());
    showTab(dialog, "True Color");
    // Index 1 is pure red; the tab starts there.
    EXPECT_EQ(child<QSpinBox>(&dialog, "red")->value(), 255);
    EXPECT_EQ(child<QSpinBox>(&dialog, "hue")->value(), 0);

    child<QSpinBox>(&dialog, "green")->setValue(128);
    EXPECT_TRUE(dialog.color().isByColor());
    EXPECT_EQ(dialog.color().green(), 128);
    EXPECT_EQ(child<QLineEdit>(&dialog, "trueColorText")->text(), "255,128,0");
    // The other tabs follow: the index text is no longer an index.
    EXPECT_TRUE(child<QLineEdit>(&dialog, "indexColorText")->text().isEmpty());

    // A hue/saturation pick keeps the luminance box as the user set it.
    child<QSpinBox>(&dialog, "luminance")->setValue(50);
    QWidget* field = child<QWidget>(&dialog, "hueSatField");
    // A press on the top edge, one third of the way across, chooses full saturation and a hue near
    // 120 (a third of 360). The tolerance of 2 allows for rounding the pixel to a hue.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(field->width() / 3.0, 0),
                      field->mapToGlobal(QPointF(field->width() / 3.0, 0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &click);
    EXPECT_NEAR(child<QSpinBox>(&dialog, "hue")->value(), 120, 2);
    EXPECT_EQ(child<QSpinBox>(&dialog, "saturation")->value(), 100);
    EXPECT_EQ(child<QSpinBox>(&dialog, "luminance")->value(), 50);
    // At hue 120 with full saturation and the user's luminance of 50, the colour is close to pure
    // green.
    EXPECT_GT(dialog.color().green(), 250);
    EXPECT_LT(dialog.color().red(), 10);

    // Spaces after the commas are accepted, while the dialog itself writes the text without them.
    typeInto(child<QLineEdit>(&dialog, "trueColorText"), "10, 20,30");
    pressOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    KtCmColor want;
    want.setRGB(10, 20, 30);
    EXPECT_EQ(dialog.color(), want);
}

TEST(ColorDialog, BooksTabGivesANamedColourPageByPage) {
    BriskoColorDialog dialog(indexColor(1), false, indexColor(3), kKtedColorTabAll, testBooks());
    showTab(dialog, "Color Books");
    EXPECT_EQ(child<QLabel>(&dialog, "bookPageLabel")->text(), "Page 1 of 2");
    // Buttons exist only for the page shown, so Plum, on page 2, is not found on page 1.
    EXPECT_EQ(dialog.findChild<QAbstractButton*>("bookColor:Plum"), nullptr);
    child<QAbstractButton>(&dialog, "bookNextPage")->click();
    EXPECT_EQ(child<QLabel>(&dialog, "bookPageLabel")->text(), "Page 2 of 2");
    child<QAbstractButton>(&dialog, "bookColor:Plum")->click();
    EXPECT_EQ(child<QLabel>(&dialog, "bookColorName")->text(), "Plum");
    pressOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.color().isByColor());
    // A book colour carries its book and colour name joined by '$' as its dictionary key.
    EXPECT_EQ(dialog.color().getDictionaryKey(), "Brisko Basics$Plum");
    EXPECT_EQ(dialog.color().red(), 90);

    // Opened on a book colour, the dialog shows its tab, page and colour.
    BriskoColorDialog again(dialog.color(), false, indexColor(3), kKtedColorTabAll, testBooks());
    // With all tabs shown, index 2 is the Color Books tab.
    EXPECT_EQ(child<QTabWidget>(&again, "tabs")->currentIndex(), 2);
    EXPECT_EQ(child<QLabel>(&again, "bookPageLabel")->text(), "Page 2 of 2");
    EXPECT_TRUE(child<QAbstractButton>(&again, "bookColor:Plum")->isChecked());
    // Picking an index colour drops the book names.
    child<QAbstractButton>(&again, "aci5")->click();
    EXPECT_EQ(again.color(), indexColor(5));
    EXPECT_TRUE(child<QLabel>(&again, "bookColorName")->text().isEmpty());
}

TEST(ColorDialog, MetaColoursOnlyWhenAllowed) {
    // The scripted service records each request, such as a message box, in place of showing it;
    // the scope makes it the service in use until it ends.
    BriskoScriptedUiService script;
    BriskoUiServiceScope scope(&script);
    {
        BriskoColorDialog dialog(indexColor(1), false, indexColor(3), kKtedColorTabAll,
                                 testBooks());
        EXPECT_TRUE(child<QPushButton>(&dialog, "byLayerButton")->isHidden());
        EXPECT_TRUE(child<QPushButton>(&dialog, "byBlockButton")->isHidden());
        // Typed in, they are refused: the user is told and the dialog stays open.
        for (const char* meta : {"ByLayer", "byblock", "256", "0", "nonsense"}) {
            typeInto(child<QLineEdit>(&dialog, "indexColorText"), meta);
            pressOk(&dialog);
            EXPECT_NE(dialog.result(), QDialog::Accepted) << meta;
            ASSERT_FALSE(script.requests().empty()) << meta;
            EXPECT_EQ(script.requests().back().kind, BriskoScriptedUiService::Kind::MessageBox);
            EXPECT_EQ(dialog.color(), indexColor(1));
        }
        // A colour name typed in is accepted; Yellow gives index 2.
        typeInto(child<QLineEdit>(&dialog, "indexColorText"), "Yellow");
        pressOk(&dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.color(), indexColor(2));
    }
    // Cleared so that the last check sees only requests made by the dialog that allows meta
    // colours.
    script.clear();
    // With true in place of false, the ByBlock button shows and ByLayer typed in is accepted.
    BriskoColorDialog dialog(indexColor(1), true, indexColor(3), kKtedColorTabAll, testBooks());
    auto* byBlock = child<QPushButton>(&dialog, "byBlockButton");
    EXPECT_FALSE(byBlock->isHidden());
    byBlock->click();
    EXPECT_TRUE(dialog.color().isByBlock());
    typeInto(child<QLineEdit>(&dialog, "indexColorText"), "bylayer");
    pressOk(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.color().isByLayer());
    EXPECT_TRUE(script.requests().empty());
}

TEST(ColorDialog, TabMaskChoosesTheTabs) {
    struct Case {
        int tabs;
        QStringList titles;
    } cases[] = {
        {kKtedColorTabIndex, {"Index Color"}},
        {kKtedColorTabTrueColor | kKtedColorTabBooks, {"True Color", "Color Books"}},
        {0, {"Index Color", "True Color", "Color Books"}},
    };
    for (const Case& c : cases) {
        BriskoColorDialog dialog(indexColor(1), false, indexColor(3), c.tabs, testBooks());
        auto* tabs = child<QTabWidget>(&dialog, "tabs");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        EXPECT_EQ(titles, c.titles) << c.tabs;
    }
}

TEST(ColorDialog, QtServiceShowsTheDialogModally) {
    BriskoUiServiceScope scope(briskoInstallQtUiService());
    // OK after a pick gives the colour; cancel leaves it.
    whenModal<BriskoColorDialog>([](BriskoColorDialog* d) {
        d->findChild<QAbstractButton*>("aci30")->click();
        pressOk(d);
    });
    KtCmColor color = indexColor(7);
    EXPECT_TRUE(ktedSetColorDialogTrueColor(color, false, indexColor(3)));
    EXPECT_EQ(color, indexColor(30));

    whenModal<BriskoColorDialog>([](BriskoColorDialog* d) {
        d->findChild<QAbstractButton*>("aci40")->click();
        // After a reject the call returns false, and the colour stays 30 even though index 40 was
        // clicked.
        d->reject();
    });
    EXPECT_FALSE(ktedSetColorDialogTrueColor(color, false, indexColor(3)));
    EXPECT_EQ(color, indexColor(30));
}

TEST(ColorDialog, PaintsEachTabWithTheColoursItOffers) {
    BriskoColorDialog dialog(indexColor(30), true, indexColor(3), kKtedColorTabAll, testBooks());
    dialog.show();
    auto* tabs = child<QTabWidget>(&dialog, "tabs");
    struct Case {
        const char* file;
        const char* widget;
        // A negative point stands for the widget's centre.
        QPoint at; // in the widget; negative: its centre
        QColor expected;
    } cases[] = {
        {"index", "aci30", {-1, -1}, QColor(0xFF, 0x7F, 0x00)},
        {"true", "hueSatField", {0, 0}, QColor::fromHsl(0, 255, 128).toRgb()},
        {"books", "bookColor:Harbour Blue", {8, 10}, QColor(31, 87, 140)},
    };
    // cases is taken by tab index, so it relies on the tabs of the full mask coming in the order
    // index, true colour, books.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QImage image = dialog.grab().toImage();
        // Kept for a person to look at.
        image.save(QStringLiteral("/tmp/brisko-color-dialog-%1.png").arg(cases[i].file));
        auto* w = child<QWidget>(&dialog, cases[i].widget);
        // The point within the widget is mapped into the dialog, because the grabbed image covers
        // the whole dialog.
        QPoint at = cases[i].at.x() < 0 ? w->rect().center() : cases[i].at;
        EXPECT_EQ(image.pixelColor(w->mapTo(&dialog, at)), cases[i].expected) << cases[i].file;
    }
}
