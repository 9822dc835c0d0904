#pragma once

// The host's main frame as the window framework sees it, and idle processing.

class QMainWindow;
class QRect;

// The application's main window; null in the batch runner and before the application has
// set it. Dialogs and palette sets of modules take it as their parent.
QMainWindow* ktedGetMorvFrame();
// The application sets its main window at start and null before it destroys it.
void ktedSetMorvFrame(QMainWindow* frame);

// Idle processing: once the application has handled its pending events and is about to
// wait for more, every live palette set gets its idle update (CJdUiPaletteSet::onIdleUpdate).
// It runs once per burst of events, so an application that receives nothing does no work.
// The application gets it without doing anything; this runs it at once (tests, batch work).
void ktuiRunIdle();

// The rectangle moved, and shrunk when it is larger, so that it lies on the screen that
// holds its centre (or the primary screen); unchanged when there is no screen. Restored
// windows go through it so that a saved place on a screen that is gone stays reachable.
QRect ktuiOnVisibleScreen(const QRect& rect);
