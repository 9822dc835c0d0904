#pragma once

// Palette sets enter and leave the host's idle processing (KtUiFrame.h) with their lives.

class CJdUiPaletteSet;

void ktuiAddIdleClient(CJdUiPaletteSet* paletteSet);
void ktuiRemoveIdleClient(CJdUiPaletteSet* paletteSet);
