/*
 * Builds the dockable layer palette set around a single manager window, keeps its place in the
 * palette file, and passes idle updates, style changes and document closes on to that window.
 * Until createIn succeeds there is no window, so the methods that need it do nothing or report
 * null or false. Reactors leave requests in core_, and onIdleUpdate hands them to the window. The
 * destructor saves the place only after a successful createIn, then deletes the window while core_
 * is still alive. The free functions reach the set through the module's holder.
 */
#include "palette/CMorvLayerPaletteSet.h"

#include "BriskoSettings.h"
#include "KtUiStyle.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "palette/QmLayerManagerWnd.h"
#include "palette/QmLayerPaletteFile.h"
#include "palette/QmLayerPaletteHolder.h"

#include <QMainWindow>

namespace {

// Used twice: as the size at creation and as the dock width when no saved place exists.
constexpr QSize kCreatedSize(500, 250);

} // namespace

CMorvLayerPaletteSet::CMorvLayerPaletteSet(QWidget* parent) : CJdUiPaletteSet(parent) {
    setObjectName(QStringLiteral("MorvLayerPaletteSet"));
    // The host's scheme may change while the palette is up.
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, this,
            &CMorvLayerPaletteSet::applyUiStyle);
}

CMorvLayerPaletteSet::~CMorvLayerPaletteSet() {
    // created_ is set only after create succeeded, so a set that never came up does not overwrite
    // the palette file.
    if (created_)
        qmSaveLayerPaletteSet(*this, qmLayerPaletteFilePath());
    // The manager window closes its records now, while the core that the reactors report
    // those closes to is still whole.
    delete window_;
    window_ = nullptr;
}

bool CMorvLayerPaletteSet::createIn(QMainWindow* frame) {
    if (!frame)
        return false;
    setParent(frame);
    resize(kCreatedSize);
    // On failure created_ stays false and no window is made, so the destructor writes nothing.
    if (!create(QString::fromStdString(LoadModuleString(QmRes::kPaletteName)), frame))
        return false;
    created_ = true;
    applyUiStyle();
    // The window starts on the current drawing; later drawings reach it through core_ rebinds.
    window_ = new QmLayerManagerWnd(qmCurrentDatabase(), this);
    window_->setName(windowTitle());
    addPalette(window_);
    enableDocking(kAlignAny | 0x1);
    // Without a saved place it opens as wide as it was made (500 by 250), not at the
    // smallest size it asks the frame for.
    if (!qmRestoreLayerPaletteSet(*this, qmLayerPaletteFilePath()))
        frame->resizeDocks({this}, {kCreatedSize.width()}, Qt::Horizontal);
    window_->dialog()->RestoreSplitPosition();
    return true;
}

void CMorvLayerPaletteSet::applyUiStyle() {
    KtUiStyleManager* styles = ktuiStyleManager();
    setUiStyle(styles->style(QLatin1String(KtUiStyleManager::kToolPaletteTitle)));
    update();
    if (window_)
        window_->applyUiStyle();
}

QmPaletteVisibility CMorvLayerPaletteSet::paletteVisibility() const {
    QmPaletteVisibility v;
    v.paletteVisible = isVisible();
    // Without a window this is false, so the core skips the requests that need the window to be
    // visible.
    v.windowVisible = window_ && window_->isVisible();
    return v;
}

KtDbDatabase* CMorvLayerPaletteSet::shownDatabase() const {
    return window_ ? window_->database() : nullptr;
}

void CMorvLayerPaletteSet::dropDocument(KtApDocument* doc) {
    if (window_)
        window_->dropDocument(doc);
}

void CMorvLayerPaletteSet::onIdleUpdate() {
    // Nothing is applied while the set is hidden or the layer table is open for write; requests
    // stay pending until a later idle pass.
    if (window_)
        core_.apply(*window_, isVisible());
}

void CMorvLayerPaletteSet::onPaletteSetShown(bool shown) {
    briskoMainAppService()->setLayerPaletteShown(shown);
    // Only a hide saves the column sets; showing saves nothing.
    if (!shown && window_ && window_->dialog())
        window_->dialog()->SaveColumnSets();
}

CMorvLayerPaletteSet* qmModulePaletteSet() {
    // Null when the module holds no QmLayerPaletteHolder.
    auto* holder = QmLayerAppsModule::instance().paletteSet().get<QmLayerPaletteHolder>();
    return holder ? holder->paletteSet() : nullptr;
}

QmLayerPaletteSite* qmModulePaletteSite() {
    // A null set gives a null site.
    return qmModulePaletteSet();
}
