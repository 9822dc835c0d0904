#pragma once

class KtDbDatabase;

// A module that changed a drawing's layer table as a whole (a dialog that committed many
// layer edits at once) announces it, and the reactors of that database hear
// layerTableChanged once (KtDbDatabaseReactor.h): the drawing view and the layer controls
// read the table again instead of following each record. Without a database (null) the
// current document's is meant; without any, nothing happens.
void ktedAnnounceLayerTableChanged(KtDbDatabase* db = nullptr);
