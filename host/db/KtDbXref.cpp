/*
 * Resolves a drawing's external references and publishes the results in the database's impl xrefs
 * map, keyed by each block record's handle value. For each reference record in the block table,
 * Resolver::resolve finds the file and reads it into a database of its own. It then resolves that
 * database's references recursively, merges the referenced layers (with their linetypes) into the
 * host under "BLOCK|NAME" names, and lists the nested references as dependent block records. The
 * Resolver's chain holds the identities of the drawings being resolved, which stops cycles.
 * ktdbXrefStatus and KtDbDatabase::xrefDatabase only read the map, so they report results after
 * ktdbResolveXrefs has run.
 */
#include "KtDbXref.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreadable path yield false instead of throwing; an
// empty path is refused before touching the file system.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec) && !ec;
}

// Paths written on other systems may use backslashes; our file system does not.
fs::path pathOf(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return fs::path(s);
}

// The file's identity along a chain of references: two spellings of one file are the same.
std::string identity(const std::string& path) {
    std::error_code ec;
    // weakly_canonical makes "plans/../site.dxf" and "site.dxf" in one folder the same identity;
    // on failure the raw spelling is used, so two spellings may then count as different files.
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? path : p.string();
}

struct Resolver {
    const std::vector<std::string>& support;
    std::vector<std::string>* messages;
    // Pushed before each recursion and popped after it, so it holds only the current line of
    // nesting: two siblings that reference one file each load it, and only a drawing on the
    // current line makes a cycle.
    std::vector<std::string> chain; // identities of the drawings being resolved

    void say(std::string text) {
        if (messages)
            messages->push_back(std::move(text));
    }

    void resolve(KtDbDatabase* db, int depth);
    void mergeLayers(KtDbDatabase* host, KtDbDatabase* ref, const std::string& blockName);
    void mergeNestedRecords(KtDbDatabase* host, KtDbDatabase* ref);
    void copyLayerSettings(KtDbDatabase* host, KtDbDatabase* ref, const KtDbLayerTableRecord* src,
                           KtDbLayerTableRecord* rec, const std::string& blockName);
    KtDbObjectId dependentLinetype(KtDbDatabase* host, KtDbDatabase* ref, KtDbObjectId refLt,
                                   const std::string& blockName);
};

struct XrefBlock {
    KtDbObjectId id;
    std::string name;
    std::string path;
    bool overlay;
    bool dependent; // the record of a nested reference, resolved through the one nesting it
};

