#pragma once

// What the plot style dialog offers and decides, without a window: the plot style tables that
// can be chosen, the styles of the chosen table together with the names the drawing already
// holds, and what OK writes into the drawing.

#include "MorvErrorStatus.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

class QmPlotStyleChoice {
public:
    // noTableText stands for "no table" in the table list; missingSuffix marks a name that
    // the chosen table does not hold.
    QmPlotStyleChoice(KtDbDatabase* db, std::string noTableText, std::string missingSuffix);

    // Named plot styles can only be chosen in a drawing that uses them.
    static bool canChoose(const KtDbDatabase* db);

    // The file name of the current layout's plot style table; empty without a layout.
    std::string currentStyleSheet() const;

    // The table list: the no-table entry, the tables of the search path folders, then those
    // beside the drawing's own file. The one equal to tableName is selected; a table that
    // cannot be found is added with the missing suffix.
    void fillTables(const std::string& tableName);
    const std::vector<std::string>& tables() const { return tables_; }
    int selectedTable() const { return selectedTable_; }

    // Chooses the entry at index of the table list and fills the style list for it.
    void chooseTable(int index);
    // The file name of the chosen table; empty for the no-table entry.
    const std::string& tableName() const { return tableName_; }
    // Only a real table file can be opened in the editor.
    bool canEdit() const;
    // The full path of the chosen table; empty when it cannot be found.
    std::string tablePath() const;

    // The style list of the chosen table; refills it after the table was edited.
    void fillStyles();
    const std::vector<std::string>& styles() const { return styles_; }
    // The row that shows name (without regard to case), or 0 when none does.
    int rowOf(std::string_view name) const;

    // The name a row stands for: its text without the missing suffix.
    std::string bareName(std::string_view rowText) const;

    // OK: the chosen table becomes the current layout's style sheet and, in a drawing with
    // named plot styles, the name is added to the plot style name dictionary when it is not
    // there yet. name receives the bare name.
    Morv::ErrorStatus commit(std::string_view rowText, std::string& name) const;

private:
    Morv::ErrorStatus storeStyleSheet() const;
    Morv::ErrorStatus addToNameDictionary(const std::string& name) const;

    KtDbDatabase* db_;
    std::string noTableText_;
    std::string missingSuffix_;
    std::vector<std::string> tables_;
    int selectedTable_ = 0;
    std::string tableName_;
    std::vector<std::string> styles_;
};
