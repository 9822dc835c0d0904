// The command-line layer filter command ("-LAYERFILTER") for scripts and batch runs: lists
// the drawing's filter tree, makes property and group filters, deletes them, sets the current
// filter and the invert flag. The filters are the drawing's own (KtLyLayerFilterManager), the
// same that the layer manager module shows; the command reads them from the drawing when it
// starts and writes every change back at once. A refusal (no such filter or layer, a name
// that is taken, an expression that cannot be read) is told and makes the command fail, so
// that a script learns of it; the option prompt comes back after each option until Enter.

#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtEdCommandLine.h"
#include "KtEdHostCommands.h"
#include "KtLyLayerFilterManager.h"

#include <memory>

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Only spaces and tabs are stripped, from both ends; an all-blank text gives an empty string.
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Depth-first, the node before its children; names compare with regard to case, as the
// layer manager finds filters.
KtLyLayerFilter* findFilter(KtLyLayerFilter* f, const std::string& name) {
    if (f->name() == name)
        return f;
    for (KtLyLayerFilter* c : f->getNestedFilters())
        if (KtLyLayerFilter* found = findFilter(c, name))
            return found;
    return nullptr;
}

// Any spelling: two filters that differ only in case could not both be offered to older
// readers of the drawing.
bool nameTaken(KtLyLayerFilter* f, const std::string& name) {
    if (ktdbEqualNoCase(f->name(), name))
        return true;
    for (KtLyLayerFilter* c : f->getNestedFilters())
        if (nameTaken(c, name))
            return true;
    return false;
}

// The tests run in order and the first that holds wins: the root is "all layers" whatever else it
// is, and a group is only reported when it is neither an in-use nor an xref filter.
const char* kindOf(const KtLyLayerFilter* f) {
    if (!f->parent())
        return "all layers";
    if (isKtLyInUseFilter(f))
        return "used layers";
    if (isKtLyXrefFilter(f))
        return "external reference";
    if (f->isIdFilter())
        return "group";
    if (!f->allowRename())
        return "stored by another program";
    return "property";
}

// Keeps root_ and current_ as the working copy of the drawing's filters: each option edits the
// tree or current_ in memory, then save() writes both back through the manager, and on failure the
// edit is undone so the tree matches the drawing again.
class FilterSession {
public:
    FilterSession(KtDbDatabase* db, KtLyLayerFilterManager* mgr) : db_(db), mgr_(mgr) {
        // Reloading first makes the session start from what the drawing holds, not from the
        // manager's earlier state.
        mgr_->reload();
        mgr_->getFilters(root_, current_);
    }

    void list() const {
        // The root, when current, is shown as "All" rather than by its own name.
        ktedCommandSay("Layer filters (" +
                       std::string(current_ == root_ ? "All" : current_->name()) +
                       " is current, invert " + (mgr_->invertFilter() ? "on" : "off") + "):");
        listFilter(root_, 0);
    }

    // The expression is asked term by term, so that a script gives each term as one answer
    // (KEY==VALUE, quotes around the value optional); OR starts the next row.
    void newPropertyFilter() {
        std::string name;
        // An empty or blank name ends the option without a message; a taken or invalid name is
        // refused inside askNewName.
        if (!askNewName("Enter name of new property filter: ", name))
            return;
        std::string expression;
        if (!askExpression(expression))
            return;
        // The unique_ptr discards the filter if its expression is refused, before anything reaches
        // the tree.
        auto filter = std::make_unique<KtLyLayerFilter>();
        filter->setName(name);
        if (filter->setFilterExpression(expression) != Morv::eOk) {
            ktedCommandRefuse("Invalid filter expression " + expression + ".");
            return;
        }
        add(std::move(filter), "Property filter " + quoted(name) + " created: " + expression);
    }

    void newGroupFilter() {
        std::string name, names;
        if (!askNewName("Enter name of new group filter: ", name))
            return;
        if (ktedGetString(1, "Enter layer names, separated by commas <none>: ", names) != kRtNorm)
            return;
        auto group = std::make_unique<KtLyLayerGroup>();
        group->setName(name);
        std::size_t from = 0;
        // The <= test lets the piece after the last comma be read: "A,,B," yields A and B with
        // empty pieces skipped, and an empty answer yields a group with no layers.
        while (from <= names.size()) {
            std::size_t comma = names.find(',', from);
            if (comma == std::string::npos)
                comma = names.size();
            const std::string layer = trimmed(names.substr(from, comma - from));
            from = comma + 1;
            if (layer.empty())
                continue;
            KtDbObjectId id = layerId(layer);
            if (id.isNull()) {
                // One unknown layer abandons the whole group; nothing is added to the tree.
                ktedCommandRefuse("Cannot find layer " + quoted(layer) + ".");
                return;
            }
            group->addLayerId(id);
        }
        const std::size_t count = group->layerIds().size();
        add(std::move(group), "Group filter " + quoted(name) + " created with " +
                                  std::to_string(count) + " layer(s).");
    }

