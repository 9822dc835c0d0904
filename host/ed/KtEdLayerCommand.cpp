// The command-line layer command ("-LAYER"): lists layers, makes them, sets the current
// one and changes their properties by name or wildcard list. A refused change (a missing
// layer, the current layer to freeze, a value out of range) is told and makes the command
// fail, so that a script or a caller of ktedCommand learns of it; the option prompt comes
// back after each option as a CAD user expects.

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"
#include "KtEdCommandLine.h"
#include "KtEdDispatcher.h"
#include "KtEdHostCommands.h"
#include "KtEdSysVar.h"
#include "KtEdWildcard.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Each capitalised run is the shortcut ktedKeywordMatches accepts, so "L" reaches Ltype, "LW"
// LWeight and "LO" LOck; with no globals the option string returned is one of these spellings
// exactly, which the actions table compares against.
const char* const kOptions =
    "? Make Set New ON OFF Color Ltype LWeight Plot Freeze Thaw LOck Unlock";

// A name must have 1 to 255 characters, no space at either end and none of the listed characters.
bool validLayerName(const std::string& name) {
    return !name.empty() && name.size() <= 255 &&
           name.find_first_of("<>/\\\":;?*|,=`") == std::string::npos && name.front() != ' ' &&
           name.back() != ' ';
}

// Falls back to "0" when the CLAYER record cannot be opened, so the prompts still show a default.
std::string currentLayerName(KtDbDatabase* db) {
    KtDbLayerTableRecord* rec = nullptr;
    if (ktdbOpenObject(rec, db->clayer(), KtDb::kForRead) != Morv::eOk)
        return "0";
    std::string name = rec->name();
    rec->close();
    return name;
}

