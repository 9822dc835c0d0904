/*
 * Presents a colour chooser with up to three tabs: the 256 index colours with ByLayer and ByBlock,
 * a hue-saturation field with HSL and RGB spin boxes, and paged colour books. Every user action
 * funnels into choose, which stores the colour in current_ and then updates every tab that was
 * built, plus the new-colour swatch and text. While choose or showTrue writes widget values it
 * raises syncing_, so the spin boxes' change handlers do not feed those values back as new picks.
 * Typed text is applied on Enter, or by accept when it was edited and its tab is showing.
 */
#include "BriskoColorDialog.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtDbNames.h"
#include "KtEdColorDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// ---- Pieces of the dialog ------------------------------------------------------------

// A colour cell that can be chosen: a filled square (or a square with a name beside it),
// framed, with a heavier frame when it is the chosen one.
class BriskoColorSwatch : public QAbstractButton {
public:
    // Checkable but unfocusable, so clicking a swatch never takes keyboard focus.
    BriskoColorSwatch(QColor color, QSize size, QWidget* parent = nullptr)
        : QAbstractButton(parent), color_(color), size_(size) {
        setFixedSize(size);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }
    void setColor(QColor color) {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Without text the colour fills the button less a pixel of margin; with text it is a
        // square of the button's height less 4 at the left, and the name follows it.
        QRect box = text().isEmpty() ? rect().adjusted(1, 1, -1, -1)
                                     : QRect(2, 2, height() - 4, height() - 4);
        p.fillRect(box, color_);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (!text().isEmpty()) {
            if (isChecked())
                p.fillRect(rect().adjusted(height(), 0, 0, 0), palette().highlight());
            p.setPen(palette().color(isChecked() ? QPalette::HighlightedText : QPalette::Text));
            p.drawText(rect().adjusted(height() + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       text());
        } else if (isChecked()) {
            // A checked plain swatch gets a 2-pixel black frame with a 1-pixel white one just
            // inside.
            p.setPen(QPen(Qt::black, 2));
            p.drawRect(rect().adjusted(1, 1, -1, -1));
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }

private:
    QColor color_;
    QSize size_;
};

// Hue across, saturation up, at half luminance; a click or drag picks both.
class BriskoHueSatField : public QWidget {
public:
    // Called after each click or drag with the hue 0..359 and saturation 0..255 under the pointer;
    // left unset, picks only move the mark.
    std::function<void(int hue, int saturation)> picked;

    explicit BriskoHueSatField(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(240, 160);
        setCursor(Qt::CrossCursor);
        // Built once, after setFixedSize, because hueAt and satAt divide by the widget's current
        // width and height less one.
        image_ = QImage(size(), QImage::Format_RGB32);
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                image_.setPixelColor(x, y, QColor::fromHsl(hueAt(x), satAt(y), 128));
    }
    void setMark(int hue, int saturation) {
        hue_ = hue;
        sat_ = saturation;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
        // Inverse of hueAt and satAt: hue 180 lands at x = 180 * 239 / 359 = 119, and saturation
        // 255 on the top row.
        int x = hue_ * (width() - 1) / 359;
        int y = (255 - sat_) * (height() - 1) / 255;
        p.setPen(QPen(Qt::black, 1));
        // The crosshair leaves a 3-pixel gap at its centre so the colour under it stays visible.
        p.drawLine(x - 6, y, x - 2, y);
        p.drawLine(x + 2, y, x + 6, y);
        p.drawLine(x, y - 6, x, y - 2);
        p.drawLine(x, y + 2, x, y + 6);
    }
    // A press with any button picks; a move picks only while the left button is held.
    void mousePressEvent(QMouseEvent* e) override { pick(e->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton)
            pick(e->position().toPoint());
    }

private:
    // Across 240 pixels x 0 gives hue 0 and x 239 gives 359; down 160 pixels y 0 gives saturation
    // 255 and y 159 gives 0.
    int hueAt(int x) const { return std::clamp(x * 359 / (width() - 1), 0, 359); }
    int satAt(int y) const { return std::clamp(255 - y * 255 / (height() - 1), 0, 255); }
    void pick(QPoint at) {
        // Clamping the point first keeps a drag outside the widget on its nearest edge.
        setMark(hueAt(std::clamp(at.x(), 0, width() - 1)),
                satAt(std::clamp(at.y(), 0, height() - 1)));
        if (picked)
            picked(hue_, sat_);
    }

    QImage image_;
    int hue_ = 0;
    int sat_ = 0;
};

namespace {

QColor aciColor(int index) {
    // The index colour arrives packed with red in bits 16..23, green in 8..15 and blue in 0..7.
    std::uint32_t rgb = ktcmIndexToRGB(index);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

KtCmColor fromQColor(const QColor& c) {
    KtCmColor color;
    color.setRGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                 static_cast<std::uint8_t>(c.blue()));
    return color;
}

QString displayText(const KtCmColor& c) {
    return QString::fromStdString(c.colorNameForDisplay());
}

// Their positions give indices 1 to 7 in applyIndexText.
const char* const kStandardColorNames[] = {"red",  "yellow",  "green", "cyan",
                                           "blue", "magenta", "white"};

// Where an index sits in the big grid (10..249): one column per hue, the strong shades
// (even indices) in the upper five rows and the pale ones (odd) in the lower five.
QPoint gridCell(int index) {
    // For example 23 has k = 3, so column 1 and row 5 + 1 = 6; 10 sits at column 0 row 0 and 249
    // at column 23 row 9, giving 24 columns by 10 rows.
    int k = index % 10;
    return QPoint((index - 10) / 10, (k % 2) * 5 + k / 2);
}

} // namespace

// ---- The dialog ----------------------------------------------------------------------

BriskoColorDialog::BriskoColorDialog(const KtCmColor& color, bool allowMetaColor,
                                     const KtCmColor& currentLayerColor, int tabs, QWidget* parent)
    : BriskoColorDialog(color, allowMetaColor, currentLayerColor, tabs, briskoColorBooks(),
                        parent) {}

BriskoColorDialog::BriskoColorDialog(const KtCmColor& color, bool allowMetaColor,
                                     const KtCmColor& currentLayerColor, int tabs,
                                     std::vector<BriskoColorBook> books, QWidget* parent)
    : CKtUiDialog(QStringLiteral("BriskoColorDialog"), parent), original_(color), current_(color),
      layerColor_(currentLayerColor), allowMeta_(allowMetaColor), books_(std::move(books)) {
    setWindowTitle(tr("Select Color"));
    // A mask with none of the known tab bits shows all three tabs.
    if ((tabs & kKtedColorTabAll) == 0)
        tabs = kKtedColorTabAll;

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    layout->addWidget(tabs_);
    if (tabs & kKtedColorTabIndex)
        tabs_->addTab(indexTab_ = buildIndexTab(), tr("Index Color"));
    if (tabs & kKtedColorTabTrueColor)
        tabs_->addTab(trueTab_ = buildTrueColorTab(), tr("True Color"));
    if (tabs & kKtedColorTabBooks)
        tabs_->addTab(booksTab_ = buildBooksTab(), tr("Color Books"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("Old:"), this));
    // The old swatch keeps the colour the dialog opened with; both swatches are disabled so clicks
    // on them do nothing.
    oldSwatch_ = new BriskoColorSwatch(screenColor(original_, layerColor_), QSize(48, 24), this);
    oldSwatch_->setObjectName("oldColor");
    oldSwatch_->setToolTip(displayText(original_));
    oldSwatch_->setEnabled(false);
    bottom->addWidget(oldSwatch_);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(tr("New:"), this));
    newSwatch_ = new BriskoColorSwatch(screenColor(current_, layerColor_), QSize(48, 24), this);
    newSwatch_->setObjectName("newColor");
    newSwatch_->setEnabled(false);
    bottom->addWidget(newSwatch_);
    newText_ = new QLabel(this);
    bottom->addWidget(newText_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &BriskoColorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BriskoColorDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Every tab shows the starting colour as well as it can; the dialog opens on the tab
    // of its kind.
    QWidget* first = current_.hasBookName() ? booksTab_ : current_.isByColor() ? trueTab_ : nullptr;
    // first is null for other colours, or when the matching tab was not built; the first tab added
    // then stays current.
    if (first)
        tabs_->setCurrentWidget(first);
    // Fills every built tab and the new swatch from the starting colour.
    choose(current_);
}

QColor BriskoColorDialog::screenColor(const KtCmColor& color, const KtCmColor& layerColor) {
    // A ByLayer colour shows the layer's colour; the inner call's colour is then not ByLayer, so
    // it ends in one of the branches below.
    if (color.isByLayer() && !layerColor.isByLayer())
        return screenColor(layerColor, KtCmColor());
    if (color.isByColor() || color.isByACI())
        return QColor(color.red(), color.green(), color.blue());
    // Any other kind, such as ByBlock or ByLayer on a ByLayer layer colour, shows the foreground
    // index colour.
    return aciColor(KtCm::kACIforeground);
}

QWidget* BriskoColorDialog::buildIndexTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    aciGroup_ = new QButtonGroup(tab);
    aciGroup_->setExclusive(false); // the choice may also be ByLayer or ByBlock
    // Each swatch's button id is its index, which the idClicked handler below turns into an index
    // colour.
    auto addSwatch = [&](int index, QGridLayout* grid, int row, int col, int size) {
        auto* s = new BriskoColorSwatch(aciColor(index), QSize(size, size), tab);
        s->setObjectName(QStringLiteral("aci%1").arg(index));
        QColor c = aciColor(index);
        s->setToolTip(
            tr("Index color: %1  (%2,%3,%4)").arg(index).arg(c.red()).arg(c.green()).arg(c.blue()));
        aciGroup_->addButton(s, index);
        grid->addWidget(s, row, col);
    };

    auto* big = new QGridLayout;
    big->setSpacing(1);
    // Indices 10 to 249 fill the big grid; 1 to 9 and the greys 250 to 255 get larger swatches on
    // one row below it.
    for (int i = 10; i <= 249; ++i) {
        QPoint cell = gridCell(i);
        addSwatch(i, big, cell.y(), cell.x(), 15);
    }
    layout->addLayout(big);
    layout->addSpacing(8);

    auto* rows = new QHBoxLayout;
    auto* standard = new QGridLayout;
    standard->setSpacing(2);
    for (int i = 1; i <= 9; ++i)
        addSwatch(i, standard, 0, i - 1, 22);
    rows->addLayout(standard);
    rows->addStretch(1);
    auto* greys = new QGridLayout;
    greys->setSpacing(2);
    for (int i = 250; i <= 255; ++i)
        addSwatch(i, greys, 0, i - 250, 22);
    rows->addLayout(greys);
    layout->addLayout(rows);

    auto* meta = new QHBoxLayout;
    auto* byLayer = new QPushButton(tr("ByLayer"), tab);
    byLayer->setObjectName("byLayerButton");
    auto* byBlock = new QPushButton(tr("ByBlock"), tab);
    byBlock->setObjectName("byBlockButton");
    for (QPushButton* b : {byLayer, byBlock}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        // Hidden rather than left out, so byLayer_ and byBlock_ always exist for showIndex.
        b->setVisible(allowMeta_);
        meta->addWidget(b);
    }
    if (allowMeta_) {
        auto* layerSwatch =
            new BriskoColorSwatch(screenColor(layerColor_, KtCmColor()), QSize(22, 22), tab);
        layerSwatch->setEnabled(false);
        layerSwatch->setToolTip(tr("The layer's color: %1").arg(displayText(layerColor_)));
        // Inserted at position 1, the layer swatch sits between the ByLayer and ByBlock buttons.
        meta->insertWidget(1, layerSwatch);
    }
    byLayer_ = byLayer;
    byBlock_ = byBlock;
    meta->addStretch(1);
    auto* textRow = new QFormLayout;
    indexText_ = new QLineEdit(tab);
    indexText_->setObjectName("indexColorText");
    indexText_->setToolTip(allowMeta_ ? tr("A number from 1 to 255, a color name, ByLayer or "
                                           "ByBlock")
                                      : tr("A number from 1 to 255 or a color name"));
    textRow->addRow(tr("Color:"), indexText_);
    meta->addLayout(textRow);
    layout->addLayout(meta);
    layout->addStretch(1);

    connect(aciGroup_, &QButtonGroup::idClicked, this, [this](int index) {
        KtCmColor c;
        c.setColorIndex(index);
        choose(c);
    });
    connect(byLayer, &QPushButton::clicked, this, [this] { choose(KtCmColor()); });
    connect(byBlock, &QPushButton::clicked, this, [this] {
        KtCmColor c;
        c.setColorIndex(KtCm::kACIbyBlock);
        choose(c);
    });
    // textEdited fires for the user's typing but not for setText, so the flag marks text not yet
    // applied, which accept checks.
    connect(indexText_, &QLineEdit::textEdited, this, [this] { indexTextEdited_ = true; });
    connect(indexText_, &QLineEdit::returnPressed, this, [this] { applyIndexText(); });
    return tab;
}

QWidget* BriskoColorDialog::buildTrueColorTab() {
    auto* tab = new QWidget;
    auto* layout = new QHBoxLayout(tab);
    field_ = new BriskoHueSatField(tab);
    field_->setObjectName("hueSatField");
    field_->picked = [this](int hue, int saturation) {
        // A pick in the field at black or white luminance would show no change at all.
        int luminance = std::clamp(hsl_[2]->value(), 10, 90);
        // The spin boxes are set under syncing_ so their handlers do not each fire a pick; the
        // single pick below passes fromHsl so choose leaves them as set.
        syncing_ = true;
        hsl_[0]->setValue(hue);
        // Saturation 0..255 becomes a percentage rounded to nearest: 255 gives 100, and 128 gives
        // (12800 + 127) / 255 = 50.
        hsl_[1]->setValue((saturation * 100 + 127) / 255);
        hsl_[2]->setValue(luminance);
        syncing_ = false;
        // Luminance 50 % becomes 50 * 255 / 100 = 127 for fromHsl.
        trueColorEdited(QColor::fromHsl(hue, saturation, luminance * 255 / 100), true);
    };
    auto* left = new QVBoxLayout;
    left->addWidget(field_);
    left->addStretch(1);
    layout->addLayout(left);

    auto* form = new QFormLayout;
    const char* names[3][2] = {
        {"hue", "Hue:"}, {"saturation", "Saturation:"}, {"luminance", "Luminance:"}};
    const int maxima[3] = {359, 100, 100};
    for (int i = 0; i < 3; ++i) {
        hsl_[i] = new QSpinBox(tab);
        hsl_[i]->setObjectName(names[i][0]);
        hsl_[i]->setRange(0, maxima[i]);
        if (i > 0)
            hsl_[i]->setSuffix(" %");
        form->addRow(tr(names[i][1]), hsl_[i]);
        // Any of the three boxes rebuilds the colour from all three, scaling saturation and
        // luminance percentages to 0..255.
        connect(hsl_[i], &QSpinBox::valueChanged, this, [this] {
            if (!syncing_)
                trueColorEdited(QColor::fromHsl(hsl_[0]->value(), hsl_[1]->value() * 255 / 100,
                                                hsl_[2]->value() * 255 / 100),
                                true);
        });
    }
    const char* rgbNames[3][2] = {{"red", "Red:"}, {"green", "Green:"}, {"blue", "Blue:"}};
    for (int i = 0; i < 3; ++i) {
        rgb_[i] = new QSpinBox(tab);
        rgb_[i]->setObjectName(rgbNames[i][0]);
        rgb_[i]->setRange(0, 255);
        form->addRow(tr(rgbNames[i][1]), rgb_[i]);
        // RGB edits pass fromHsl false, so choose recomputes the HSL boxes and the field's mark
        // from the new colour.
        connect(rgb_[i], &QSpinBox::valueChanged, this, [this] {
            if (!syncing_)
                trueColorEdited(QColor(rgb_[0]->value(), rgb_[1]->value(), rgb_[2]->value()),
                                false);
        });
    }
    trueText_ = new QLineEdit(tab);
    trueText_->setObjectName("trueColorText");
    trueText_->setToolTip(tr("Red, green and blue from 0 to 255: r,g,b"));
    form->addRow(tr("Color:"), trueText_);
    connect(trueText_, &QLineEdit::textEdited, this, [this] { trueTextEdited_ = true; });
    connect(trueText_, &QLineEdit::returnPressed, this, [this] { applyTrueText(); });
    layout->addLayout(form);
    return tab;
}

QWidget* BriskoColorDialog::buildBooksTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    // With no books the tab only says where they were looked for, and bookGroup_ is never made,
    // which showBookChoice checks.
    if (books_.empty()) {
        auto* none =
            new QLabel(tr("No color books were found in %1.")
                           .arg(QString::fromStdString(briskoSupportFolder() + "/colorbooks")),
                       tab);
        none->setWordWrap(true);
        layout->addWidget(none);
        layout->addStretch(1);
        return tab;
    }
    auto* top = new QFormLayout;
    bookCombo_ = new QComboBox(tab);
    bookCombo_->setObjectName("bookCombo");
    for (const BriskoColorBook& b : books_) {
        bookCombo_->addItem(QString::fromStdString(b.name));
        bookCombo_->setItemData(bookCombo_->count() - 1, QString::fromStdString(b.description),
                                Qt::ToolTipRole);
    }
    top->addRow(tr("Color book:"), bookCombo_);
    layout->addLayout(top);

