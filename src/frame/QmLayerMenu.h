#pragma once

// The module's entries in the host's "Format" menu and toolbar: one for each command a user
// starts from a menu, with its label and icon from the resource library.

// Adds the entries (an entry that is there already is left as it is).
void qmAddLayerMenu();
// Takes them away again.
void qmRemoveLayerMenu();
