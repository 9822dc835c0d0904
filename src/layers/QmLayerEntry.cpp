/*
 * Builds the entries the layer lists hold and keeps them free of duplicates. fromRecord wraps an
 * opened record unless its name cannot be read or belongs to the constraint layer. qmAddEntryFor
 * appends an entry only when none with the same object id exists yet.
 */
#include "layers/QmLayerEntry.h"

#include "KtDbLayerTableRecord.h"

#include <algorithm>
#include <cctype>
#include <string>

// The layer that holds the drawing's constraint geometry is the host's, never the user's.
bool qmIsConstraintLayerName(std::string_view name) {
    constexpr std::string_view kName = "*ADSK_CONSTRAINTS";
    return name.size() == kName.size() &&
           std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
               // Only the input is upper-cased. The constant is already upper case, so the input
               // matches in any mix of case.
               return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           });
}

std::unique_ptr<QmLayerEntry> QmLayerEntry::fromRecord(KtDbLayerTableRecord* record) {
    if (!record)
        return nullptr;
    std::string name;
    if (record->getName(name) != Morv::eOk || qmIsConstraintLayerName(name))
        return nullptr;
    auto entry = std::make_unique<QmLayerEntry>();
    entry->record = record;
    entry->objectId = record->objectId();
    // Every entry made here has valid set to 1. The edits' current-layer and viewport-freeze
    // checks skip entries left at 0.
    entry->valid = 1;
    return entry;
}

bool qmHasEntryFor(const QmLayerEntryList& entries, const KtDbLayerTableRecord* record) {
    if (!record)
        return false;
    const KtDbObjectId id = record->objectId();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& e) { return e && e->objectId == id; });
}

bool qmAddEntryFor(QmLayerEntryList& entries, KtDbLayerTableRecord* record) {
    if (qmHasEntryFor(entries, record))
        return false;
    auto entry = QmLayerEntry::fromRecord(record);
    if (!entry)
        return false;
    entries.push_back(std::move(entry));
    return true;
}
