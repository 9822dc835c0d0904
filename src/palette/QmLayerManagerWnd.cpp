/*
 * Hosts the Layer Properties Manager dialog in palette mode and serves as the target that the
 * palette core's idle update calls. The dialog's hooks send each edit begin and end to a stack of
 * edit scopes owned here. Because the destructor nulls dialog_, every method checks it first.
 */
#include "palette/QmLayerManagerWnd.h"

#include "KtApDocManager.h"
#include "KtUiStyle.h"
#include "managerdlg/QmLayerPropManagerDlg.h"
#include "palette/QmLayerPaletteEditScope.h"
#include "palette/QmLayerPaletteReactors.h"

#include <QVBoxLayout>

QmLayerManagerWnd::QmLayerManagerWnd(KtDbDatabase* db, QWidget* parent) : CJdUiPalette({}, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dialog_ = new QmLayerPropManagerDlg(db, this);
    dialog_->SetPaletteMode(true);
    QmManagerPaletteHooks hooks;
    // The dialog asks through this hook whether a document is busy before it touches that
    // document's layers.
    hooks.isBusy = [](const KtApDocument* doc) { return qmIsDocumentBusy(doc); };
    // These lambdas capture this. They stay valid because the destructor deletes the dialog before
    // scopes_ is emptied.
    hooks.beginEditScope = [this](bool takeMark) { beginEditScope(takeMark); };
    hooks.endEditScope = [this] { endEditScope(); };
    dialog_->SetPaletteHooks(std::move(hooks));
    dialog_->CreatePalette(this);
    layout->addWidget(dialog_);
    dialog_->show();
    applyUiStyle();
}

QmLayerManagerWnd::~QmLayerManagerWnd() {
    // The window goes before the scopes it may still hold open, so that each scope still
    // closes its undo group.
    delete dialog_;
    dialog_ = nullptr;
    // Popping from the back ends the innermost scope first, so nested undo groups close in reverse
    // order of opening.
    while (!scopes_.empty())
        scopes_.pop_back();
}

KtDbDatabase* QmLayerManagerWnd::database() const {
    return dialog_ ? dialog_->Database() : nullptr;
}

void QmLayerManagerWnd::beginEditScope(bool takeMark) {
    // paletteMode is always true here, so each scope opens a host edit.
    scopes_.push_back(std::make_unique<QmLayerPaletteEditScope>(true, takeMark));
}

void QmLayerManagerWnd::endEditScope() {
    // An end without a matching begin is ignored.
    if (!scopes_.empty())
        scopes_.pop_back();
}

void QmLayerManagerWnd::follow(KtDbDatabase* db) {
    if (!dialog_)
        return;
    // Following the drawing already shown does nothing here.
    if (db != dialog_->Database())
        dialog_->Rebind(db);
}

void QmLayerManagerWnd::dropDocument(KtApDocument* doc) {
    // A null document is ignored.
    if (dialog_ && doc)
        dialog_->DocumentToBeDestroyed(doc->database());
}

void QmLayerManagerWnd::applyUiStyle() {
    KtUiStyleManager* styles = ktuiStyleManager();
    // The styles are reloaded before they are applied, so a changed scheme takes effect.
    styles->reload();
    styles->applyTo(this, QLatin1String(KtUiStyleManager::kLayerPaletteWnd));
    if (!dialog_)
        return;
    dialog_->ApplyStyle();
    if (QWidget* tree = dialog_->TreeWidget())
        styles->applyTo(tree, QLatin1String(KtUiStyleManager::kLayerPalTreeCtrl));
    update();
}

void QmLayerManagerWnd::rebind(KtDbDatabase* db, bool modelSpace) {
    if (!dialog_)
        return;
    // Model space is set before the rebind so the reload uses the right column set.
    dialog_->SetModelSpace(modelSpace);
    dialog_->Rebind(db);
}

void QmLayerManagerWnd::reloadFilters() {
    if (dialog_)
        dialog_->ReloadFilters();
}

void QmLayerManagerWnd::refreshLayers(const std::vector<KtDbObjectId>& layers) {
    if (!dialog_ || !dialog_->Database())
        return;
    // The reactors follow every open drawing; only this one's layers are rows here.
    std::vector<KtDbObjectId> shown;
    shown.reserve(layers.size());
    for (KtDbObjectId id : layers)
        if (id.database() == dialog_->Database())
            shown.push_back(id);
    if (!shown.empty())
        dialog_->RefreshChangedLayers(shown);
}

void QmLayerManagerWnd::refreshVisibleRows() {
    if (dialog_)
        dialog_->RefreshVisibleRows();
}

void QmLayerManagerWnd::showCurrentLayer() {
    if (dialog_)
        dialog_->CurrentLayerChanged();
}
