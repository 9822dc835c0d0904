/*
 * Wraps one edit of the layer list. The constructor checks the current drawing and the manager. In
 * direct mode it refuses a busy document and takes the document's lock. It then holds off repaints
 * and starts a transaction. The destructor ends that transaction, reports each recorded layer once
 * and releases the repaints, and only a scope whose constructor got that far does any of this.
 */
#include "layers/QmLayerEditScope.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbTransactionManager.h"
#include "QmResourceIds.h"
#include "frame/QmMessageBox.h"
#include "manager/QmLayerPropManager.h"

#include <unordered_set>

QmLayerEditScope::QmLayerEditScope(QmLayerPropManager* manager, const QmLayerEditHooks& hooks)
    : manager_(manager), hooks_(hooks) {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    KtDbDatabase* db = doc ? doc->database() : nullptr;
    if (!db || !manager_)
        return;
    // The rows belong to the manager's drawing; until the palette follows a switch of
    // documents, writing them would go past the lock and transaction taken here.
    if (manager_->GetDatabase() && manager_->GetDatabase() != db)
        return;
    openNow_ = manager_->OpenNow();
    if (openNow_) {
        if (hooks_.isBusy && hooks_.isBusy(doc)) {
            qmMessageBoxId(QmRes::kBusyMessage, MB_OK | MB_ICONEXCLAMATION, QmRes::kBusyCaption);
            return;
        }
        // The lock sits in the optional so it is released after the destructor body has ended the
        // transaction and run the hooks. A failed lock leaves open_ false, so the destructor
        // undoes nothing.
        lock_.emplace(doc);
        if (lock_->status() != Morv::eOk) {
            lock_.reset();
            return;
        }
    }
    db_ = db;
    // The manager's own transaction manager is preferred; the drawing's is used only when the
    // manager returns none.
    tm_ =
        manager_->TransactionManager() ? manager_->TransactionManager() : db->transactionManager();
    if (hooks_.holdUpdates)
        hooks_.holdUpdates(true);
    tm_->startTransaction();
    open_ = true;
}

QmLayerEditScope::~QmLayerEditScope() {
    if (!open_)
        return;
    tm_->endTransaction();
    if (hooks_.layersChanged && !changed_.empty()) {
        std::vector<KtDbObjectId> once;
        std::unordered_set<KtDbObjectId> seen;
        // Duplicates are dropped and first-seen order is kept: changes recorded as a, b, a are
        // reported as {a, b}.
        for (KtDbObjectId id : changed_)
            if (seen.insert(id).second)
                once.push_back(id);
        hooks_.layersChanged(once);
    }
    if (hooks_.holdUpdates)
        hooks_.holdUpdates(false);
}

void QmLayerEditScope::changed(KtDbObjectId layer) {
    changed_.push_back(layer);
}

void QmLayerEditScope::changed(const std::vector<KtDbObjectId>& layers) {
    changed_.insert(changed_.end(), layers.begin(), layers.end());
}
