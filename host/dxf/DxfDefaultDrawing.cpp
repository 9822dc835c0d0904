// Placeholder: the new-drawing template lands with its own change.
#include "DxfFiler.h"

void ktdxfBuildDefaultDrawing(KtDbDatabase&) {}
