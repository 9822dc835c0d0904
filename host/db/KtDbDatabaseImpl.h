#pragma once

// The inside of a database: object slots, the handle map and the file's structure. Only
// the host's own components (db, dxf, ed) include this; the module sees KtDbDatabase.h.

#include "KtDbArena.h"
#include "KtDbDatabase.h"
#include "KtDbHandleMap.h"
#include "KtDbNameIndex.h"
#include "KtDbNames.h"
#include "KtDbXref.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KtDbChangeRecorder;
class KtDbDatabaseReactor;
class KtDbObjectReactor;

// The transient reactors of a database and of its objects.
struct KtDbReactorLists {
    std::vector<KtDbDatabaseReactor*> database;
    std::unordered_map<const struct KtDbSlot*, std::vector<KtDbObjectReactor*>> objects;
};

// One object's place in a database. Its address is the object id, so slots never move and
// are never freed before the database.
struct KtDbSlot {
    KtDbDatabase* db = nullptr;
    std::uint64_t handle = 0;
    std::unique_ptr<KtDbObject> object; // null for a handle reserved but not yet used
    bool erased = false;
};

// A symbol table: the TABLE object, its records in file order and an index by folded name.
struct KtDbTableInfo {
    std::string name; // "LAYER", "LTYPE", ...
    KtDbSlot* table = nullptr;
    std::vector<KtDbSlot*> records;
    KtDbNameIndex byName; // folded name -> first live record
    bool indexDirty = true;
};

// A block definition as the BLOCKS section has it: BLOCK, its entities, ENDBLK.
struct KtDbBlockInfo {
    KtDbSlot* record = nullptr; // the BLOCK_RECORD (null in R12 before the upgrade)
    KtDbSlot* begin = nullptr;  // BLOCK entity
    std::vector<KtDbSlot*> entities;
    KtDbSlot* end = nullptr; // ENDBLK entity
};

// A section in file order. Known sections are written from the structures below; any other
// section (THUMBNAILIMAGE, ACDSDATA, ...) keeps its groups verbatim in raw.
struct KtDbSectionInfo {
    std::string name;
    KtDbTagList raw;
};

// Records the state of objects before they change, for transactions and undo.
class KtDbChangeRecorder {
public:
    virtual ~KtDbChangeRecorder() = default;
    // The object is about to be opened for write for the first time in this recorder.
    virtual void willChange(KtDbSlot* slot) = 0;
    // A new object was added to the database.
    virtual void wasAdded(KtDbSlot* slot) = 0;
    // A header variable is about to change.
    virtual void willChangeHeader() {}
};

// Where a walk of the list interface (ktdbTblNext, ktdbDictNext) goes on: the item it gave
// last and the position after it, checked against the item in case the container changed.
struct KtDbListCursor {
    const KtDbSlot* last = nullptr;
    std::size_t next = 0;
};

// A saved object state: enough to put the object back exactly.
struct KtDbObjectState {
    // true: putting it back returns an object whose addition had been undone (redo)
    bool reappend = false;
    KtDbTagList groups;
    bool erased = false;
    bool existed = true; // false: the object was new, putting it back erases it
};

// The name a referenced drawing's symbol takes in the drawing that references it through
// the block blockName: "BLOCK|NAME", or the name as it is when it already carries a prefix
// (a nested reference's).
std::string ktdbDependentName(const std::string& blockName, const std::string& name);

// One external reference block of a database: how its resolution ended and the drawing
// read for it.
struct KtDbXrefEntry {
    KtDbXrefStatus status = KtDbXrefStatus::kUnresolved;
    std::unique_ptr<KtDbDatabase> db;
    // A nested reference's record: the drawing is owned by the reference that nests it.
    KtDbDatabase* nested = nullptr;
    std::string path; // the file it was read from
};

struct KtDbDatabase::Impl {
    explicit Impl(KtDbDatabase* owner);
    ~Impl();

    KtDbDatabase* self;
    // The bulk memory of the objects a load makes; declared before the slots, whose objects
    // live in it, so that it is given back after them.
    KtDbArena arena;
    std::deque<KtDbSlot> slots;
    KtDbHandleMap byHandle;
    std::uint64_t nextHandle = 1; // one past the largest handle in use

