#pragma once

// The colour dialog as modules call it. It shows the installed user-interface service's
// colour dialog (BriskoUiService.h); without a display it is cancelled.

class KtCmColor;

// Tabs of the colour dialog (bits of the tab mask).
constexpr int kKtedColorTabIndex = 1;     // the 255 colours of the standard palette
constexpr int kKtedColorTabTrueColor = 2; // any RGB colour
constexpr int kKtedColorTabBooks = 4;     // named colours of the colour books
constexpr int kKtedColorTabAll = 7;

// Opens the dialog on color. allowMetaColor offers ByLayer and ByBlock; currentLayerColor
// is the colour that ByLayer stands for (shown beside it). A mask without any known tab
// shows them all. Returns true with color set to the choice (a book colour carries its
// book and colour names) when the user pressed OK, false with color unchanged otherwise.
// A ByLayer or ByBlock colour given when meta colours are not allowed starts the dialog on
// currentLayerColor (or white) instead and is never returned.
bool ktedSetColorDialogTrueColor(KtCmColor& color, bool allowMetaColor,
                                 const KtCmColor& currentLayerColor, int tabs = kKtedColorTabAll);
