#pragma once

#include "layers/QmLayerEdits.h"

class QWidget;

// The pickers of the layer edits as the manager window shows them: the lineweight dialog
// and the plot style dialog, modal over the given parent.
class QmLayerEditDialogs : public QmLayerEditPickers {
public:
    explicit QmLayerEditDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    bool pickLineWeight(int& weight) override;
    bool pickPlotStyle(std::string& name) override;

private:
    QWidget* parent_;
};
