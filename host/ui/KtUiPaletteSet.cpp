/*
 * A dockable window that holds palettes as tabs under a custom title strip, docked on a side of
 * the host frame or floating. Dock-bar ids, Qt dock areas and dock-style alignment bits are tied
 * together by one table; enableDocking turns the bits into allowed areas, and dockTo and floatAt
 * move the set. Move and resize events keep floatingRect_ and dockedSize_ current, so saveState
 * can write them as XML attributes and restoreState can apply them again. A floating set can roll
 * up to its title when the mouse leaves it and roll out again when the mouse enters. Every set is
 * an idle client from construction to destruction.
 */
#include "KtUiPaletteSet.h"

#include "KtUiFrame.h"
#include "KtUiIdle.h"
#include "KtUiTitleStrip.h"

#include <QApplication>
#include <QCursor>
#include <QDomElement>
#include <QMainWindow>
#include <QPainter>
#include <QShowEvent>
#include <QTabWidget>

#include <array>
#include <optional>

namespace {

// One row of kSides: the dock-bar id, the Qt area it stands for and the dock-style bit that allows
// that side.
struct BarSide {
    int bar;
    Qt::DockWidgetArea area;
    unsigned align;
};

constexpr std::array<BarSide, 4> kSides{{
    {CJdUiPaletteSet::kDockBarTop, Qt::TopDockWidgetArea, CJdUiPaletteSet::kAlignTop},
    {CJdUiPaletteSet::kDockBarLeft, Qt::LeftDockWidgetArea, CJdUiPaletteSet::kAlignLeft},
    {CJdUiPaletteSet::kDockBarRight, Qt::RightDockWidgetArea, CJdUiPaletteSet::kAlignRight},
    {CJdUiPaletteSet::kDockBarBottom, Qt::BottomDockWidgetArea, CJdUiPaletteSet::kAlignBottom},
}};

// Null for any id not in the table, the floating bar among them.
const BarSide* sideOfBar(int bar) {
    for (const BarSide& s : kSides)
        if (s.bar == bar)
            return &s;
    return nullptr;
}

// Null for an area not in the table, such as Qt::NoDockWidgetArea.
const BarSide* sideOfArea(Qt::DockWidgetArea area) {
    for (const BarSide& s : kSides)
        if (s.area == area)
            return &s;
    return nullptr;
}

std::optional<int> intAttribute(const QDomElement& e, const char* name) {
    if (!e.hasAttribute(QLatin1String(name)))
        return std::nullopt;
    bool ok = false;
    // Base 0 follows the C convention, so "0x1F" reads as 31; surrounding blanks are trimmed. Text
    // that is not a number counts the same as a missing attribute.
    int value = e.attribute(QLatin1String(name)).trimmed().toInt(&ok, 0);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<bool> boolAttribute(const QDomElement& e, const char* name) {
    std::optional<int> v = intAttribute(e, name);
    // Only 0 and 1 count; any other number is treated as absent, so the caller leaves that state
    // as it is.
    if (!v || (*v != 0 && *v != 1))
        return std::nullopt;
    return *v == 1;
}

} // namespace

CJdUiPaletteSet::CJdUiPaletteSet(QWidget* parent) : QDockWidget(parent) {
    tabs_ = new QTabWidget(this);
    // With a single palette the tab bar hides, and only that palette's page shows.
    tabs_->setTabBarAutoHide(true);
    tabs_->setDocumentMode(true);
    setWidget(tabs_);
    // Follows the host's tool-palette style until setUiStyle gives the set a style of its own.
    uiStyle_ = ktuiStyleManager()->style(QLatin1String(KtUiStyleManager::kToolPaletteTitle));
    title_ = new KtUiTitleStrip(this);
    setTitleBarWidget(title_);
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    connect(this, &QDockWidget::topLevelChanged, this, &CJdUiPaletteSet::onTopLevelChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &CJdUiPaletteSet::onLocationChanged);
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, this,
            &CJdUiPaletteSet::followHostStyle);
    // Matched by the removal in the destructor, so the idle pass never calls onIdleUpdate on a
    // destroyed set.
    ktuiAddIdleClient(this);
}

CJdUiPaletteSet::~CJdUiPaletteSet() {
    ktuiRemoveIdleClient(this);
}