// The names of a comma-separated list (no layer name may hold a comma or a "`").
std::vector<std::string> plainNames(const std::string& list) {
    // Names are neither trimmed nor filtered: "a,,b" gives "a", "", "b" and an empty list gives
    // one empty name, which ensureLayer later refuses as invalid.
    std::vector<std::string> names;
    std::string cur;
    for (char c : list) {
        if (c == ',') {
            names.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    names.push_back(cur);
    return names;
}

// Calls f on each layer whose name the list names, open for write; says so when nothing
// matched. The number of layers f was called on.
int forEachLayer(KtDbDatabase* db, const std::string& list,
                 const std::function<void(KtDbLayerTableRecord*)>& f) {
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
        ktedCommandRefuse("The drawing has no layer table.");
        return 0;
    }
    // Matching ids are gathered while the table and iterator are open for read, and the table is
    // closed before any record is opened for write, so f never runs inside the table walk.
    std::vector<KtDbObjectId> ids;
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Morv::eOk) {
        // The iterator is owned here and deleted when the walk ends.
        std::unique_ptr<KtDbSymbolTableIterator> owner(it);
        for (; !it->done(); it->step()) {
            KtDbLayerTableRecord* rec = nullptr;
            if (ktdbOpenObject(rec, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
                continue;
            if (ktedWildcardMatch(rec->name(), list))
                ids.push_back(rec->objectId());
            rec->close();
        }
    }
    table->close();
    int done = 0;
    for (KtDbObjectId id : ids) {
        KtDbLayerTableRecord* rec = nullptr;
        // A record that cannot be opened for write is skipped silently and not counted; the
        // no-match message below depends only on ids, not on done.
        if (ktdbOpenObject(rec, id, KtDb::kForWrite) != Morv::eOk)
            continue;
        f(rec);
        rec->close();
        ++done;
    }
    if (ids.empty())
        ktedCommandRefuse("No matching layer(s) found for \"" + list + "\".");
    return done;
}

// Asks for a layer name list; an empty answer takes the default, the one layer named
// (matched as that name, whatever wildcard characters it holds).
bool askNames(const std::string& prompt, const std::string& fallbackLayer, std::string& list) {
    if (ktedGetString(1, prompt.c_str(), list) != kRtNorm)
        return false;
    // The default is escaped so that a layer whose name holds wildcard characters matches only
    // itself; with an empty fallback the list stays empty and false is returned, so Enter drops
    // the option.
    if (list.empty())
        list = ktedEscapeWildcards(fallbackLayer);
    return !list.empty();
}

bool askYesNo(const std::string& prompt) {
    ktedInitGet(0, "Yes No");
    std::string answer;
    // Only an explicit Yes counts; No, Enter or a cancelled prompt all give false, in line with
    // the <N> default shown.
    return ktedGetKword(prompt.c_str(), answer) == kRtNorm && answer == "Yes";
}

void listLayers(KtDbDatabase* db) {
    std::string list;
    if (ktedGetString(1, "Enter layer name(s) to list <*>: ", list) != kRtNorm)
        return;
    if (list.empty())
        list = "*";
    ktedCommandSay("Layer name            State        Color  Linetype        Lineweight  Plot");
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return;
    KtDbSymbolTableIterator* it = nullptr;
    int shown = 0;
    if (table->newIterator(it) == Morv::eOk) {
        std::unique_ptr<KtDbSymbolTableIterator> owner(it);
        for (; !it->done(); it->step()) {
            KtDbLayerTableRecord* rec = nullptr;
            if (ktdbOpenObject(rec, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
                continue;
            if (ktedWildcardMatch(rec->name(), list)) {
                char line[512];
                // Lineweight is kept in hundredths of a millimetre: 5 prints as "0.05mm" (5 / 100
                // = 0, remainder 5 padded with "0") and 211 as "2.11mm"; a negative value prints
                // "Default".
                int lw = rec->lineWeight();
                std::string weight = lw < 0 ? "Default"
                                            : std::to_string(lw / 100) + "." +
                                                  (lw % 100 < 10 ? "0" : "") +
                                                  std::to_string(lw % 100) + "mm";
                // The widths line the columns up under the header printed above; the lock column
                // is "L" or blank.
                std::snprintf(line, sizeof line, "%-21s %-3s %-6s %-2s %5d  %-15s %-11s %s",
                              rec->name().c_str(), rec->isOff() ? "Off" : "On",
                              rec->isFrozen() ? "Frozen" : "Thawed", rec->isLocked() ? "L" : "",
                              rec->colorIndex(), rec->linetypeName().c_str(), weight.c_str(),
                              rec->isPlottable() ? "Plot" : "No plot");
                ktedCommandSay(line);
                ++shown;
            }
            rec->close();
        }
    }
    table->close();
    ktedCommandSay(std::to_string(shown) + " layer(s) listed.");
}

// Adds the layer when it is missing; its id either way. False after saying why not.
bool ensureLayer(KtDbDatabase* db, const std::string& name, KtDbObjectId& id) {
    if (!validLayerName(name)) {
        ktedCommandRefuse("Invalid layer name \"" + name + "\".");
        return false;
    }
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
        ktedCommandRefuse("The drawing has no layer table.");
        return false;
    }
    // An existing layer is not an error: its id is returned and the table is only ever opened for
    // read.
    if (table->getAt(name, id) == Morv::eOk) {
        table->close();
        return true;
    }
    // The table is reopened for write only when a record has to be added.
    Morv::ErrorStatus es = table->upgradeOpen();
    if (es == Morv::eOk) {
        auto* rec = new KtDbLayerTableRecord();
        es = rec->setName(name);
        if (es == Morv::eOk)
            es = table->add(id, rec);
        // Once added the table owns the record, so it is just closed; a record that was never
        // added is still this function's to delete.
        if (es == Morv::eOk)
            rec->close();
        else
            delete rec;
    }
    table->close();
    if (es != Morv::eOk) {
        ktedCommandRefuse("Cannot create layer \"" + name + "\".");
        return false;
    }
    return true;
}

void makeLayer(KtDbDatabase* db) {
    std::string cur = currentLayerName(db);
    std::string name;
    const std::string prompt =
        "Enter name for new layer (becomes the current layer) <" + cur + ">: ";
    if (ktedGetString(1, prompt.c_str(), name) != kRtNorm)
        return;
    // A name, not a list: Enter takes the current layer's name as it is.
    if (name.empty())
        name = cur;
    KtDbObjectId id;
    if (!ensureLayer(db, name, id))
        return;
    // Any non-normal result from setting CLAYER is reported as the layer being frozen; the layer
    // itself has already been made and stays.
    if (ktedSetVarString("CLAYER", name) != kRtNorm)
        ktedCommandRefuse("Cannot make layer \"" + name + "\" current: it is frozen.");
}

void newLayers(KtDbDatabase* db) {
    std::string list;
    if (ktedGetString(1, "Enter name list for new layer(s): ", list) != kRtNorm || list.empty())
        return;
    for (const std::string& name : plainNames(list)) {
        KtDbObjectId id;
        KtDbLayerTable* table = nullptr;
        bool exists = false;
        // The existence check comes first because ensureLayer returns true quietly for a layer
        // that is there; an existing name is told but does not make the command fail.
        if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) == Morv::eOk) {
            exists = table->has(name);
            table->close();
        }
        if (exists)
            ktedCommandSay("Layer \"" + name + "\" already exists.");
        else
            ensureLayer(db, name, id);
    }
}

void setCurrent(KtDbDatabase* db) {
    std::string name;
    // Set takes one exact name, not a wildcard list, and never creates the layer.
    if (ktedGetString(1, "Enter layer name to make current: ", name) != kRtNorm || name.empty())
        return;
    KtDbLayerTable* table = nullptr;
    bool exists = false;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) == Morv::eOk) {
        exists = table->has(name);
        table->close();
    }
    if (!exists)
        ktedCommandRefuse("Cannot find layer \"" + name + "\".");
    else if (ktedSetVarString("CLAYER", name) != kRtNorm)
        ktedCommandRefuse("Cannot set current layer to \"" + name + "\": it is frozen.");
}

