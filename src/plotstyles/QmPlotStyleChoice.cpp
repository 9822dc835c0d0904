/*
 * Builds the plot style dialog's two lists and writes the choice back into the drawing, with no
 * widgets involved. fillTables makes the table list and selects an entry. chooseTable stores the
 * chosen table's bare file name and calls fillStyles, which lists the table's styles and then the
 * drawing's name-dictionary keys the table lacks, marked with the missing suffix. commit strips
 * that suffix, stores the table on the active layout and, in named-style drawings, adds the name
 * to the dictionary. Index 0 of the table list always stands for no table.
 */
#include "plotstyles/QmPlotStyleChoice.h"

#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"
#include "KtDbReservedString.h"
#include "MorvPlotManager.h"
#include "layers/QmPropertyText.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

// Reserved string 5 when the database supplies it, otherwise the literal English name; it is the
// single row shown when no table loads.
std::string localizedNormal() {
    const char* text = ktdbGetReservedString(5, true);
    return text ? text : "Normal";
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Names every drawing with named plot styles knows, whatever its table holds.
bool isReservedStyleName(std::string_view name) {
    // Compared without regard to case, so a dictionary key such as "BYLAYER" is never listed as
    // missing either.
    return ktdbEqualNoCase(name, "Normal") || ktdbEqualNoCase(name, "ByLayer") ||
           ktdbEqualNoCase(name, "ByBlock") || ktdbEqualNoCase(name, localizedNormal());
}

} // namespace

QmPlotStyleChoice::QmPlotStyleChoice(KtDbDatabase* db, std::string noTableText,
                                     std::string missingSuffix)
    : db_(db), noTableText_(std::move(noTableText)), missingSuffix_(std::move(missingSuffix)) {}

bool QmPlotStyleChoice::canChoose(const KtDbDatabase* db) {
    return db && !db->plotStyleMode();
}

std::string QmPlotStyleChoice::currentStyleSheet() const {
    if (!db_)
        return {};
    KtDbLayout* layout = nullptr;
    const KtDbObjectId id = KtDbLayoutManager(db_).getActiveLayoutId();
    // A null id, a failed open and a null object all give the empty name, the same as having no
    // style sheet.
    if (id.isNull() || ktdbOpenObject(layout, id, KtDb::kForRead) != Morv::eOk || !layout)
        return {};
    std::string name = layout->getCurrentStyleSheet();
    layout->close();
    return name;
}

void QmPlotStyleChoice::fillTables(const std::string& tableName) {
    // Every call starts over with only the no-table entry, selected at 0, so a refill keeps no
    // stale files.
    tables_.assign(1, noTableText_);
    selectedTable_ = 0;
    if (!db_)
        return;
    const std::string pattern = db_->plotStyleMode() ? "*.ctb" : "*.stb";
    std::vector<std::string> folders = getPrintstylePath();
    const std::string& drawing = db_->originalFileName();
    if (!drawing.empty())
        folders.push_back(std::filesystem::path(drawing).parent_path().string());
    for (const std::string& folder : folders)
        for (const std::string& path : FilePath::FindFiles(folder, pattern)) {
            // A table found in two folders is the same choice: the first one is used.
            std::string name = fileNameOf(path);
            if (std::none_of(tables_.begin() + 1, tables_.end(),
                             [&](const std::string& t) { return ktdbEqualNoCase(t, name); }))
                tables_.push_back(std::move(name));
        }
    // No style sheet is the no-table entry, not an unknown table of an empty name.
    if (tableName.empty())
        return;
    // Tables are found without regard to case (see searchPrintstylePath), so they are chosen
    // that way too.
    const auto found = std::find_if(tables_.begin() + 1, tables_.end(), [&](const std::string& t) {
        return ktdbEqualNoCase(t, tableName);
    });
    if (found != tables_.end()) {
        selectedTable_ = static_cast<int>(found - tables_.begin());
        return;
    }
    // A stored table that no folder holds stays choosable: for example "old.stb" is appended last
    // with the suffix and selected.
    tables_.push_back(tableName + missingSuffix_);
    selectedTable_ = static_cast<int>(tables_.size()) - 1;
}

void QmPlotStyleChoice::chooseTable(int index) {
    selectedTable_ = std::clamp(index, 0, static_cast<int>(tables_.size()) - 1);
    // The entries are shown names: the no-table entry stores no table, and a table shown as
    // missing is stored under its own name, never with the suffix.
    tableName_ = selectedTable_ <= 0 ? std::string() : bareName(tables_[selectedTable_]);
    fillStyles();
}

