#pragma once

#include "KtDbObjectId.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class KtDbLayerTableRecord;

// What the module's lists hold for one layer. In transaction mode the record is the one
// opened for the life of the dialog's transaction; in direct mode only the id is used.
struct QmLayerEntry {
    KtDbLayerTableRecord* record = nullptr;
    KtDbObjectId objectId;
    std::uint8_t valid = 0;

    // An entry for an opened record; none when its name cannot be read or is the
    // constraint layer, which the module never lists, counts or edits.
    static std::unique_ptr<QmLayerEntry> fromRecord(KtDbLayerTableRecord* record);
};

// "*ADSK_CONSTRAINTS" in any case: the layer no list of the module shows.
bool qmIsConstraintLayerName(std::string_view name);

using QmLayerEntryList = std::vector<std::unique_ptr<QmLayerEntry>>;

// Whether the list already has an entry for the record (compared by object id).
bool qmHasEntryFor(const QmLayerEntryList& entries, const KtDbLayerTableRecord* record);
// Appends an entry for the record unless one exists or none may be made; true when added.
bool qmAddEntryFor(QmLayerEntryList& entries, KtDbLayerTableRecord* record);
