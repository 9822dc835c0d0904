#pragma once

#include "KtDbObject.h"

#include <string>
#include <string_view>

class KtDbSymbolTableIterator;

// A record of a symbol table (a layer, a linetype, a block, ...). Its name is group 2 and
// its flags group 70 of the record's own subclass; the DXF type names its table.
class KtDbSymbolTableRecord : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbSymbolTableRecord)
public:
    // A new record with the standard groups: handle, owner, the two subclass markers, an
    // empty name and flags 0. recordSubclass is the record's marker ("AcDbLayerTableRecord").
    KtDbSymbolTableRecord(std::string_view dxfType, std::string_view recordSubclass);
    // A record with the groups it was read with.
    KtDbSymbolTableRecord(std::string_view dxfType, KtDbTagList&& groups);

    Morv::ErrorStatus getName(std::string& name) const;
    std::string name() const;
    // Renames the record; in a database the name must be free in its table (without regard
    // to case), and the table's index follows at once.
    Morv::ErrorStatus setName(std::string_view name);

    // Group 70 of the record (block records answer with their BLOCK entity's flags).
    virtual std::int64_t flags() const;
    virtual Morv::ErrorStatus setFlags(std::int64_t flags);
    // Records that come from an external reference (flag 16) and whether it resolved (32).
    bool isDependent() const;
    bool isResolved() const;

    void groupsReplaced() override;

protected:
    // Called in a database after a rename, so that groups elsewhere that hold the name
    // (layer names of entities, block names of inserts) follow it.
    virtual void nameChanged(std::string_view oldName, std::string_view newName);
    // Sets or clears bits of group 70.
    Morv::ErrorStatus setFlagBits(std::int64_t bits, bool on);
    // Index of the first group with this code among the record's data groups, or -1.
    long findOwn(int code) const;
};

// A symbol table: the TABLE object of the TABLES section and access to its records, which
// the database keeps in file order with an index by folded name.
class KtDbSymbolTable : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbSymbolTable)
public:
    // A new TABLE object for the records of this DXF type ("LAYER", ...).
    explicit KtDbSymbolTable(std::string_view recordType);
    KtDbSymbolTable(KtDbTagList&& groups);

    // The DXF type of the records (group 2 of the TABLE object).
    std::string recordType() const;

    // Finds a record by name without regard to case; erased records only with getErased.
    Morv::ErrorStatus getAt(std::string_view name, KtDbObjectId& id, bool getErased = false) const;
    Morv::ErrorStatus getAt(std::string_view name, KtDbSymbolTableRecord*& rec, KtDb::OpenMode mode,
                            bool openErased = false) const;
    template <class T>
    Morv::ErrorStatus getAt(std::string_view name, T*& rec, KtDb::OpenMode mode,
                            bool openErased = false) const {
        rec = nullptr;
        KtDbObjectId id;
        Morv::ErrorStatus es = getAt(name, id, openErased);
        return es == Morv::eOk ? ktdbOpenObject(rec, id, mode, openErased) : es;
    }
    bool has(std::string_view name) const;
    bool has(KtDbObjectId id) const;

    // Adds a new record: it gets a handle, this table as owner and a place after the other
    // records, and stays open for write (the caller closes it). The table must be open for
    // write. eDuplicateKey when the name is taken, eInvalidInput when it is empty.
    Morv::ErrorStatus add(KtDbObjectId& id, KtDbSymbolTableRecord* rec);
    Morv::ErrorStatus add(KtDbSymbolTableRecord* rec);

    // An iterator over the records in table order; the caller deletes it.
    Morv::ErrorStatus newIterator(KtDbSymbolTableIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;

protected:
    // Called after a record joined the table (still open for write); block tables make the
    // block's BLOCK and ENDBLK entities here.
    virtual void recordAdded(KtDbSymbolTableRecord* rec);

private:
    friend Morv::ErrorStatus ktdbRegisterApp(KtDbDatabase* db, std::string_view appName);
    // add without the table being open for write: the database's own bookkeeping.
    Morv::ErrorStatus addRecord(KtDbObjectId& id, KtDbSymbolTableRecord* rec);
};

// Walks the records of one table in file order. Records added while iterating are reached.
class KtDbSymbolTableIterator {
public:
    KtDbSymbolTableIterator(const KtDbSymbolTable* table, bool atBeginning, bool skipDeleted);

    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    // Moves to this record; eKeyNotFound when it is not in the table.
    Morv::ErrorStatus seek(KtDbObjectId id);

    KtDbObjectId getRecordId() const;
    Morv::ErrorStatus getRecordId(KtDbObjectId& id) const;
    Morv::ErrorStatus getRecord(KtDbSymbolTableRecord*& rec, KtDb::OpenMode mode,
                                bool openErased = false) const;

private:
    KtDbDatabase* db_;
    std::string table_;
    long pos_ = 0;
    bool skipDeleted_ = true;
    mutable std::size_t index_ = 0; // where the table sat in the database's list
    const struct KtDbTableInfo* info() const;
    std::size_t count() const;
    bool skippable(long i) const;
};

// The tables and records that need nothing beyond the generic ones.
#define KTDB_GENERIC_TABLE(TABLE, RECORD, TYPE, SUBCLASS)                                          \
    class RECORD : public KtDbSymbolTableRecord {                                                  \
        KTRX_DECLARE_MEMBERS(RECORD)                                                               \
    public:                                                                                        \
        RECORD() : KtDbSymbolTableRecord(TYPE, SUBCLASS) {}                                        \
        explicit RECORD(KtDbTagList&& g) : KtDbSymbolTableRecord(TYPE, std::move(g)) {}            \
    };                                                                                             \
    class TABLE : public KtDbSymbolTable {                                                         \
        KTRX_DECLARE_MEMBERS(TABLE)                                                                \
    public:                                                                                        \
        TABLE() : KtDbSymbolTable(TYPE) {}                                                         \
        explicit TABLE(KtDbTagList&& g) : KtDbSymbolTable(std::move(g)) {}                         \
    };

KTDB_GENERIC_TABLE(KtDbTextStyleTable, KtDbTextStyleTableRecord, "STYLE",
                   "AcDbTextStyleTableRecord")
KTDB_GENERIC_TABLE(KtDbViewportTable, KtDbViewportTableRecord, "VPORT", "AcDbViewportTableRecord")
KTDB_GENERIC_TABLE(KtDbViewTable, KtDbViewTableRecord, "VIEW", "AcDbViewTableRecord")
KTDB_GENERIC_TABLE(KtDbUCSTable, KtDbUCSTableRecord, "UCS", "AcDbUCSTableRecord")
KTDB_GENERIC_TABLE(KtDbRegAppTable, KtDbRegAppTableRecord, "APPID", "AcDbRegAppTableRecord")
KTDB_GENERIC_TABLE(KtDbDimStyleTable, KtDbDimStyleTableRecord, "DIMSTYLE",
                   "AcDbDimStyleTableRecord")

#undef KTDB_GENERIC_TABLE

// Registers an application name for extended data: adds its APPID record when missing.
// eOk when it is (now) registered; eInvalidInput for an empty name, eNoDatabase without a
// database, eKeyNotFound when the drawing has no APPID table.
Morv::ErrorStatus ktdbRegisterApp(KtDbDatabase* db, std::string_view appName);