bool QmPlotStyleChoice::canEdit() const {
    if (selectedTable_ <= 0 || selectedTable_ >= static_cast<int>(tables_.size()))
        return false;
    const std::string& text = tables_[selectedTable_];
    // The no-table entry cannot be edited; a missing entry keeps its extension in its shown text
    // and passes this test.
    return text.find(".ctb") != std::string::npos || text.find(".stb") != std::string::npos;
}

std::string QmPlotStyleChoice::tablePath() const {
    std::string path;
    if (tableName_.empty() || !searchPrintstylePath(tableName_, path, db_))
        return {};
    return path;
}

void QmPlotStyleChoice::fillStyles() {
    styles_.clear();
    BriskoPlotStyleTable table;
    const std::string path = tablePath();
    // An empty path and a file that fails to load both leave the list with the one localized
    // Normal row.
    const bool loaded = !path.empty() && MorvPlotManager::LoadPlotStyleTable(path, table);
    if (loaded)
        for (const std::string& name : table.styleNames())
            styles_.push_back(qmPlotStyleDisplayName(name));
    else
        styles_.push_back(localizedNormal());

    KtDbDictionaryWithDefault* dict = nullptr;
    if (!db_ || db_->getPlotStyleNameDictionary(dict, KtDb::kForRead) != Morv::eOk || !dict)
        return;
    const std::unique_ptr<KtDbDictionaryIterator> it(dict->newIterator());
    dict->close();
    for (; !it->done(); it->next()) {
        const std::string key = it->name();
        // Reserved names never show; a key the loaded table defines is already listed above, so
        // only the rest are appended with the suffix.
        if (!isReservedStyleName(key) && !(loaded && table.findStyle(key)))
            styles_.push_back(key + missingSuffix_);
    }
}

int QmPlotStyleChoice::rowOf(std::string_view name) const {
    const std::string shown = qmPlotStyleDisplayName(name);
    for (std::size_t row = 0; row < styles_.size(); ++row)
        if (ktdbEqualNoCase(bareName(styles_[row]), shown))
            return static_cast<int>(row);
    return 0;
}

std::string QmPlotStyleChoice::bareName(std::string_view rowText) const {
    // With an empty suffix nothing is cut; otherwise the text ends before the suffix's first
    // occurrence, e.g. suffix "?" turns "Fine?" into "Fine".
    const std::size_t at =
        missingSuffix_.empty() ? std::string_view::npos : rowText.find(missingSuffix_);
    return std::string(rowText.substr(0, at));
}

Morv::ErrorStatus QmPlotStyleChoice::commit(std::string_view rowText, std::string& name) const {
    // name is set before any check, so the caller gets the bare name even when the commit fails.
    name = bareName(rowText);
    if (!db_)
        return Morv::eNoDatabase;
    if (Morv::ErrorStatus es = storeStyleSheet(); es != Morv::eOk)
        return es;
    // Colour-dependent drawings have no name dictionary to extend, and the empty name is never
    // added.
    if (db_->plotStyleMode() || name.empty())
        return Morv::eOk;
    return addToNameDictionary(name);
}

Morv::ErrorStatus QmPlotStyleChoice::storeStyleSheet() const {
    const KtDbObjectId id = KtDbLayoutManager(db_).getActiveLayoutId();
    if (id.isNull())
        return Morv::eOk; // no layout: nothing plots with a table
    KtDbLayout* layout = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(layout, id, KtDb::kForWrite);
    if (es != Morv::eOk || !layout)
        return es != Morv::eOk ? es : Morv::eNullObjectId;
    // The bare file name of the chosen table is stored, empty for the no-table entry.
    es = layout->setCurrentStyleSheet(tableName_);
    layout->close();
    return es;
}

Morv::ErrorStatus QmPlotStyleChoice::addToNameDictionary(const std::string& name) const {
    KtDbDictionaryWithDefault* dict = nullptr;
    Morv::ErrorStatus es = db_->getPlotStyleNameDictionary(dict, KtDb::kForRead);
    if (es != Morv::eOk || !dict)
        return es != Morv::eOk ? es : Morv::eNullObjectId;
    KtDbObjectId existing;
    es = dict->getAt(name, existing);
    // Only a missing key is added; a name already present leaves es at eOk from getAt, and any
    // other lookup error is returned unchanged.
    if (es == Morv::eKeyNotFound) {
        // The dictionary was opened for read and must be upgraded for setAt, then downgraded again
        // before the final close.
        es = dict->upgradeOpen();
        if (es == Morv::eOk) {
            auto holder = std::make_unique<KtDbPlaceHolder>();
            KtDbObjectId added;
            es = dict->setAt(name, holder.get(), added);
            // Once stored the drawing owns the place holder; a failed store leaves it to us.
            if (es == Morv::eOk)
                holder.release()->close();
            dict->downgradeOpen();
        }
    }
    dict->close();
    return es;
}