bool CJdUiPaletteSet::create(const QString& name, QMainWindow* frame) {
    QMainWindow* target = frame ? frame : ktedGetMorvFrame();
    if (!target)
        return false;
    setWindowTitle(name);
    // A name already set is kept; otherwise one is derived from the title with every character
    // that is not a letter or digit replaced, so "Layer Props" becomes "PaletteSet_Layer_Props".
    if (objectName().isEmpty()) {
        QString id = name;
        for (QChar& c : id)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        setObjectName(QLatin1String("PaletteSet_") + id);
    }
    // A new set always starts docked on the left, whatever its dock style allows.
    target->addDockWidget(Qt::LeftDockWidgetArea, this);
    lastDockBar_ = kDockBarLeft;
    updateCaptionOrientation();
    return true;
}

QMainWindow* CJdUiPaletteSet::frame() const {
    return qobject_cast<QMainWindow*>(parentWidget());
}

void CJdUiPaletteSet::addPalette(CJdUiPalette* palette) {
    if (!palette)
        return;
    tabs_->addTab(palette, palette->name());
}

int CJdUiPaletteSet::paletteCount() const {
    return tabs_->count();
}

CJdUiPalette* CJdUiPaletteSet::palette(int index) const {
    return qobject_cast<CJdUiPalette*>(tabs_->widget(index));
}

CJdUiPalette* CJdUiPaletteSet::activePalette() const {
    return qobject_cast<CJdUiPalette*>(tabs_->currentWidget());
}

void CJdUiPaletteSet::setActivePalette(CJdUiPalette* palette) {
    // A palette that is not in this set is ignored.
    if (tabs_->indexOf(palette) >= 0)
        tabs_->setCurrentWidget(palette);
}

void CJdUiPaletteSet::paletteRenamed(CJdUiPalette* palette) {
    int index = tabs_->indexOf(palette);
    if (index >= 0)
        tabs_->setTabText(index, palette->name());
}

void CJdUiPaletteSet::ShowControlBar(bool show) {
    setVisible(show);
    // Brings a floating set in front of other windows when it is shown.
    if (show && isFloating())
        raise();
}

void CJdUiPaletteSet::enableDocking(unsigned dockStyle) {
    dockStyle_ = dockStyle;
    Qt::DockWidgetAreas areas = Qt::NoDockWidgetArea;
    // Each side whose alignment bit is set becomes an allowed area; with no bits set, no side is
    // allowed.
    for (const BarSide& s : kSides)
        if (dockStyle & s.align)
            areas |= s.area;
    setAllowedAreas(areas);
}

int CJdUiPaletteSet::dockBarId() const {
    if (isFloating())
        return kDockBarFloating;
    QMainWindow* f = frame();
    const BarSide* side =
        f ? sideOfArea(f->dockWidgetArea(const_cast<CJdUiPaletteSet*>(this))) : nullptr;
    return side ? side->bar : kDockBarLeft;
}

bool CJdUiPaletteSet::dockTo(int dockBarId) {
    const BarSide* side = sideOfBar(dockBarId);
    QMainWindow* f = frame();
    // Fails for an unknown bar, a set without a frame, or a side the dock style leaves out.
    // restoreState and dockLeftFallback rely on that failure.
    if (!side || !f || !(dockStyle_ & side->align))
        return false;
    // Rolling up applies only while floating, so the full height is brought back before docking.
    rollOut();
    if (isFloating())
        setFloating(false);
    f->addDockWidget(side->area, this);
    lastDockBar_ = side->bar;
    updateCaptionOrientation();
    return true;
}

void CJdUiPaletteSet::floatAt(const QRect& rect) {
    rollOut();
    if (!isFloating())
        setFloating(true);
    // The rectangle actually used, after fitting it to a screen, is the one remembered for
    // saveState.
    QRect target = ktuiOnVisibleScreen(rect);
    setGeometry(target);
    floatingRect_ = target;
    updateCaptionOrientation();
}

QRect CJdUiPaletteSet::floatingRect() const {
    return floatingRect_;
}

void CJdUiPaletteSet::setAutoRollup(bool on) {
    autoRollup_ = on;
    if (!on)
        rollOut();
    // Turning auto-rollup off also unrolls the set; the title strip shows or hides its buttons to
    // match.
    title_->updateButtons();
}

void CJdUiPaletteSet::rollUp() {
    if (rolledUp_ || !isFloating())
        return;
    // The height is kept so rollOut can restore it. With the tabs hidden, the minimum size hint
    // comes down to the title strip.
    unrolledHeight_ = height();
    rolledUp_ = true;
    tabs_->hide();
    resize(width(), minimumSizeHint().height());
}