    bookPage_ = new QWidget(tab);
    bookPageLayout_ = new QVBoxLayout(bookPage_);
    bookPageLayout_->setSpacing(1);
    bookPageLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bookPage_);
    bookGroup_ = new QButtonGroup(tab);
    // Non-exclusive so showBookChoice can leave every chip unchecked when the colour is from no
    // shown book.
    bookGroup_->setExclusive(false);

    auto* pager = new QHBoxLayout;
    auto* prev = new QToolButton(tab);
    prev->setObjectName("bookPrevPage");
    prev->setArrowType(Qt::LeftArrow);
    auto* next = new QToolButton(tab);
    next->setObjectName("bookNextPage");
    next->setArrowType(Qt::RightArrow);
    pageLabel_ = new QLabel(tab);
    pageLabel_->setObjectName("bookPageLabel");
    pager->addWidget(prev);
    pager->addWidget(pageLabel_, 1, Qt::AlignCenter);
    pager->addWidget(next);
    layout->addLayout(pager);
    prevPage_ = prev;
    nextPage_ = next;
    auto* nameRow = new QFormLayout;
    bookColorName_ = new QLabel(tab);
    bookColorName_->setObjectName("bookColorName");
    nameRow->addRow(tr("Color name:"), bookColorName_);
    layout->addLayout(nameRow);
    layout->addStretch(1);

    // Choosing another book starts at its first page.
    connect(bookCombo_, &QComboBox::currentIndexChanged, this,
            [this](int book) { showBookPage(book, 0); });
    connect(prev, &QToolButton::clicked, this,
            [this] { showBookPage(bookCombo_->currentIndex(), bookPageShown_ - 1); });
    connect(next, &QToolButton::clicked, this,
            [this] { showBookPage(bookCombo_->currentIndex(), bookPageShown_ + 1); });
    // Chip ids are indices into the whole book's colors, not into the page.
    connect(bookGroup_, &QButtonGroup::idClicked, this, [this](int i) {
        const BriskoColorBook& book = books_[static_cast<std::size_t>(bookCombo_->currentIndex())];
        choose(book.color(book.colors[static_cast<std::size_t>(i)]));
    });
    // Fills the strip with the first book's first page; choose later moves it to the chosen
    // colour's page.
    showBookPage(0, 0);
    return tab;
}

