#pragma once

// Asking the drawing views to redraw. The editor keeps no pictures itself: whatever shows a
// drawing (the desktop application's views) listens here and repaints.

#include "ktds.h"

#include <functional>

// Modes of ktedRedraw.
constexpr int kKtedRedrawShow = 1;        // draw again
constexpr int kKtedRedrawHide = 2;        // take off the screen until the next regeneration
constexpr int kKtedRedrawHighlight = 3;   // show highlighted
constexpr int kKtedRedrawUnhighlight = 4; // show normally again

// Redraws one entity, or the whole current view when entity is null (then the mode must be
// kKtedRedrawShow). kRtNorm, or kRtError for an unknown mode, an entity that is erased
// or not in a drawing, or a mode other than kKtedRedrawShow without an entity.
int ktedRedraw(const ktds_name entity, int mode);

// What a view hears: the entity (null for the whole view) and the mode.
using KtEdRedrawListener = std::function<void(const ktds_name entity, int mode)>;
// Adds a listener; the returned number takes it off again. Listeners are called in the
// order they were added.
int ktedAddRedrawListener(KtEdRedrawListener listener);
void ktedRemoveRedrawListener(int handle);