void onOff(KtDbDatabase* db, bool off) {
    std::string list;
    if (!askNames(std::string("Enter name list of layer(s) to turn ") + (off ? "off" : "on") + ": ",
                  "", list))
        return;
    const KtDbObjectId current = db->clayer();
    forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) {
        // Only turning the current layer off asks for confirmation, while its record is already
        // open for write; declining leaves it unchanged and the other matched layers still change.
        if (off && rec->objectId() == current &&
            !askYesNo("Really want layer \"" + rec->name() + "\" (the CURRENT layer) off? <N>: "))
            return;
        rec->setIsOff(off);
    });
}

void freezeThaw(KtDbDatabase* db, bool freeze) {
    std::string list;
    if (!askNames(std::string("Enter name list of layer(s) to ") + (freeze ? "freeze" : "thaw") +
                      ": ",
                  "", list))
        return;
    const KtDbObjectId current = db->clayer();
    forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) {
        // The current layer is refused but the walk continues, so "*" freezes every other layer
        // and still makes the command fail.
        if (freeze && rec->objectId() == current) {
            ktedCommandRefuse("Cannot freeze layer \"" + rec->name() +
                              "\".  It is the CURRENT layer.");
            return;
        }
        rec->setIsFrozen(freeze);
    });
}

void lockUnlock(KtDbDatabase* db, bool lock) {
    std::string list;
    if (askNames(std::string("Enter name list of layer(s) to ") + (lock ? "lock" : "unlock") + ": ",
                 "", list))
        forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) { rec->setIsLocked(lock); });
}