void BriskoColorDialog::showBookPage(int bookIndex, int page) {
    if (bookIndex < 0 || bookIndex >= static_cast<int>(books_.size()))
        return;
    const BriskoColorBook& book = books_[static_cast<std::size_t>(bookIndex)];
    // A page size below 1 is treated as 1.
    int size = std::max(book.pageSize, 1);
    // Pages round up: 25 colours at 10 a page give 3 pages, and a request for page 5 is clamped to
    // 2, showing colours 20 to 24.
    int pages = (static_cast<int>(book.colors.size()) + size - 1) / size;
    page = std::clamp(page, 0, std::max(pages - 1, 0));
    bookPageShown_ = page;
    // The old page's chips are deleted and new ones made for each page shown.
    for (QAbstractButton* b : bookGroup_->buttons()) {
        bookGroup_->removeButton(b);
        delete b;
    }
    int first = page * size;
    int last = std::min(first + size, static_cast<int>(book.colors.size()));
    for (int i = first; i < last; ++i) {
        const BriskoBookColor& c = book.colors[static_cast<std::size_t>(i)];
        auto* chip =
            new BriskoColorSwatch(QColor(c.red, c.green, c.blue), QSize(220, 20), bookPage_);
        QString name = QString::fromStdString(c.name);
        chip->setText(name);
        chip->setObjectName("bookColor:" + name);
        chip->setToolTip(
            QStringLiteral("%1  (%2,%3,%4)").arg(name).arg(c.red).arg(c.green).arg(c.blue));
        // A chip is checked when the current colour names this book and this colour,
        // case-insensitively.
        chip->setChecked(current_.hasBookName() &&
                         ktdbEqualNoCase(current_.bookName(), book.name) &&
                         ktdbEqualNoCase(current_.colorName(), c.name));
        bookGroup_->addButton(chip, i);
        bookPageLayout_->addWidget(chip);
    }
    // Keep the strip's height from one page to the next.
    bookPage_->setMinimumHeight(size * 21);
    pageLabel_->setText(tr("Page %1 of %2").arg(page + 1).arg(std::max(pages, 1)));
    prevPage_->setEnabled(page > 0);
    // An empty book has 0 pages: the label still reads Page 1 of 1 and both arrows are disabled.
    nextPage_->setEnabled(page + 1 < pages);
}