    void deleteFilter() {
        KtLyLayerFilter* filter = askExisting("Enter name of layer filter to delete: ");
        if (!filter)
            return;
        // The root (no parent), generated filters and those that refuse deletion are kept.
        if (filter->dynamicallyGenerated() || !filter->allowDelete() || !filter->parent()) {
            ktedCommandRefuse("The layer filter " + quoted(filter->name()) + " cannot be deleted.");
            return;
        }
        const std::string name = filter->name();
        // The current filter, or one of its ancestors, goes: the root becomes current.
        for (const KtLyLayerFilter* f = current_; f; f = f->parent())
            if (f == filter)
                current_ = root_;
        std::unique_ptr<KtLyLayerFilter> removed;
        KtLyLayerFilter* parent = filter->parent();
        // removeNested hands the filter to removed so that it can be put back under its parent if
        // saving fails.
        parent->removeNested(filter, &removed);
        if (save())
            ktedCommandSay("Layer filter " + quoted(name) + " deleted.");
        else
            parent->addNested(std::move(removed));
    }

    void setCurrent() {
        KtLyLayerFilter* filter = askExisting("Enter name of layer filter to make current: ");
        if (!filter)
            return;
        KtLyLayerFilter* before = current_;
        // Any filter, the root included, may be made current; the old one is restored when the
        // save fails.
        current_ = filter;
        if (save())
            ktedCommandSay("Layer filter " + quoted(filter->name()) + " is current.");
        else
            current_ = before;
    }

    void invert() {
        ktedInitGet(kKtedNoNull, "ON OFF");
        std::string choice;
        if (ktedGetKword("Invert the current filter [ON/OFF]: ", choice) != kRtNorm)
            return;
        const bool on = choice == "ON";
        // Unlike the other options, the invert flag goes straight to the manager rather than
        // through save().
        Morv::ErrorStatus es = mgr_->setInvertFilter(on);
        if (es != Morv::eOk)
            ktedCommandRefuse("The invert setting could not be stored (error " +
                              std::to_string(static_cast<int>(es)) + ").");
        else
            ktedCommandSay(std::string("Invert filter is ") + (on ? "on." : "off."));
    }

private:
    void listFilter(const KtLyLayerFilter* f, int depth) const {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        // Two spaces of indent per level, and "* " marks the current filter.
        line += (f == current_ ? "* " : "  ") + f->name() + "  [" + kindOf(f) + "]";
        if (const auto* g = dynamic_cast<const KtLyLayerGroup*>(f)) {
            // The count covers every id in the group, while only layers that open are named after
            // it.
            line += "  " + std::to_string(g->layerIds().size()) + " layer(s)";
            for (KtDbObjectId id : g->layerIds()) {
                KtDbLayerTableRecord* rec = nullptr;
                if (ktdbOpenObject(rec, id, KtDb::kForRead) == Morv::eOk) {
                    line += " " + rec->name();
                    rec->close();
                }
            }
        } else if (!f->filterExpression().empty()) {
            line += "  " + f->filterExpression();
        }
        ktedCommandSay(line);
        for (const KtLyLayerFilter* c : f->getNestedFilters())
            listFilter(c, depth + 1);
    }

    bool askNewName(const char* prompt, std::string& name) {
        std::string typed;
        if (ktedGetString(1, prompt, typed) != kRtNorm)
            return false;
        name = trimmed(typed);
        if (name.empty())
            return false;
        // The whole tree is searched, ignoring case.
        if (nameTaken(root_, name)) {
            ktedCommandRefuse("A layer filter named " + quoted(name) + " already exists.");
            return false;
        }
        // A throwaway filter tests the name against setName's rules without touching the tree.
        if (KtLyLayerFilter probe; probe.setName(name) != Morv::eOk) {
            ktedCommandRefuse("Invalid layer filter name " + quoted(name) + ".");
            return false;
        }
        return true;
    }

