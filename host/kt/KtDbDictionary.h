#pragma once

#include "KtDbObject.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDictionaryIterator;

// A dictionary: named entries, each a 3 key followed by a 350 (soft owner) or 360 (hard
// owner) handle, after "100 AcDbDictionary". Keys compare without regard to case. 280 is
// the hard-owner flag, 281 the merge style.
class KtDbDictionary : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbDictionary)
public:
    KtDbDictionary();
    explicit KtDbDictionary(KtDbTagList&& groups);

    Morv::ErrorStatus getAt(std::string_view key, KtDbObjectId& id) const;
    Morv::ErrorStatus getAt(std::string_view key, KtDbObject*& obj, KtDb::OpenMode mode) const;
    bool has(std::string_view key) const;
    bool has(KtDbObjectId id) const;
    Morv::ErrorStatus nameAt(KtDbObjectId id, std::string& key) const;
    // Live entries (entries of erased objects are not counted).
    std::size_t numEntries() const;

    // Puts an object under a key. A new object joins the database (handle, OBJECTS section)
    // and stays open for write; an object already in the database moves under this entry.
    // Either way its owner becomes this dictionary. An old object under the key is erased.
    Morv::ErrorStatus setAt(std::string_view key, KtDbObject* obj, KtDbObjectId& id);
    // Removes entries; the objects stay as they are (the caller erases or re-owns them).
    Morv::ErrorStatus remove(std::string_view key);
    Morv::ErrorStatus remove(std::string_view key, KtDbObjectId& removed);
    Morv::ErrorStatus remove(KtDbObjectId id);
    // Renames an entry; eDuplicateKey when the new key is taken by another entry.
    Morv::ErrorStatus setName(std::string_view oldKey, std::string_view newKey);

    // The caller deletes the iterator.
    KtDbDictionaryIterator* newIterator() const;

    bool isTreatElementsAsHard() const;
    Morv::ErrorStatus setTreatElementsAsHard(bool hard);
    int mergeStyle() const;
    Morv::ErrorStatus setMergeStyle(int style);

    struct Entry {
        std::string key;
        KtDbObjectId id;
    };
    // All entries in order, those of erased objects included.
    std::vector<Entry> entries() const;

protected:
    KtDbDictionary(std::string_view dxfType, bool withDefault);

private:
    long entryIndex(std::string_view key) const; // index of the 3 group, or -1
    long entryIndex(KtDbObjectId id) const;
    std::size_t entriesEnd() const;
};

// Walks a dictionary's entries as they were when the iterator was made, skipping those
// whose object is erased.
class KtDbDictionaryIterator {
public:
    explicit KtDbDictionaryIterator(std::vector<KtDbDictionary::Entry> entries);
    bool done() const;
    bool next();
    std::string name() const;
    KtDbObjectId objectId() const;
    Morv::ErrorStatus getObject(KtDbObject*& obj, KtDb::OpenMode mode) const;

private:
    std::vector<KtDbDictionary::Entry> entries_;
    std::size_t pos_ = 0;
    void skipErased();
};

// A dictionary with a default entry (340 after "100 AcDbDictionaryWithDefault"), as the plot
// style name dictionary is.
class KtDbDictionaryWithDefault : public KtDbDictionary {
    KTRX_DECLARE_MEMBERS(KtDbDictionaryWithDefault)
public:
    KtDbDictionaryWithDefault();
    explicit KtDbDictionaryWithDefault(KtDbTagList&& groups);
    KtDbObjectId defaultId() const;
    Morv::ErrorStatus setDefaultId(KtDbObjectId id);
};

// Application data as a list of groups after "100 AcDbXrecord"; 280 (first after the marker)
// tells how the record is cloned.
class KtDbXrecord : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbXrecord)
public:
    KtDbXrecord();
    explicit KtDbXrecord(KtDbTagList&& groups);

    // The data groups (without the cloning flag and without extended data).
    KtDbTagList data() const;
    Morv::ErrorStatus setData(const KtDbTagList& groups);
    int mergeStyle() const;
    Morv::ErrorStatus setMergeStyle(int style);

private:
    std::size_t dataStart() const;
};

// An object that only holds a place under a dictionary key (plot style names).
class KtDbPlaceHolder : public KtDbObject {
    KTRX_DECLARE_MEMBERS(KtDbPlaceHolder)
public:
    KtDbPlaceHolder();
    explicit KtDbPlaceHolder(KtDbTagList&& groups);
};