void CJdUiPaletteSet::rollOut() {
    if (!rolledUp_)
        return;
    rolledUp_ = false;
    tabs_->show();
    // A docked set gets its height from the frame's dock layout, so no resize is done there.
    if (isFloating())
        resize(width(), unrolledHeight_);
}

void CJdUiPaletteSet::setUiStyle(const KtUiStyle& style) {
    uiStyle_ = style;
    // From now on followHostStyle leaves this style alone.
    ownStyle_ = true;
    title_->updateGeometry();
    title_->update();
    update();
}

void CJdUiPaletteSet::followHostStyle() {
    if (ownStyle_)
        return;
    uiStyle_ = ktuiStyleManager()->style(QLatin1String(KtUiStyleManager::kToolPaletteTitle));
    title_->updateGeometry();
    title_->update();
    update();
}

bool CJdUiPaletteSet::hasVerticalCaption() const {
    if (isFloating())
        return false;
    int bar = dockBarId();
    // Docked at the top or bottom, the title runs down the side, giving up width rather than
    // height.
    return bar == kDockBarTop || bar == kDockBarBottom;
}

void CJdUiPaletteSet::updateCaptionOrientation() {
    bool vertical = hasVerticalCaption();
    setFeatures(vertical ? features() | DockWidgetVerticalTitleBar
                         : features() & ~DockWidgetVerticalTitleBar);
    title_->setVertical(vertical);
    title_->updateButtons();
}

void CJdUiPaletteSet::onTopLevelChanged(bool floating) {
    // Leaving the floating state unrolls the set so it docks at full height.
    if (!floating)
        rollOut();
    updateCaptionOrientation();
}

void CJdUiPaletteSet::onLocationChanged(Qt::DockWidgetArea area) {
    // An area outside the table leaves lastDockBar_ as it was, but the caption orientation is
    // still updated.
    if (const BarSide* side = sideOfArea(area))
        lastDockBar_ = side->bar;
    updateCaptionOrientation();
}

void CJdUiPaletteSet::onIdleUpdate() {}

QSize CJdUiPaletteSet::paletteSetSize() const {
    return minimumSize();
}

QSize CJdUiPaletteSet::sizeHint() const {
    QSize asked = paletteSetSize();
    // An empty size, width or height zero, falls back to the dock widget's own hint.
    return asked.isEmpty() ? QDockWidget::sizeHint() : asked;
}

void CJdUiPaletteSet::saveState(QDomElement& element) const {
    auto set = [&element](const char* name, int value) {
        element.setAttribute(QLatin1String(name), value);
    };
    set("floating", isFloating() ? 1 : 0);
    set("dockBar", isFloating() ? lastDockBar_ : dockBarId());
    // floatingRect_ stays invalid until the set has floated once; then no rectangle is written.
    if (floatingRect_.isValid()) {
        set("x", floatingRect_.x());
        set("y", floatingRect_.y());
        set("width", floatingRect_.width());
        set("height", floatingRect_.height());
    }
    // While floating, the current size is the floating one, so the last docked size is saved
    // instead.
    QSize docked = isFloating() ? dockedSize_ : size();
    if (docked.isValid()) {
        set("dockedWidth", docked.width());
        set("dockedHeight", docked.height());
    }
    set("visible", isVisible() ? 1 : 0);
    set("autoRollup", autoRollup_ ? 1 : 0);
    // Written in hex with "0x", which restoreState reads back with base 0; for example 0xf000
    // stays 0xf000.
    element.setAttribute(QLatin1String("dockStyle"),
                         QLatin1String("0x") + QString::number(dockStyle_, 16));
}

