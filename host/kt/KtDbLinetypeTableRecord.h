#pragma once

#include "KtDbSymbolTable.h"

// A linetype: its description (3), the length of its pattern (40) and its dashes (73 gives
// their number, each dash a 49 length followed by its 74 shape flags and shape data).
class KtDbLinetypeTableRecord : public KtDbSymbolTableRecord {
    KTRX_DECLARE_MEMBERS(KtDbLinetypeTableRecord)
public:
    KtDbLinetypeTableRecord();
    explicit KtDbLinetypeTableRecord(KtDbTagList&& groups);

    std::string comments() const;
    Morv::ErrorStatus setComments(std::string_view text);
    double patternLength() const;
    Morv::ErrorStatus setPatternLength(double length);
    int numDashes() const;
    // Grows with dashes of length 0 or drops dashes from the end.
    Morv::ErrorStatus setNumDashes(int count);
    double dashLengthAt(int index) const;
    Morv::ErrorStatus setDashLengthAt(int index, double length);

protected:
    // Layers and entities name their linetype, and so does the current linetype setting.
    void nameChanged(std::string_view oldName, std::string_view newName) override;

private:
    long dashGroup(int index) const;
};

class KtDbLinetypeTable : public KtDbSymbolTable {
    KTRX_DECLARE_MEMBERS(KtDbLinetypeTable)
public:
    KtDbLinetypeTable() : KtDbSymbolTable("LTYPE") {}
    explicit KtDbLinetypeTable(KtDbTagList&& groups) : KtDbSymbolTable(std::move(groups)) {}
};
