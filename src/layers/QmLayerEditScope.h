#pragma once

#include "KtApDocManager.h"
#include "KtDbObjectId.h"

#include <functional>
#include <optional>
#include <vector>

class KtDbDatabase;
class KtDbTransactionManager;
class QmLayerPropManager;

// What the edits ask of the window that holds the layer list. Empty callables do nothing
// (the busy query: nothing is busy).
struct QmLayerEditHooks {
    // Direct mode: whether the document runs a command during which the palette must not
    // change layers (the busy map of the palette's reactors).
    std::function<bool(const KtApDocument*)> isBusy;
    // Holds off (true) and releases (false) the list's repaints around an edit.
    std::function<void(bool hold)> holdUpdates;
    // The layers an edit wrote to, once its transaction has ended: the list reads those rows
    // again and repaints them.
    std::function<void(const std::vector<KtDbObjectId>& layers)> layersChanged;
    // The current layer was set (or refused): the manager window shows it again.
    std::function<void()> currentLayerShown;
};

// The frame around every edit of the layer list. Nothing is done without a current
// drawing, without a manager, or when the manager's layers belong to another drawing. In
// direct mode the current document must not be busy (else string 10123 with caption 10122
// is shown) and its lock is taken for the scope. Then the list's repaints are held off and
// a transaction of the drawing starts; the end of the scope ends the transaction, tells
// the list which layers changed and releases the repaints and the lock.
class QmLayerEditScope {
public:
    QmLayerEditScope(QmLayerPropManager* manager, const QmLayerEditHooks& hooks);
    ~QmLayerEditScope();
    QmLayerEditScope(const QmLayerEditScope&) = delete;
    QmLayerEditScope& operator=(const QmLayerEditScope&) = delete;

    // Whether the edit may go on; when false nothing below is set.
    bool isOpen() const { return open_; }
    KtDbDatabase* database() const { return db_; }
    // The manager's mode: true in direct mode (the accessor's "open now").
    bool openNow() const { return openNow_; }
    // The transaction manager whose transaction this scope runs, for the record accessor.
    KtDbTransactionManager* transactionManager() const { return tm_; }
    QmLayerPropManager* manager() const { return manager_; }

    // Records a layer the edit wrote to (reported once at the end).
    void changed(KtDbObjectId layer);
    void changed(const std::vector<KtDbObjectId>& layers);

private:
    QmLayerPropManager* manager_;
    const QmLayerEditHooks& hooks_;
    KtDbDatabase* db_ = nullptr;
    KtDbTransactionManager* tm_ = nullptr;
    bool openNow_ = false;
    bool open_ = false;
    std::optional<KtApDocLockScope> lock_;
    std::vector<KtDbObjectId> changed_;
};