    // Terms until Enter; false when the input ends first or a term has no "==".
    bool askExpression(std::string& expression) {
        std::string row;
        for (;;) {
            std::string typed;
            if (ktedGetString(1, "Enter a term KEY==VALUE, OR for the next row, or Enter to end: ",
                              typed) != kRtNorm)
                return false;
            const std::string term = trimmed(typed);
            if (term.empty())
                break;
            // OR closes the current row; an OR with no terms before it adds nothing, so a leading
            // or doubled OR has no effect.
            if (ktdbEqualNoCase(term, "OR")) {
                if (!row.empty())
                    expression += (expression.empty() ? "" : " OR ") + row;
                row.clear();
                continue;
            }
            const std::size_t eq = term.find("==");
            if (eq == std::string::npos || trimmed(term.substr(0, eq)).empty()) {
                ktedCommandRefuse("Invalid filter term " + quoted(term) +
                                  "; a term is KEY==VALUE.");
                return false;
            }
            // Surrounding quotes are stripped here and added back below, so VALUE and "VALUE" give
            // the same term.
            std::string value = trimmed(term.substr(eq + 2));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // Example: the answers NAME==A*, COLOR==1, OR, LOCKED==True build NAME=="A*" AND
            // COLOR=="1" OR LOCKED=="True".
            row +=
                (row.empty() ? "" : " AND ") + trimmed(term.substr(0, eq)) + "==" + quoted(value);
        }
        if (!row.empty())
            expression += (expression.empty() ? "" : " OR ") + row;
        // Enter before any term returns true with an empty expression, leaving setFilterExpression
        // to accept or refuse it.
        return true;
    }

    KtLyLayerFilter* askExisting(const char* prompt) {
        std::string typed;
        // A blank answer returns null without a refusal; lookup goes by exact case, unlike
        // nameTaken.
        if (ktedGetString(1, prompt, typed) != kRtNorm || trimmed(typed).empty())
            return nullptr;
        KtLyLayerFilter* f = findFilter(root_, trimmed(typed));
        if (!f)
            ktedCommandRefuse("Cannot find layer filter " + quoted(trimmed(typed)) + ".");
        return f;
    }

    KtDbObjectId layerId(const std::string& name) const {
        KtDbSymbolTable* table = nullptr;
        KtDbObjectId id;
        if (ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk)
            return id;
        // The id is reset on failure so that a missing layer reads as null.
        if (table->getAt(name, id) != Morv::eOk)
            id = KtDbObjectId();
        table->close();
        return id;
    }

    void add(std::unique_ptr<KtLyLayerFilter> filter, const std::string& told) {
        // The raw pointer is kept before the move so the filter can be found and taken out again
        // if the save fails.
        KtLyLayerFilter* added = filter.get();
        if (root_->addNested(std::move(filter)) != Morv::eOk) {
            ktedCommandRefuse("The layer filter could not be added.");
            return;
        }
        if (save()) {
            ktedCommandSay(told);
            return;
        }
        root_->removeNested(added);
    }

    bool save() {
        // Both the tree and the current filter are written in one call; the error number is
        // included in the refusal.
        Morv::ErrorStatus es = mgr_->setFilters(root_, current_);
        if (es == Morv::eOk)
            return true;
        ktedCommandRefuse("The layer filters could not be stored (error " +
                          std::to_string(static_cast<int>(es)) + "); the drawing is unchanged.");
        return false;
    }

    KtDbDatabase* db_;
    KtLyLayerFilterManager* mgr_;
    KtLyLayerFilter* root_ = nullptr;
    KtLyLayerFilter* current_ = nullptr;
};

} // namespace

void ktedLayerFilterCommand() {
    KtDbDatabase* db = ktedCommandDatabase();
    // A null manager is reported as no drawing being open.
    KtLyLayerFilterManager* mgr = ktlyGetLayerFilterManager(db);
    if (!mgr) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    // The session is built once, so the drawing's filters are read once per command run.
    FilterSession session(db, mgr);
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    while (!cl.cancelled() && !cl.ranOut()) {
        ktedInitGet(0, "? New Group Delete Current Invert");
        std::string option;
        // Any result other than kRtNorm ends the command; each option returns here, and the loop
        // test stops after a cancel or exhausted input.
        if (ktedGetKword("Enter an option [?/New/Group/Delete/Current/Invert]: ", option) !=
            kRtNorm)
            return;
        if (option == "?")
            session.list();
        else if (option == "New")
            session.newPropertyFilter();
        else if (option == "Group")
            session.newGroupFilter();
        else if (option == "Delete")
            session.deleteFilter();
        else if (option == "Current")
            session.setCurrent();
        else if (option == "Invert")
            session.invert();
    }
}