bool CJdUiPaletteSet::restoreState(const QDomElement& element) {
    std::optional<int> bar = element.isNull() ? std::nullopt : intAttribute(element, "dockBar");
    // A missing element, or a bar that is missing or unknown, places the set on the left and
    // reports failure; the other attributes are then ignored.
    if (!bar || !sideOfBar(*bar)) {
        dockLeftFallback();
        return false;
    }
    if (element.hasAttribute(QLatin1String("dockStyle"))) {
        bool ok = false;
        unsigned style = element.attribute(QLatin1String("dockStyle")).trimmed().toUInt(&ok, 0);
        // A dock style that does not parse leaves the current one in force.
        if (ok)
            enableDocking(style);
    }
    std::optional<int> x = intAttribute(element, "x"), y = intAttribute(element, "y");
    std::optional<int> w = intAttribute(element, "width"), h = intAttribute(element, "height");
    // A rectangle is taken only whole and with a positive size.
    if (x && y && w && h && *w > 0 && *h > 0)
        floatingRect_ = QRect(*x, *y, *w, *h);
    std::optional<int> dw = intAttribute(element, "dockedWidth");
    std::optional<int> dh = intAttribute(element, "dockedHeight");
    if (dw && dh && *dw > 0 && *dh > 0)
        dockedSize_ = QSize(*dw, *dh);

    bool ok = true;
    // A missing or malformed floating attribute means docked.
    if (boolAttribute(element, "floating").value_or(false)) {
        lastDockBar_ = *bar;
        QRect at = floatingRect_;
        if (!at.isValid()) {
            // With no saved rectangle, the set floats at 50, 50 from the frame's top left corner,
            // or from the screen origin without a frame, and is at least 200 by 200.
            QSize size = sizeHint().expandedTo(QSize(200, 200));
            QWidget* f = frame();
            at = QRect(f ? f->geometry().topLeft() + QPoint(50, 50) : QPoint(50, 50), size);
        }
        floatAt(at);
    } else if (!dockTo(*bar)) {
        // The side it was saved on is no longer allowed.
        ok = false;
        dockLeftFallback();
    }
    if (!isFloating() && dockedSize_.isValid() && frame()) {
        // A set on the left or right gets its saved width across the frame; on the top or bottom
        // it gets its saved height.
        bool across = dockBarId() == kDockBarLeft || dockBarId() == kDockBarRight;
        frame()->resizeDocks({this}, {across ? dockedSize_.width() : dockedSize_.height()},
                             across ? Qt::Horizontal : Qt::Vertical);
    }
    // Roll-up and visibility change only when their attributes are present and valid.
    if (std::optional<bool> rollup = boolAttribute(element, "autoRollup"))
        setAutoRollup(*rollup);
    if (std::optional<bool> visible = boolAttribute(element, "visible"))
        ShowControlBar(*visible);
    // False only when the saved side could not be used; a floating restore is always true.
    return ok;
}

// Docked on the left even when the dock style leaves the left side out: a palette set whose
// saved place cannot be used must still be somewhere the user sees it.
void CJdUiPaletteSet::dockLeftFallback() {
    // dockTo refuses the left when the dock style excludes it, so the same steps follow without
    // that check. Without a frame the set stays where it is.
    if (dockTo(kDockBarLeft))
        return;
    QMainWindow* f = frame();
    if (!f)
        return;
    rollOut();
    if (isFloating())
        setFloating(false);
    f->addDockWidget(Qt::LeftDockWidgetArea, this);
    lastDockBar_ = kDockBarLeft;
    updateCaptionOrientation();
}

void CJdUiPaletteSet::onPaletteSetShown(bool) {}

void CJdUiPaletteSet::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // Only shows and hides made by the program reach the hook and the signal; spontaneous ones
    // from the window system are dropped.
    if (event->spontaneous())
        return;
    onPaletteSetShown(true);
    emit paletteSetShown(true);
}

void CJdUiPaletteSet::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    onPaletteSetShown(false);
    emit paletteSetShown(false);
}

void CJdUiPaletteSet::enterEvent(QEnterEvent* event) {
    QDockWidget::enterEvent(event);
    // The pointer entering a rolled-up set unrolls it.
    if (rolledUp_)
        rollOut();
}

void CJdUiPaletteSet::leaveEvent(QEvent* event) {
    QDockWidget::leaveEvent(event);
    // Not while a popup of its own is open or the user drags it about.
    if (autoRollup_ && isFloating() && !QApplication::activePopupWidget() &&
        QApplication::mouseButtons() == Qt::NoButton)
        rollUp();
}

void CJdUiPaletteSet::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    if (isFloating()) {
        if (rolledUp_)
            floatingRect_.moveTopLeft(geometry().topLeft());
        else
            floatingRect_ = geometry();
    }
}

void CJdUiPaletteSet::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (isFloating()) {
        if (!rolledUp_)
            floatingRect_ = geometry();
    } else if (frame()) {
        // frame() is non-null only while the parent is a main window; the docked size kept here is
        // what saveState writes while docked.
        dockedSize_ = size();
    }
}

void CJdUiPaletteSet::paintEvent(QPaintEvent* event) {
    {
        // The scope ends this painter before the base class paints over the filled background.
        QPainter painter(this);
        painter.fillRect(rect(), uiStyle_.backgroundColor);
    }
    QDockWidget::paintEvent(event);
}