    // File structure.
    std::string fileName;
    std::string version = "AC1032";
    bool binary = false;
    bool crlf = false;                     // ASCII lines end in CR LF, as the file read had them
    KtDbTagList prologue;                  // 999 comments before the first section
    std::vector<KtDbSectionInfo> sections; // order of the sections
    KtDbTagList header;                    // 9 $NAME followed by its value groups
    KtDbTagList classes;                   // the CLASSES section's groups verbatim (0 CLASS ...)
    std::vector<KtDbTableInfo> tables;
    std::vector<KtDbBlockInfo> blocks;
    std::vector<KtDbSlot*> entities; // the ENTITIES section
    std::vector<KtDbSlot*> objects;  // the OBJECTS section
    std::vector<std::string> warnings;

    std::vector<KtDbChangeRecorder*> recorders;
    // Changes so far, and their number when the drawing last matched its file.
    std::uint64_t changes = 0;
    // The change count when the outermost transaction started: aborting it puts the drawing
    // back as it was, unmodified if it was so.
    std::uint64_t changesAtTransactionStart = 0;
    std::uint64_t changesAtSave = 0;
    std::unique_ptr<KtDbTransactionManager> transactionManager;
    std::unique_ptr<KtDbLayerStateManager> layerStateManager;
    std::unique_ptr<KtDbReactorLists> reactors; // null until a reactor is added
    bool undoing = false;                       // an undo or redo is putting objects back
    std::unordered_map<std::string, KtDbListCursor> tableCursors;    // by table name
    std::unordered_map<const KtDbSlot*, KtDbListCursor> dictCursors; // by dictionary
    // External references resolved for this drawing, by their block record's handle.
    std::unordered_map<std::uint64_t, KtDbXrefEntry> xrefs;

    // Slots and handles.
    KtDbSlot* slotOf(std::uint64_t handle) const;
    KtDbSlot* newSlot(std::uint64_t handle); // handle 0: the next free one
    // Places a loaded or new object into a slot (a new one when slot is null).
    KtDbSlot* adopt(std::unique_ptr<KtDbObject> obj, KtDbSlot* slot = nullptr);
    KtDbObjectId idOf(std::uint64_t handle) const;
    // A copy of groups in the bulk memory, for an object a load makes (ktdbCreateObject
    // with the arena).
    KtDbTagList keep(const KtDbTagList& groups);

    // Tables.
    KtDbTableInfo* table(std::string_view name);
    const KtDbTableInfo* table(std::string_view name) const;
    KtDbSlot* recordByName(std::string_view table, std::string_view name);
    void rebuildIndex(KtDbTableInfo& t);
    void markIndexesDirty();
    KtDbBlockInfo* blockOf(KtDbSlot* blockRecord);

    // Header.
    long headerVarIndex(std::string_view name) const;

    // Change recording.
    void noteWillChange(KtDbSlot* slot);
    void noteAdded(KtDbSlot* slot);
    void noteWillChangeHeader();
    static KtDbObjectState captureState(const KtDbSlot* slot);
    void restoreState(KtDbSlot* slot, const KtDbObjectState& state);

    // Reactor events (KtDbReactors.cpp); each costs one test while nobody listens.
    void notifyOpenedForModify(KtDbSlot* slot);
    void notifyModified(KtDbSlot* slot);
    void notifyClosed(KtDbSlot* slot);
    void notifyErased(KtDbSlot* slot, bool erased);
    void notifyAppended(KtDbSlot* slot);
    void notifyGoodbye();
    // After restoreState: appended, un-appended, erased or modified, as the put-back was.
    void notifyPutBack(KtDbSlot* slot, bool wasErased, const KtDbObjectState& state);
};

// The database's own access to an object's inner state.
struct KtDbObjectAccess {
    static void attach(KtDbObject* o, KtDbSlot* s) { o->slot_ = s; }
    static KtDbTagList& groups(KtDbObject* o) { return o->tags_; }
    static bool isOpen(const KtDbObject* o) { return o->readers_ || o->writer_ || o->notifier_; }
    static void openForWrite(KtDbObject* o) { o->writer_ = true; }
    static bool& inTransaction(KtDbObject* o) { return o->inTransaction_; }
    static std::uint16_t readers(const KtDbObject* o) { return o->readers_; }
    static bool& putBack(KtDbObject* o) { return o->putBack_; }
    static void markInBulkMemory(KtDbObject* o) { o->inBulkMemory_ = true; }
};
