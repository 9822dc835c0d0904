// The command-line layer state command ("-LAYERSTATE") for scripts and batch runs: lists the
// drawing's layer states, saves the layers as a state, restores a state with its own mask,
// deletes and renames states. The states are the drawing's own (KtDbLayerStateManager), the
// same that the layer manager module shows. A refusal (no such state, a name that is taken
// or not a name) is told and makes the command fail, so that a script learns of it; the
// option prompt comes back after each option until Enter.

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLayerStateManager.h"
#include "KtEdCommandLine.h"
#include "KtEdDispatcher.h"
#include "KtEdHostCommands.h"

#include <cstdio>

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Tells why a call on a named state was refused; true when it was not.
bool succeeded(Morv::ErrorStatus es, const std::string& name) {
    switch (es) {
    case Morv::eOk:
        return true;
    case Morv::eKeyNotFound:
        ktedCommandRefuse("Cannot find layer state " + quoted(name) + ".");
        break;
    case Morv::eDuplicateKey:
        ktedCommandRefuse("A layer state named " + quoted(name) + " already exists.");
        break;
    case Morv::eInvalidInput:
        ktedCommandRefuse("Invalid layer state name or description " + quoted(name) + ".");
        break;
    default:
        ktedCommandRefuse("The layer state " + quoted(name) + " could not be changed (error " +
                          std::to_string(static_cast<int>(es)) + ").");
        break;
    }
    return false;
}

// A state name; false on Enter or when the input ends.
bool askName(const char* prompt, std::string& name) {
    return ktedGetString(1, prompt, name) == kRtNorm && !name.empty();
}

void listStates(KtDbLayerStateManager& mgr) {
    std::vector<KtDbLayerState> states;
    if (!succeeded(mgr.getLayerStates(states), "*"))
        return;
    ktedCommandSay("Layer state             Space   Description");
    int shown = 0;
    for (const KtDbLayerState& s : states) {
        if (s.mask & KtDbLayerStateManager::kHidden)
            continue;
        char line[1024];
        std::snprintf(line, sizeof line, "%-23s %-7s %s", s.name.c_str(),
                      s.space == 0 ? "Model" : "Layout", s.description.c_str());
        ktedCommandSay(line);
        ++shown;
    }
    ktedCommandSay(std::to_string(shown) + " layer state(s) listed.");
}

void saveState(KtDbLayerStateManager& mgr) {
    std::string name, description;
    if (!askName("Enter new layer state name: ", name))
        return;
    if (ktedGetString(1, "Enter a description <none>: ", description) != kRtNorm)
        return;
    const bool replacing = mgr.hasLayerState(name);
    if (succeeded(mgr.saveLayerState(name, description), name))
        ktedCommandSay("Layer state " + quoted(name) + (replacing ? " replaced." : " saved."));
}

void restoreState(KtDbLayerStateManager& mgr) {
    std::string name;
    if (askName("Enter name of layer state to restore: ", name) &&
        succeeded(mgr.restoreLayerState(name), name))
        ktedCommandSay("Layer state " + quoted(name) + " restored.");
}

void deleteState(KtDbLayerStateManager& mgr) {
    std::string name;
    if (askName("Enter name of layer state to delete: ", name) &&
        succeeded(mgr.deleteLayerState(name), name))
        ktedCommandSay("Layer state " + quoted(name) + " deleted.");
}

void renameState(KtDbLayerStateManager& mgr) {
    std::string from, to;
    if (!askName("Enter name of layer state to rename: ", from))
        return;
    if (!mgr.hasLayerState(from)) {
        ktedCommandRefuse("Cannot find layer state " + quoted(from) + ".");
        return;
    }
    if (!askName("Enter new layer state name: ", to))
        return;
    if (succeeded(mgr.renameLayerState(from, to), to))
        ktedCommandSay("Layer state " + quoted(from) + " renamed to " + quoted(to) + ".");
}

} // namespace

void ktedLayerStateCommand() {
    KtDbDatabase* db = ktedCommandDatabase();
    KtDbLayerStateManager* mgr = db ? db->getLayerStateManager() : nullptr;
    if (!mgr) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    while (!cl.cancelled() && !cl.ranOut()) {
        ktedInitGet(0, "? Save Restore Delete REName");
        std::string option;
        if (ktedGetKword("Enter an option [?/Save/Restore/Delete/REName]: ", option) != kRtNorm)
            return;
        if (option == "?")
            listStates(*mgr);
        else if (option == "Save")
            saveState(*mgr);
        else if (option == "Restore")
            restoreState(*mgr);
        else if (option == "Delete")
            deleteState(*mgr);
        else if (option == "REName")
            renameState(*mgr);
    }
}
