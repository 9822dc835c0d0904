#pragma once

// The layer list's clicks as the layer edits of the manager: each cell action becomes the
// matching QmLayerEdits operation, and the layers an edit wrote to are read again into the
// list's rows.

#include "controls/QmLayerListCtrl.h"
#include "layers/QmLayerEdits.h"

class QmLayerPropManager;

class QmLayerListEdits : public QmLayerListEditor {
public:
    // The list shows the manager's snapshot; the edits' hooks are set so that the list holds
    // its repaints during an edit and reads the changed layers again after it. isBusy, when
    // given, is the palette's busy query.
    QmLayerListEdits(QmLayerListCtrl& list, QmLayerPropManager& manager,
                     QmLayerEditPickers* pickers,
                     std::function<bool(const KtApDocument*)> isBusy = {});

    QmLayerEdits& edits() { return edits_; }

    void cellEdit(QmLayerCellAction action, const QmLayerEntry& clicked,
                  const std::vector<const QmLayerEntry*>& selected) override;
    bool canRename(const QmLayerEntry& entry) override;
    void rename(const QmLayerEntry& entry, std::string_view typed) override;
    void setDescription(const QmLayerEntry& entry, std::string_view typed) override;
    void makeCurrent(const QmLayerEntry& entry) override;

private:
    // Reads the layers an edit wrote to again and updates their rows.
    void reread(const std::vector<KtDbObjectId>& layers);

    QmLayerListCtrl& list_;
    QmLayerPropManager& manager_;
    QmLayerEdits edits_;
};
