#pragma once

// A module that changed the current drawing's layer table as a whole (a dialog that
// committed many layer edits at once) tells the host so, and the host's layer controls
// re-read the table instead of following each record.
void qmSetLayerTableChanges();
// How often that was announced since the host started; a control that remembers the
// count it last saw knows whether to re-read.
unsigned long ktedLayerTableChangeCount();
