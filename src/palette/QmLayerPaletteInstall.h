#pragma once

// Tells the module frame how to make the palette's reactors and workspace manager. The
// module does it when it is loaded; a program that carries the module's code (the tests)
// may do it again after changing the makers.
void qmInstallLayerPaletteObjects();