int colorByName(std::string text) {
    static const char* const names[] = {"red",  "yellow",  "green", "cyan",
                                        "blue", "magenta", "white"};
    text = ktdbFoldCase(text);
    // Names map by position to indices 1 to 7, so "Blue" folds to "blue" and gives 5.
    for (int i = 0; i < 7; ++i)
        if (text == names[i])
            return i + 1;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Anything else must be a whole decimal from 1 to 255; "12a", "0", "256" and an empty text all
    // give 0, which askColor treats as invalid.
    return (!text.empty() && *end == '\0' && v >= 1 && v <= 255) ? static_cast<int>(v) : 0;
}

// A colour by index or name, or "T" and then "red,green,blue" for a true colour.
bool askColor(KtCmColor& chosen, std::string& shown) {
    std::string text;
    if (ktedGetString(0, "Enter color name or number (1-255) or [Truecolor]: ", text) != kRtNorm ||
        text.empty())
        return false;
    if (ktdbEqualNoCase(text, "T") || ktdbEqualNoCase(text, "Truecolor")) {
        if (ktedGetString(0, "Red,Green,Blue: ", text) != kRtNorm || text.empty())
            return false;
        int rgb[3];
        char tail = 0;
        // The trailing %c catches extra text: "10,20,30" converts 3 items and passes, while
        // "10,20,30x" converts 4 and "10,20" converts 2, and both are refused.
        if (std::sscanf(text.c_str(), "%d,%d,%d%c", &rgb[0], &rgb[1], &rgb[2], &tail) != 3 ||
            rgb[0] < 0 || rgb[0] > 255 || rgb[1] < 0 || rgb[1] > 255 || rgb[2] < 0 ||
            rgb[2] > 255) {
            ktedCommandRefuse("Invalid true colour \"" + text + "\".");
            return false;
        }
        chosen.setRGB(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                      static_cast<std::uint8_t>(rgb[2]));
        // shown is echoed in the layer prompt: the typed RGB text for a true colour, the index
        // number otherwise.
        shown = text;
        return true;
    }
    int index = colorByName(text);
    if (index == 0) {
        ktedCommandRefuse("Invalid color \"" + text + "\".");
        return false;
    }
    chosen.setColorIndex(index);
    shown = std::to_string(index);
    return true;
}

void color(KtDbDatabase* db) {
    KtCmColor chosen;
    std::string shown;
    // The colour is asked and checked before the layer list, so a bad colour ends the option
    // without a second prompt.
    if (!askColor(chosen, shown))
        return;
    std::string list;
    std::string cur = currentLayerName(db);
    if (askNames("Enter name list of layer(s) for color " + shown + " <" + cur + ">: ", cur, list))
        forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) {
            // A refused colour on one layer is reported and the walk goes on to the rest.
            if (rec->setColor(chosen) != Morv::eOk)
                ktedCommandRefuse("Cannot set the colour of layer \"" + rec->name() + "\".");
        });
}

void linetype(KtDbDatabase* db) {
    std::string name;
    if (ktedGetString(1, "Enter a loaded linetype name <Continuous>: ", name) != kRtNorm)
        return;
    if (name.empty())
        name = "Continuous";
    KtDbSymbolTable* types = nullptr;
    KtDbObjectId typeId;
    // typeId stays null both when the linetype table cannot be opened and when the name is not in
    // it, and both give the same refusal.
    if (ktdbOpenObject(types, db->linetypeTableId(), KtDb::kForRead) == Morv::eOk) {
        types->getAt(name, typeId);
        types->close();
    }
    if (typeId.isNull()) {
        ktedCommandRefuse("Linetype \"" + name + "\" is not loaded.");
        return;
    }
    std::string list;
    std::string cur = currentLayerName(db);
    if (askNames("Enter name list of layer(s) for linetype \"" + name + "\" <" + cur + ">: ", cur,
                 list))
        forEachLayer(db, list,
                     [&](KtDbLayerTableRecord* rec) { rec->setLinetypeObjectId(typeId); });
}