// Lists only records flagged as external references; an empty list comes back when the block table
// cannot be opened, and records that fail to open are skipped.
std::vector<XrefBlock> xrefBlocks(KtDbDatabase* db) {
    std::vector<XrefBlock> out;
    KtDbBlockTable* table = nullptr;
    if (ktdbOpenObject(table, db->blockTableId(), KtDb::kForRead) != Morv::eOk)
        return out;
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Morv::eOk) {
        for (; !it->done(); it->step()) {
            KtDbBlockTableRecord* rec = nullptr;
            if (ktdbOpenObject(rec, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
                continue;
            if (rec->isFromExternalReference())
                out.push_back({rec->objectId(), rec->name(), rec->pathName(),
                               rec->isFromOverlayReference(), rec->isDependent()});
            rec->close();
        }
        // The iterator belongs to the caller of newIterator and is freed here.
        delete it;
    }
    table->close();
    return out;
}

void Resolver::resolve(KtDbDatabase* db, int depth) {
    // Relative reference paths are tried against the drawing's own folder; a drawing with no file
    // name gives an empty base, and that step is skipped.
    const std::string base = fs::path(db->originalFileName()).parent_path().string();
    // Nested records are filled in by the reference that nests them, in whatever order the
    // table has them, so every entry starts afresh first.
    const std::vector<XrefBlock> blocks = xrefBlocks(db);
    for (const XrefBlock& b : blocks)
        db->impl().xrefs[b.id.handle().value()] = {};
    for (const XrefBlock& b : blocks) {
        if (b.dependent)
            continue;
        KtDbXrefEntry& entry = db->impl().xrefs[b.id.handle().value()];
        // An overlay shows only in the drawing that attaches it, not through another one.
        if (depth > 0 && b.overlay)
            continue;
        std::string found;
        // Search order is the stored path, then the base folder, then the support folders (see
        // ktdbFindFile).
        if (ktdbFindFile(b.path, base, support, found) != Morv::eOk) {
            entry.status = KtDbXrefStatus::kFileNotFound;
            say("External reference \"" + b.name + "\": cannot find \"" + b.path +
                "\"; it stays unresolved");
            continue;
        }
        const std::string id = identity(found);
        // With A referencing B and B referencing A, the chain is [A, B] while B resolves, so B's
        // record for A is marked kCycle and A is not read again.
        if (std::find(chain.begin(), chain.end(), id) != chain.end()) {
            entry.status = KtDbXrefStatus::kCycle;
            say("External reference \"" + b.name + "\": \"" + found +
                "\" refers back to a drawing that references it; it stays unresolved");
            continue;
        }
        auto ref = std::make_unique<KtDbDatabase>(false);
        KtDbFileReport report;
        // The mode, conversion and password arguments are ignored; readDwgFile reads the file as
        // DXF.
        if (ref->readDwgFile(found, 64, false, nullptr, &report) != Morv::eOk) {
            entry.status = KtDbXrefStatus::kUnreadable;
            say("External reference \"" + b.name + "\": cannot read it (" + report.error +
                "); it stays unresolved");
            continue;
        }
        chain.push_back(id);
        resolve(ref.get(), depth + 1);
        chain.pop_back();
        // Merging follows the recursive resolve, so the referenced drawing's own xrefs map is
        // already filled when mergeNestedRecords reads it.
        mergeLayers(db, ref.get(), b.name);
        mergeNestedRecords(db, ref.get());
        // The entry takes ownership of the loaded database; nested entries in this and outer
        // drawings only point into it.
        entry.db = std::move(ref);
        entry.path = found;
        entry.status = KtDbXrefStatus::kResolved;
    }
}

// The references that a referenced drawing resolved itself are listed in the host drawing
// too, by their own names and marked dependent, as their layers are ("NESTED|LAYER"): so a
// nested reference is found by name from the host drawing, and its record tells the user
// where it came from. The record is not resolved on its own: the drawing nesting it does.
void Resolver::mergeNestedRecords(KtDbDatabase* host, KtDbDatabase* ref) {
    for (const XrefBlock& b : xrefBlocks(ref)) {
        auto it = ref->impl().xrefs.find(b.id.handle().value());
        if (it == ref->impl().xrefs.end() || it->second.status != KtDbXrefStatus::kResolved)
            continue;
        // Either the database this reference owns, or the pointer it got from a deeper level, so a
        // chain host, A, B, C flattens: C is listed in B, in A and in the host, each pointing at
        // C's one database.
        KtDbDatabase* nestedDb = it->second.db ? it->second.db.get() : it->second.nested;
        const std::string path = it->second.path;
        KtDbObjectId id;
        if (KtDbSlot* slot = host->impl().recordByName("BLOCK_RECORD", b.name)) {
            KtDbBlockTableRecord* own = nullptr;
            // When a record already has the name, it is reused only if it is itself a dependent
            // reference record; any other block leaves this nested reference unlisted.
            if (ktdbOpenObject(own, KtDbObjectId(slot), KtDb::kForWrite) != Morv::eOk)
                continue;
            // A block of the host drawing's own that happens to have the name stays as it is.
            const bool ours = own->isFromExternalReference() && own->isDependent();
            if (ours) {
                own->setFlags(own->flags() | 16 | 32);
                own->setPathName(path);
                id = own->objectId();
            }
            own->close();
            if (!ours)
                continue;
        } else {
            KtDbBlockTable* table = nullptr;
            if (ktdbOpenObject(table, host->blockTableId(), KtDb::kForWrite) != Morv::eOk)
                continue;
            auto* rec = new KtDbBlockTableRecord();
            rec->setName(b.name);
            // add assigns the id; on failure the table has not taken the record, so it is deleted
            // here.
            if (table->add(id, rec) != Morv::eOk) {
                delete rec;
                table->close();
                continue;
            }
            table->close();
            rec->setFlags(4 | (b.overlay ? 8 : 0) | 16 | 32);
            rec->setPathName(path);
            rec->close();
        }
        // Overwrites whatever the reset left: a nested entry owns no database, only points at one.
        KtDbXrefEntry& entry = host->impl().xrefs[id.handle().value()];
        entry = {};
        entry.status = KtDbXrefStatus::kResolved;
        entry.nested = nestedDb;
        entry.path = path;
    }
}

KtDbObjectId Resolver::dependentLinetype(KtDbDatabase* host, KtDbDatabase* ref, KtDbObjectId refLt,
                                         const std::string& blockName) {
    KtDbLinetypeTableRecord* src = nullptr;
    // A missing or unopenable linetype falls back to the host's Continuous.
    if (refLt.isNull() || ktdbOpenObject(src, refLt, KtDb::kForRead) != Morv::eOk)
        return host->continuousLinetype();
    const std::string name = src->name();
    KtDbObjectId result;
    if (refLt == ref->continuousLinetype() || refLt == ref->byLayerLinetype() ||
        refLt == ref->byBlockLinetype()) {
        // The standard linetypes are shared: the host's own serve.
        KtDbSlot* own = host->impl().recordByName("LTYPE", name);
        result = own ? KtDbObjectId(own) : host->continuousLinetype();
        src->close();
        return result;
    }
    // Block "SITE" and linetype "DASHED" give "SITE|DASHED"; an existing record of that name is
    // reused, so a reload adds no duplicate.
    const std::string depName = ktdbDependentName(blockName, name);
    if (KtDbSlot* own = host->impl().recordByName("LTYPE", depName)) {
        src->close();
        return KtDbObjectId(own);
    }
    KtDbLinetypeTable* table = nullptr;
    if (ktdbOpenObject(table, host->linetypeTableId(), KtDb::kForWrite) == Morv::eOk) {
        auto* rec = new KtDbLinetypeTableRecord();
        rec->setName(depName);
        rec->setComments(src->comments());
        rec->setPatternLength(src->patternLength());
        // The dash count is set before the lengths so that every index written exists.
        rec->setNumDashes(src->numDashes());
        for (int i = 0; i < src->numDashes(); ++i)
            rec->setDashLengthAt(i, src->dashLengthAt(i));
        if (table->add(result, rec) == Morv::eOk) {
            rec->setFlags(rec->flags() | 16 | 32);
            rec->close();
        } else {
            delete rec;
            result = host->continuousLinetype();
        }
        table->close();
    }
    src->close();
    // If the host's linetype table could not be opened, result stays null and Continuous is used.
    return result.isNull() ? host->continuousLinetype() : result;
}

void Resolver::mergeLayers(KtDbDatabase* host, KtDbDatabase* ref, const std::string& blockName) {
    KtDbLayerTable* refTable = nullptr;
    if (ktdbOpenObject(refTable, ref->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return;
    KtDbSymbolTableIterator* it = nullptr;
    if (refTable->newIterator(it) != Morv::eOk) {
        refTable->close();
        return;
    }
    for (; !it->done(); it->step()) {
        KtDbLayerTableRecord* src = nullptr;
        if (ktdbOpenObject(src, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
            continue;
        const std::string name = src->name();
        // What lies on layer 0 of a referenced drawing takes the reference's layer.
        if (name == "0") {
            src->close();
            continue;
        }
        // A layer "WALLS" of reference "SITE" becomes "SITE|WALLS"; a layer already named
        // "A|WALLS" keeps its name.
        const std::string depName = ktdbDependentName(blockName, name);
        KtDbLayerTableRecord* own = nullptr;
        if (KtDbSlot* slot = host->impl().recordByName("LAYER", depName)) {
            // With $VISRETAIN 1 (the default) the host drawing's own settings for the layer
            // win and it only becomes resolved; with 0 the referenced drawing's settings
            // come back on every load.
            if (ktdbOpenObject(own, KtDbObjectId(slot), KtDb::kForWrite) == Morv::eOk) {
                if (host->headerInt("$VISRETAIN", 1) == 0)
                    copyLayerSettings(host, ref, src, own, blockName);
                own->setFlags(own->flags() | 16 | 32);
                own->close();
            }
            src->close();
            continue;
        }
        KtDbLayerTable* table = nullptr;
        if (ktdbOpenObject(table, host->layerTableId(), KtDb::kForWrite) != Morv::eOk) {
            src->close();
            continue;
        }
        auto* rec = new KtDbLayerTableRecord();
        rec->setName(depName);
        KtDbObjectId id;
        // On a failed add the table did not take the record, so it is freed and the layer skipped.
        if (table->add(id, rec) != Morv::eOk) {
            delete rec;
            table->close();
            src->close();
            continue;
        }
        table->close();
        // A new layer always takes the referenced drawing's settings, whatever $VISRETAIN says.
        copyLayerSettings(host, ref, src, rec, blockName);
        rec->setFlags(rec->flags() | 16 | 32);
        rec->close();
        src->close();
    }
    delete it;
    refTable->close();
}

void Resolver::copyLayerSettings(KtDbDatabase* host, KtDbDatabase* ref,
                                 const KtDbLayerTableRecord* src, KtDbLayerTableRecord* rec,
                                 const std::string& blockName) {
    // The linetype is mapped into the host first, since the layer must refer to a record of the
    // host's own table.
    const KtDbObjectId lt = dependentLinetype(host, ref, src->linetypeObjectId(), blockName);
    rec->setColor(src->color());
    rec->setIsOff(src->isOff());
    rec->setIsFrozen(src->isFrozen());
    rec->setVPDFLT(src->VPDFLT());
    rec->setIsLocked(src->isLocked());
    rec->setIsPlottable(src->isPlottable());
    rec->setLineWeight(src->lineWeight());
    if (!lt.isNull())
        rec->setLinetypeObjectId(lt);
    // Transparency and description are written only when they differ, leaving the record unchanged
    // otherwise.
    if (src->transparency() != rec->transparency())
        rec->setTransparency(src->transparency());
    const std::string description = src->description();
    if (description != rec->description())
        rec->setDescription(description);
    // A plot style that the host drawing does not know leaves the layer's own.
    const std::string plotStyle = src->plotStyleName();
    if (!plotStyle.empty())
        rec->setPlotStyleName(std::string_view(plotStyle));
}

} // namespace

std::string ktdbDependentName(const std::string& blockName, const std::string& name) {
    // Names that already carry a prefix come from a nested reference and keep it.
    return name.find('|') != std::string::npos ? name : blockName + "|" + name;
}

// The file is tried as given (relative paths against the working folder), then under baseFolder,
// then by file name alone in each support folder in turn. For "..\\plans\\site.dxf", that is
// "../plans/site.dxf", then base/../plans/site.dxf, then "site.dxf" in every support folder. found
// is cleared first, so it is empty on failure.
Morv::ErrorStatus ktdbFindFile(std::string_view name, std::string_view baseFolder,
                               const std::vector<std::string>& supportFolders, std::string& found) {
    found.clear();
    if (name.empty())
        return Morv::eFileError;
    const fs::path given = pathOf(name);
    if (isRegularFile(given)) {
        found = given.string();
        return Morv::eOk;
    }
    if (given.is_relative() && !baseFolder.empty() && isRegularFile(pathOf(baseFolder) / given)) {
        found = (pathOf(baseFolder) / given).string();
        return Morv::eOk;
    }
    // The folders a path names belong to the machine it was made on; the support folders
    // are searched for the file by its name.
    const fs::path file = given.filename();
    if (file.empty())
        return Morv::eFileError;
    for (const std::string& folder : supportFolders) {
        if (folder.empty())
            continue;
        const fs::path candidate = pathOf(folder) / file;
        if (isRegularFile(candidate)) {
            found = candidate.string();
            return Morv::eOk;
        }
    }
    return Morv::eFileError;
}

Morv::ErrorStatus ktdbResolveXrefs(KtDbDatabase* db, const std::vector<std::string>& supportFolders,
                                   std::vector<std::string>* messages) {
    if (!db)
        return Morv::eInvalidInput;
    // The host drawing seeds the chain, so a reference that leads back to it is a cycle; a drawing
    // with no file name cannot be recognised that way.
    Resolver r{supportFolders, messages, {}};
    if (!db->originalFileName().empty())
        r.chain.push_back(identity(db->originalFileName()));
    r.resolve(db, 0);
    // Always eOk for a database: each reference's failure is kept in its entry's status and in
    // messages.
    return Morv::eOk;
}

// A null id, or one from another database, is no reference here. A record with an entry reports
// its status; an external reference record without one (resolve not yet run) is kUnresolved.
KtDbXrefStatus ktdbXrefStatus(const KtDbDatabase* db, KtDbObjectId blockRecordId) {
    if (!db || blockRecordId.isNull() || blockRecordId.slot()->db != db)
        return KtDbXrefStatus::kNotAnXref;
    const auto& xrefs = db->impl().xrefs;
    auto it = xrefs.find(blockRecordId.handle().value());
    if (it != xrefs.end())
        return it->second.status;
    KtDbBlockTableRecord* rec = nullptr;
    if (ktdbOpenObject(rec, blockRecordId, KtDb::kForRead) != Morv::eOk)
        return KtDbXrefStatus::kNotAnXref;
    const bool xref = rec->isFromExternalReference();
    rec->close();
    return xref ? KtDbXrefStatus::kUnresolved : KtDbXrefStatus::kNotAnXref;
}

KtDbDatabase* KtDbDatabase::xrefDatabase(KtDbObjectId blockRecordId) const {
    if (blockRecordId.isNull() || blockRecordId.slot()->db != this)
        return nullptr;
    auto it = impl_->xrefs.find(blockRecordId.handle().value());
    if (it == impl_->xrefs.end())
        return nullptr;
    // Returns the owned database, or the one a nested entry points at; an entry left empty (for
    // example, a skipped overlay) gives whatever its nested pointer holds.
    return it->second.db ? it->second.db.get() : it->second.nested;
}

Morv::ErrorStatus KtDbDatabase::readDwgFile(const std::string& path, int /*shareMode*/,
                                            bool /*allowCPConversion*/, const char* /*password*/,
                                            KtDbFileReport* report) {
    return readDxfFile(path, report);
}