void BriskoColorDialog::choose(const KtCmColor& color, bool fromHsl) {
    current_ = color;
    // Raised while the widgets are written so their change handlers do not call back into choose.
    syncing_ = true;
    showIndex(color);
    if (fromHsl) {
        // The hue, saturation and luminance stay as the user set them: a round trip
        // through RGB would move them (a grey has no hue).
        for (int i = 0; i < 3; ++i)
            rgb_[i]->setValue(i == 0 ? color.red() : i == 1 ? color.green() : color.blue());
        trueText_->setText(
            QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue()));
        // The mark takes the saturation back from the percentage: 50 gives 127.
        field_->setMark(hsl_[0]->value(), hsl_[1]->value() * 255 / 100);
    } else if (color.isByColor() || color.isByACI()) {
        // Colours that are neither true nor index colours leave the true-colour tab showing its
        // last values.
        showTrue(QColor(color.red(), color.green(), color.blue()));
    }
    showBookChoice();
    syncing_ = false;
    newSwatch_->setColor(screenColor(current_, layerColor_));
    newSwatch_->setToolTip(displayText(current_));
    newText_->setText(displayText(current_));
}

void BriskoColorDialog::showIndex(const KtCmColor& color) {
    if (!indexTab_)
        return;
    // -1 matches no button id, so a non-index colour unchecks the whole grid.
    int chosen = color.isByACI() ? color.colorIndex() : -1;
    for (QAbstractButton* b : aciGroup_->buttons())
        b->setChecked(aciGroup_->id(b) == chosen);
    byLayer_->setChecked(color.isByLayer());
    byBlock_->setChecked(color.isByBlock());
    // A true colour keeps the text it was given; the grid shows no choice for it.
    if (color.isByACI() || color.isByLayer() || color.isByBlock())
        indexText_->setText(displayText(color));
    else if (color.isByColor())
        indexText_->clear();
    // Whatever the field now holds was not typed, so accept will not reapply it.
    indexTextEdited_ = false;
}

