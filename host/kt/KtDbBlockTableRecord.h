#pragma once

#include "KtDbSymbolTable.h"

#include <vector>

class KtDbBlockTableRecordIterator;
class KtDbEntity;

// A block definition. The record holds the name, the layout (340) and the block's settings;
// the BLOCKS section holds its BLOCK entity (flags in 70, external reference path in 1), its
// entities and its ENDBLK. Model and paper space keep their entities in the ENTITIES section.
class KtDbBlockTableRecord : public KtDbSymbolTableRecord {
    KTRX_DECLARE_MEMBERS(KtDbBlockTableRecord)
public:
    KtDbBlockTableRecord();
    explicit KtDbBlockTableRecord(KtDbTagList&& groups);

    // The BLOCK entity's flags (group 70): 1 anonymous, 2 attributes, 4 external reference,
    // 8 overlay, 16 dependent, 32 resolved.
    int blockFlags() const;
    bool isAnonymous() const { return blockFlags() & 1; }
    bool isFromExternalReference() const { return blockFlags() & (4 | 8); }
    bool isFromOverlayReference() const { return blockFlags() & 8; }
    // The external reference's path (the BLOCK entity's group 1).
    std::string pathName() const;
    Morv::ErrorStatus setPathName(std::string_view path);

    bool isLayout() const;
    KtDbObjectId getLayoutId() const;
    Morv::ErrorStatus setLayoutId(KtDbObjectId layout);
    KtDbObjectId blockBeginId() const;
    KtDbObjectId blockEndId() const;

    // An iterator over the block's entities in drawing order; the caller deletes it.
    Morv::ErrorStatus newIterator(KtDbBlockTableRecordIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    // Adds a new entity to the block: handle, owner, place at the end; it stays open for
    // write (the caller closes it). The record must be open for write.
    Morv::ErrorStatus appendKtDbEntity(KtDbObjectId& id, KtDbEntity* ent);
    Morv::ErrorStatus appendKtDbEntity(KtDbEntity* ent);

    std::int64_t flags() const override;
    // Writes the BLOCK entity's flags; the record's own 70 holds its insertion units.
    Morv::ErrorStatus setFlags(std::int64_t flags) override;

protected:
    // The BLOCK entity and the inserts name the block: they follow. So does where the
    // block's entities are kept, when the block becomes or stops being a space.
    void nameChanged(std::string_view oldName, std::string_view newName) override;
    // An undo or abort may give the record back an earlier name.
    void groupsReplaced() override;

private:
    friend class KtDbBlockTableRecordIterator;
    friend class KtDbBlockTable;
    // The ids of the block's entities, in order, including erased ones.
    std::vector<KtDbObjectId> entityIds() const;
    bool keepsEntitiesInEntitiesSection() const;
};

// Walks the entities of one block.
class KtDbBlockTableRecordIterator {
public:
    KtDbBlockTableRecordIterator(std::vector<KtDbObjectId> ids, bool atBeginning, bool skipDeleted);
    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    KtDbObjectId objectId() const;
    Morv::ErrorStatus getEntityId(KtDbObjectId& id) const;
    Morv::ErrorStatus getEntity(KtDbEntity*& ent, KtDb::OpenMode mode,
                                bool openErased = false) const;

private:
    std::vector<KtDbObjectId> ids_;
    long pos_ = 0;
    bool skipDeleted_ = true;
    bool skippable(long i) const;
};

// The block table. Adding a record also makes its BLOCK and ENDBLK entities.
class KtDbBlockTable : public KtDbSymbolTable {
    KTRX_DECLARE_MEMBERS(KtDbBlockTable)
public:
    KtDbBlockTable() : KtDbSymbolTable("BLOCK_RECORD") {}
    explicit KtDbBlockTable(KtDbTagList&& groups) : KtDbSymbolTable(std::move(groups)) {}

protected:
    void recordAdded(KtDbSymbolTableRecord* rec) override;
};