void lineweight(KtDbDatabase* db) {
    // Allowed weights in hundredths of a millimetre; a typed value must land exactly on one of
    // them.
    static const int standard[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    std::string text;
    if (ktedGetString(0, "Enter lineweight (0.0mm - 2.11mm): ", text) != kRtNorm || text.empty())
        return;
    // -99 marks "no valid weight yet"; "Default" or "D" stores -3.
    int weight = -99;
    if (ktdbEqualNoCase(text, "Default") || ktdbEqualNoCase(text, "D")) {
        weight = -3;
    } else {
        char* end = nullptr;
        double mm = std::strtod(text.c_str(), &end);
        // The number must be followed by nothing or by "mm" in any case, so "0.25", "0.25mm" and
        // ".25MM" pass while "0.25 mm" does not.
        if (end != text.c_str() && (*end == '\0' || ktdbEqualNoCase(end, "mm"))) {
            int hundredths = static_cast<int>(std::lround(mm * 100));
            for (int w : standard)
                if (w == hundredths && std::fabs(mm * 100 - hundredths) < 1e-6)
                    weight = w;
        }
    }
    if (weight == -99) {
        ktedCommandRefuse("Invalid lineweight \"" + text + "\".");
        return;
    }
    std::string list;
    std::string cur = currentLayerName(db);
    if (askNames("Enter name list of layers(s) for lineweight <" + cur + ">: ", cur, list))
        forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) { rec->setLineWeight(weight); });
}

void plot(KtDbDatabase* db) {
    ktedInitGet(0, "Plot No");
    std::string pref;
    int r = ktedGetKword("Enter a plotting preference [Plot/No plot] <Plot>: ", pref);
    // Enter (kRtNone) keeps the default Plot; any other result, such as a cancel, ends the option.
    if (r != kRtNorm && r != kRtNone)
        return;
    const bool plottable = r == kRtNone || pref == "Plot";
    std::string list;
    std::string cur = currentLayerName(db);
    if (askNames("Enter layer name(s) for this plot preference <" + cur + ">: ", cur, list))
        forEachLayer(db, list, [&](KtDbLayerTableRecord* rec) { rec->setIsPlottable(plottable); });
}

} // namespace

void ktedLayerCommand() {
    KtDbDatabase* db = ktedCommandDatabase();
    if (!db) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    // Escape, or the end of the input, at any prompt ends the whole command.
    while (!cl.cancelled() && !cl.ranOut()) {
        // The current layer is printed afresh each round, since Make or Set may have changed it.
        ktedCommandSay("Current layer:  \"" + currentLayerName(db) + "\"");
        ktedInitGet(0, kOptions);
        std::string option;
        int r = ktedGetKword("Enter an option "
                             "[?/Make/Set/New/ON/OFF/Color/Ltype/LWeight/Plot/Freeze/Thaw/LOck/"
                             "Unlock]: ",
                             option);
        // Any result other than kRtNorm ends the command here, while the loop test catches a
        // cancel or exhausted input left behind by an option.
        if (r != kRtNorm)
            return;
        // Built once; each keyword from kOptions maps to its handler, and the exact comparison
        // below relies on match returning these spellings.
        static const std::pair<const char*, std::function<void(KtDbDatabase*)>> actions[] = {
            {"?", listLayers},
            {"Make", makeLayer},
            {"Set", setCurrent},
            {"New", newLayers},
            {"ON", [](KtDbDatabase* d) { onOff(d, false); }},
            {"OFF", [](KtDbDatabase* d) { onOff(d, true); }},
            {"Color", color},
            {"Ltype", linetype},
            {"LWeight", lineweight},
            {"Plot", plot},
            {"Freeze", [](KtDbDatabase* d) { freezeThaw(d, true); }},
            {"Thaw", [](KtDbDatabase* d) { freezeThaw(d, false); }},
            {"LOck", [](KtDbDatabase* d) { lockUnlock(d, true); }},
            {"Unlock", [](KtDbDatabase* d) { lockUnlock(d, false); }},
        };
        for (const auto& [name, action] : actions)
            if (option == name)
                action(db);
    }
}