void BriskoColorDialog::showTrue(const QColor& rgb) {
    if (!trueTab_)
        return;
    // syncing_ is restored rather than cleared, since choose calls this while already syncing.
    bool was = syncing_;
    syncing_ = true;
    rgb_[0]->setValue(rgb.red());
    rgb_[1]->setValue(rgb.green());
    rgb_[2]->setValue(rgb.blue());
    // Qt reports hue -1 for greys; 0 is shown instead.
    int hue = std::max(rgb.hslHue(), 0);
    hsl_[0]->setValue(hue);
    // Rounded to the nearest percent: lightness 128 gives 50, 255 gives 100.
    hsl_[1]->setValue((rgb.hslSaturation() * 100 + 127) / 255);
    hsl_[2]->setValue((rgb.lightness() * 100 + 127) / 255);
    // The mark takes Qt's 0..255 saturation directly, the same scale the field uses.
    field_->setMark(hue, rgb.hslSaturation());
    trueText_->setText(QStringLiteral("%1,%2,%3").arg(rgb.red()).arg(rgb.green()).arg(rgb.blue()));
    trueTextEdited_ = false;
    syncing_ = was;
}

void BriskoColorDialog::showBookChoice() {
    if (!bookGroup_)
        return;
    if (current_.hasBookName()) {
        for (std::size_t b = 0; b < books_.size(); ++b) {
            // Only a book whose name matches case-insensitively and that also holds the colour
            // name is taken; the first such book wins.
            const BriskoBookColor* entry = books_[b].find(current_.colorName());
            if (!ktdbEqualNoCase(books_[b].name, current_.bookName()) || !entry)
                continue;
            // The entry's offset in colors is its index, and its page follows: index 23 at 10 a
            // page is page 2, counting from 0.
            int index = static_cast<int>(entry - books_[b].colors.data());
            int page = index / std::max(books_[b].pageSize, 1);
            // Blocked so the combo's change handler does not jump to page 0 of the book.
            QSignalBlocker block(bookCombo_);
            bookCombo_->setCurrentIndex(static_cast<int>(b));
            // The page is rebuilt only when another page is needed or none is shown yet.
            if (page != bookPageShown_ || bookGroup_->buttons().empty())
                showBookPage(static_cast<int>(b), page);
            break;
        }
    }
    // Rechecks every chip on the shown page, so a colour from no shown book leaves all unchecked.
    for (QAbstractButton* chip : bookGroup_->buttons()) {
        const BriskoColorBook& book = books_[static_cast<std::size_t>(bookCombo_->currentIndex())];
        chip->setChecked(
            current_.hasBookName() && ktdbEqualNoCase(current_.bookName(), book.name) &&
            ktdbEqualNoCase(current_.colorName(),
                            book.colors[static_cast<std::size_t>(bookGroup_->id(chip))].name));
    }
    bookColorName_->setText(current_.hasBookName() ? QString::fromStdString(current_.colorName())
                                                   : QString());
}

