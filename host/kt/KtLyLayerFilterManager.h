#pragma once

#include "KtLyLayerFilter.h"
#include "MorvErrorStatus.h"

#include <memory>
#include <string>
#include <vector>

class KtDbDatabase;

// The layer filters of one drawing. The tree is kept in the layer table's extension
// dictionary: "ACLYDICTIONARY" holds one xrecord per top-level filter (class name, name,
// expression or layer ids as soft pointers), a filter's nested filters are in a child
// "ACLYDICTIONARY" of its xrecord's extension dictionary; "ACAD_LAYERFILTERS" mirrors the
// property filters for readers that know only that form. The current filter and the two
// flags below are kept in the drawing as well. Stored filters that this host cannot read are
// listed as far as they can be understood and written back as they were read.
//
// The manager owns the tree it hands out: root and current filter are plain pointers into
// it, valid until the next reload (or until the database goes).
class KtLyLayerFilterManager {
public:
    virtual ~KtLyLayerFilterManager();

    KtDbDatabase* database() const { return db_; }

    // Reads the tree from the drawing again and rebuilds the host's own filters (the root
    // "All", "All Used Layers", one filter per external reference). Every filter pointer
    // handed out before is invalid afterwards.
    virtual Morv::ErrorStatus reload();
    // The root and the current filter (the root when none is set or the stored one is gone).
    // Loads the tree on first use.
    virtual Morv::ErrorStatus getFilters(KtLyLayerFilter*& root, KtLyLayerFilter*& current);
    // Writes the tree below root and the current filter's name into the drawing. root must
    // be the root this manager handed out (eInvalidInput otherwise); current must be in its
    // tree or null (the root). The write goes through a transaction of its own nested in the
    // caller's, and a failure leaves the drawing as it was.
    virtual Morv::ErrorStatus setFilters(KtLyLayerFilter* root, KtLyLayerFilter* current);

    // Per drawing settings kept in the drawing: the layer list shows the layers the current
    // filter rejects; the current filter applies outside the layer manager too.
    bool invertFilter() const;
    Morv::ErrorStatus setInvertFilter(bool invert);
    bool useCurrentFilter() const;
    Morv::ErrorStatus setUseCurrentFilter(bool use);

    // Warnings of the last load (filters stored in a form this host reads only in part).
    const std::vector<std::string>& loadWarnings() const;

    struct Impl;

protected:
    explicit KtLyLayerFilterManager(KtDbDatabase* db);

private:
    friend KtLyLayerFilterManager* ktlyGetLayerFilterManager(KtDbDatabase* db);
    KtDbDatabase* db_;
    std::unique_ptr<Impl> impl_;
};

// The filter manager of a drawing, made on first request and kept until the database goes;
// null for a null database.
KtLyLayerFilterManager* ktlyGetLayerFilterManager(KtDbDatabase* db);

// The flags of the current document's drawing (false without one). The setters write into
// the drawing; eNoDatabase without a current drawing.
bool ktedGetInvertLayerFilterFlag();
Morv::ErrorStatus ktedSetInvertLayerFilterFlag(bool invert);
bool ktedGetUseCurrentFilterFlag();
Morv::ErrorStatus ktedSetUseCurrentFilterFlag(bool use);
