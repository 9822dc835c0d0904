// Placeholder: the R12 upgrade lands with its own change.
#include "DxfFiler.h"

void ktdxfUpgradeFromR12(KtDbDatabase&, KtDbFileReport*) {}
