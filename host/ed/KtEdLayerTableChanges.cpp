#include "KtEdLayerTableChanges.h"

namespace {
unsigned long layerTableChanges = 0;
}

void qmSetLayerTableChanges() {
    ++layerTableChanges;
}

unsigned long ktedLayerTableChangeCount() {
    return layerTableChanges;
}
