#pragma once

#include "KtDbObject.h"
#include "KtGePoint3d.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabaseReactor;
class KtDbDictionaryWithDefault;
class KtDbLayerStateManager;
class KtDbTransactionManager;

// What a load or a save reports besides its status: the reason of a failure (naming the
// file, the line or byte offset) and warnings about harmless damage that was repaired.
struct KtDbFileReport {
    std::string error;
    std::vector<std::string> warnings;
};

// A drawing: its header variables, its objects (tables, blocks, entities, dictionaries and
// everything else a DXF file holds) and the order in which the file had them.
class KtDbDatabase {
public:
    // With buildDefaultDrawing the database is a complete new drawing (R2018, ASCII);
    // without it, it is empty and waits for a file to be read into it.
    explicit KtDbDatabase(bool buildDefaultDrawing = true);
    ~KtDbDatabase();
    KtDbDatabase(const KtDbDatabase&) = delete;
    KtDbDatabase& operator=(const KtDbDatabase&) = delete;

    // Files. A database that failed to read stays empty. Saving keeps the version and the
    // form (ASCII or binary) that was read, writes beside the target and renames over it,
    // keeping the previous file as .bak.
    Morv::ErrorStatus readDxfFile(const std::string& path, KtDbFileReport* report = nullptr);
    Morv::ErrorStatus saveAs(const std::string& path, KtDbFileReport* report = nullptr);
    // Reads a drawing (our drawing format is DXF) into a database made without a default
    // drawing. The share mode is accepted for callers that pass one (64, deny none: the file
    // is only read); drawings carry no password and code pages are always converted to
    // UTF-8, so allowCPConversion and password change nothing. eFileError with the reason
    // in the report when the file cannot be read.
    Morv::ErrorStatus readDwgFile(const std::string& path, int shareMode = 64,
                                  bool allowCPConversion = false, const char* password = nullptr,
                                  KtDbFileReport* report = nullptr);
    const std::string& originalFileName() const;
    // Whether the drawing changed since it was built, read or last saved (an undo or redo
    // counts as a change). A successful read or save clears it; so does setUnmodified,
    // for a caller that has just finished setting up a drawing it read.
    bool isModified() const;
    void setUnmodified();
    // "AC1009" .. "AC1032": the version written on save.
    const std::string& dxfVersion() const;
    bool isBinaryDxf() const;
    void setSaveFormat(std::string_view version, bool binary);

    // Ids and handles.
    Morv::ErrorStatus getKtDbObjectId(KtDbObjectId& id, bool createIfNotFound,
                                      const KtDbHandle& handle);
    KtDbHandle handseed() const;
    // Takes ownership of a new object, gives it a handle and keeps it in the OBJECTS
    // section. Tables, blocks and dictionaries add their members through their own calls.
    Morv::ErrorStatus addKtDbObject(KtDbObjectId& id, KtDbObject* obj);

    // Symbol tables.
    KtDbObjectId layerTableId() const;
    KtDbObjectId linetypeTableId() const;
    KtDbObjectId blockTableId() const;
    KtDbObjectId textStyleTableId() const;
    KtDbObjectId viewportTableId() const;
    KtDbObjectId viewTableId() const;
    KtDbObjectId UCSTableId() const;
    KtDbObjectId regAppTableId() const;
    KtDbObjectId dimStyleTableId() const;
    // A symbol table by its DXF name ("LAYER", "LTYPE", "BLOCK_RECORD", ...).
    KtDbObjectId tableId(std::string_view dxfTableName) const;

    KtDbObjectId layerZero() const;
    KtDbObjectId clayer() const;
    Morv::ErrorStatus setClayer(KtDbObjectId layerId);
    KtDbObjectId continuousLinetype() const;
    KtDbObjectId byLayerLinetype() const;
    KtDbObjectId byBlockLinetype() const;
    KtDbObjectId modelSpaceId() const;
    KtDbObjectId paperSpaceId() const;
    KtDbObjectId namedObjectsDictionaryId() const;
    bool tilemode() const;
    // True for colour-dependent plot styles ($PSTYLEMODE 1), false for named ones.
    bool plotStyleMode() const;
    KtDbObjectId plotStyleNameDictionaryId() const;
    Morv::ErrorStatus getPlotStyleNameDictionary(KtDbDictionaryWithDefault*& dict,
                                                 KtDb::OpenMode mode);
    KtDbLayerStateManager* getLayerStateManager();
    KtDbTransactionManager* transactionManager();

    // Header variables by name ("$CLAYER"): the text of the first value group.
    bool hasHeaderVar(std::string_view name) const;
    std::optional<std::string> headerVar(std::string_view name) const;
    std::int64_t headerInt(std::string_view name, std::int64_t fallback) const;
    double headerReal(std::string_view name, double fallback) const;
    // A point variable ("$INSBASE": groups 10, 20 and 30); a missing 30 reads as 0.
    std::optional<KtGePoint3d> headerPoint(std::string_view name) const;
    // Replaces the variable's value groups with one group (adds the variable when missing).
    void setHeaderVar(std::string_view name, int code, std::string_view value);
    // Replaces the variable's value groups with the point's 10, 20 and 30 groups.
    void setHeaderPoint(std::string_view name, const KtGePoint3d& point);

    // Reactors hear of appended, modified and erased objects; they are not owned, and a
    // reactor added twice is kept once.
    void addReactor(KtDbDatabaseReactor* r);
    void removeReactor(KtDbDatabaseReactor* r);
    // Tells the reactors that the layer table changed as a whole (layerTableChanged).
    void notifyLayerTableChanged();

    // The drawing read for an external reference block of this database (see KtDbXref.h);
    // null while the reference is unresolved. The host database owns it: it lives until the
    // references are resolved again or this database goes.
    KtDbDatabase* xrefDatabase(KtDbObjectId blockRecordId) const;

    // Warnings of the last load (harmless damage that was repaired).
    const std::vector<std::string>& warnings() const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
