#pragma once

// The host's colour dialog: the standard palette (Index Color), any RGB colour (True
// Color) and the colours of the colour books (Color Books). Modules reach it through
// ktedSetColorDialogTrueColor (KtEdColorDialog.h); the Qt user-interface service shows it.
//
// The widgets carry object names so that tests can drive them: "tabs"; on the index tab
// "aci<N>" (the swatch of index N), "byLayerButton", "byBlockButton", "indexColorText";
// on the true colour tab "red", "green", "blue", "hue", "saturation", "luminance",
// "hueSatField", "trueColorText"; on the books tab "bookCombo", "bookColor:<name>" (the
// colours of the shown page), "bookPrevPage", "bookNextPage", "bookPageLabel",
// "bookColorName"; below them "oldColor", "newColor" and "buttons". Its place is kept
// under the dialog name "BriskoColorDialog".

#include "BriskoColorBook.h"
#include "KtCmColor.h"

#include "KtUiDialog.h"

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class BriskoColorSwatch;
class BriskoHueSatField;

class BriskoColorDialog : public CKtUiDialog {
    Q_OBJECT
public:
    // tabs: kKtedColorTabIndex | kKtedColorTabTrueColor | kKtedColorTabBooks (none: all).
    // The books are those of the support folder.
    BriskoColorDialog(const KtCmColor& color, bool allowMetaColor,
                      const KtCmColor& currentLayerColor, int tabs, QWidget* parent = nullptr);
    // As above with the books given.
    BriskoColorDialog(const KtCmColor& color, bool allowMetaColor,
                      const KtCmColor& currentLayerColor, int tabs,
                      std::vector<BriskoColorBook> books, QWidget* parent = nullptr);

    // The colour chosen so far (the one OK gives).
    KtCmColor color() const { return current_; }

    // The screen colour of any KtCmColor: ByLayer shows the layer's colour, ByBlock and
    // colours without a value of their own the foreground (white).
    static QColor screenColor(const KtCmColor& color, const KtCmColor& layerColor);

public slots:
    // Takes what the colour text boxes hold before closing: a text that names no colour
    // is told to the user and keeps the dialog open.
    void accept() override;

private:
    QWidget* buildIndexTab();
    QWidget* buildTrueColorTab();
    QWidget* buildBooksTab();
    void showBookPage(int book, int page);

    // The user chose a colour on one of the tabs; the others follow.
    void choose(const KtCmColor& color, bool fromHsl = false);
    void showIndex(const KtCmColor& color);
    void showTrue(const QColor& rgb);
    void showBookChoice();
    void trueColorEdited(const QColor& rgb, bool fromHsl);
    // Reads a colour text box; false when it names no colour.
    bool applyIndexText();
    bool applyTrueText();

    KtCmColor original_;
    KtCmColor current_;
    KtCmColor layerColor_;
    bool allowMeta_;
    std::vector<BriskoColorBook> books_;

    QTabWidget* tabs_ = nullptr;
    QWidget* indexTab_ = nullptr;
    QWidget* trueTab_ = nullptr;
    QWidget* booksTab_ = nullptr;
    QButtonGroup* aciGroup_ = nullptr;
    QAbstractButton* byLayer_ = nullptr;
    QAbstractButton* byBlock_ = nullptr;
    QLineEdit* indexText_ = nullptr;
    QSpinBox* rgb_[3] = {};
    QSpinBox* hsl_[3] = {};
    BriskoHueSatField* field_ = nullptr;
    QLineEdit* trueText_ = nullptr;
    QComboBox* bookCombo_ = nullptr;
    QWidget* bookPage_ = nullptr;
    QVBoxLayout* bookPageLayout_ = nullptr;
    QButtonGroup* bookGroup_ = nullptr;
    QAbstractButton* prevPage_ = nullptr;
    QAbstractButton* nextPage_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* bookColorName_ = nullptr;
    int bookPageShown_ = 0;
    BriskoColorSwatch* oldSwatch_ = nullptr;
    BriskoColorSwatch* newSwatch_ = nullptr;
    QLabel* newText_ = nullptr;
    bool syncing_ = false;
    bool indexTextEdited_ = false;
    bool trueTextEdited_ = false;
};