void BriskoColorDialog::trueColorEdited(const QColor& rgb, bool fromHsl) {
    choose(fromQColor(rgb), fromHsl);
}

bool BriskoColorDialog::applyIndexText() {
    QString text = indexText_->text().trimmed();
    std::string s = text.toStdString();
    KtCmColor c;
    bool ok = false;
    // A number comes first: "7" is index 7, while "0" or "300" parse but fall through to the name
    // checks and fail.
    int n = text.toInt(&ok);
    if (ok && n >= 1 && n <= 255) {
        c.setColorIndex(n);
    } else if (allowMeta_ && ktdbEqualNoCase(s, "ByLayer")) {
        // c stays default-built, the same colour the ByLayer button chooses.
        ok = true;
    } else if (allowMeta_ && ktdbEqualNoCase(s, "ByBlock")) {
        c.setColorIndex(KtCm::kACIbyBlock);
        ok = true;
    } else {
        // Reset because toInt may have set ok for an out-of-range number.
        ok = false;
        // Names map to indices by position, case-insensitively: "Cyan" gives 4; "ByLayer" typed
        // when meta colours are not allowed ends here and fails.
        for (int i = 0; i < 7; ++i)
            if (ktdbEqualNoCase(s, kStandardColorNames[i])) {
                c.setColorIndex(i + 1);
                ok = true;
            }
    }
    if (!ok) {
        briskoUiService()->messageBox(
            allowMeta_ ? tr("Enter a color number from 1 to 255, a color name, ByLayer or "
                            "ByBlock.")
                             .toStdString()
                       : tr("Enter a color number from 1 to 255 or a color name.").toStdString(),
            "", MB_OK | MB_ICONEXCLAMATION);
        // Focus returns to the text with it selected so it can be retyped; the chosen colour is
        // unchanged.
        indexText_->setFocus();
        indexText_->selectAll();
        return false;
    }
    choose(c);
    return true;
}

bool BriskoColorDialog::applyTrueText() {
    QStringList parts = trueText_->text().split(',');
    int v[3] = {};
    // Exactly three comma-separated parts are needed: " 255, 128 ,0" passes after trimming,
    // "255,128" does not.
    bool ok = parts.size() == 3;
    // The loop stops at the first part that fails to parse or falls outside 0..255.
    for (int i = 0; ok && i < 3; ++i) {
        v[i] = parts[i].trimmed().toInt(&ok);
        ok = ok && v[i] >= 0 && v[i] <= 255;
    }
    if (!ok) {
        briskoUiService()->messageBox(
            tr("Enter red, green and blue from 0 to 255, such as 255,128,0.").toStdString(), "",
            MB_OK | MB_ICONEXCLAMATION);
        trueText_->setFocus();
        trueText_->selectAll();
        return false;
    }
    choose(fromQColor(QColor(v[0], v[1], v[2])));
    return true;
}

void BriskoColorDialog::accept() {
    QWidget* tab = tabs_->currentWidget();
    // Text typed but not entered is applied only for the tab on show; if it does not parse, the
    // dialog stays open.
    if (tab == indexTab_ && indexTextEdited_ && !applyIndexText())
        return;
    if (tab == trueTab_ && trueTextEdited_ && !applyTrueText())
        return;
    QDialog::accept();
}
