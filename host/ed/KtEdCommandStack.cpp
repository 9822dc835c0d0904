/*
 * Keeps the registered commands as an ordered list of groups, each owning its commands in the
 * order they were added. Group and command names are compared after ktdbFoldCase. addCommand
 * creates a group on first use and refuses a name already in that group, and removal drops a group
 * once it is emptied. Lookups scan groups from the last added to the first, so a later group
 * shadows an earlier one. lookupTyped strips the typed prefixes before it searches.
 */
#include "KtEdCommandStack.h"

#include "KtDbNames.h"
#include "KtRxRegistry.h"

#include <algorithm>

KTRX_DEFINE_MEMBERS(KtEdCommand, KtRxObject)
KTRX_DEFINE_MEMBERS(KtEdCommandStack, KtRxObject)

KtEdCommand::KtEdCommand(std::string group, std::string globalName, std::string localName,
                         int flags, KtEdCommandFunction function, void* uiContext, int functionCode,
                         void* resourceHandle)
    : group_(std::move(group)), globalName_(std::move(globalName)),
      localName_(std::move(localName)), flags_(flags), function_(function), uiContext_(uiContext),
      functionCode_(functionCode), resourceHandle_(resourceHandle) {}

// folded is the form used in every group comparison; name keeps the spelling given when the group
// was created.
struct KtEdCommandStack::Group {
    std::string name;
    std::string folded;
    std::vector<std::unique_ptr<KtEdCommand>> commands; // in the order they were added
};

KtEdCommandStack::KtEdCommandStack() = default;
KtEdCommandStack::~KtEdCommandStack() = default;

namespace {

bool empty(const char* s) {
    return !s || !*s;
}

// An empty stored name never matches, so commands without a local name are never found by local
// lookup.
bool sameName(const std::string& stored, std::string_view folded) {
    return !stored.empty() && ktdbFoldCase(stored) == folded;
}

} // namespace

Morv::ErrorStatus KtEdCommandStack::addCommand(const char* groupName, const char* globalName,
                                               const char* localName, int flags,
                                               KtEdCommandFunction function, void* uiContext,
                                               int functionCode, void* resourceHandle,
                                               KtEdCommand** added) {
    // Cleared up front so that the caller sees null on every failure return.
    if (added)
        *added = nullptr;
    if (empty(groupName) || empty(globalName) || !function)
        return Morv::eInvalidInput;
    std::string foldedGroup = ktdbFoldCase(groupName);
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const auto& g) { return g->folded == foldedGroup; });
    Group* group = it == groups_.end() ? nullptr : it->get();
    // A null local name is stored as empty, and the empty name takes part in no duplicate check.
    std::string local = localName ? localName : "";
    if (group) {
        std::string g = ktdbFoldCase(globalName);
        std::string l = ktdbFoldCase(local);
        // Duplicates are checked within this group only. The same global name in another group is
        // accepted, and lookups then find the copy in the later group.
        for (const auto& c : group->commands)
            if (sameName(c->globalName(), g) || (!l.empty() && sameName(c->localName(), l)))
                return Morv::eDuplicateKey;
    } else {
        // A new group goes to the end, so it is searched before every existing group.
        groups_.push_back(std::make_unique<Group>());
        group = groups_.back().get();
        group->name = groupName;
        group->folded = foldedGroup;
    }
    // The command is given the group's first spelling, not the spelling passed in this call.
    group->commands.push_back(std::make_unique<KtEdCommand>(
        group->name, globalName, local, flags, function, uiContext, functionCode, resourceHandle));
    if (added)
        *added = group->commands.back().get();
    return Morv::eOk;
}

Morv::ErrorStatus KtEdCommandStack::removeCmd(const char* groupName, const char* globalName) {
    // Empty names report not found rather than invalid input, unlike addCommand.
    if (empty(groupName) || empty(globalName))
        return Morv::eKeyNotFound;
    std::string foldedGroup = ktdbFoldCase(groupName);
    std::string g = ktdbFoldCase(globalName);
    for (auto& group : groups_) {
        if (group->folded != foldedGroup)
            continue;
        auto c = std::find_if(group->commands.begin(), group->commands.end(),
                              [&](const auto& cmd) { return sameName(cmd->globalName(), g); });
        if (c == group->commands.end())
            return Morv::eKeyNotFound;
        // Erasing destroys the command, so pointers from earlier lookups must not be used after
        // this call.
        group->commands.erase(c);
        // A group lives as long as it has commands, as a group that was never added does.
        if (group->commands.empty())
            std::erase(groups_, group);
        return Morv::eOk;
    }
    return Morv::eKeyNotFound;
}

Morv::ErrorStatus KtEdCommandStack::removeGroup(const char* groupName) {
    if (empty(groupName))
        return Morv::eKeyNotFound;
    std::string folded = ktdbFoldCase(groupName);
    // Folded group names are unique, so at most one group is removed, and its commands are
    // destroyed with it.
    std::size_t removed =
        std::erase_if(groups_, [&](const auto& g) { return g->folded == folded; });
    return removed ? Morv::eOk : Morv::eKeyNotFound;
}

namespace {

template <class Groups, class NameOf>
KtEdCommand* find(const Groups& groups, const char* name, const char* groupName, NameOf nameOf) {
    if (empty(name))
        return nullptr;
    std::string folded = ktdbFoldCase(name);
    std::string foldedGroup = empty(groupName) ? std::string() : ktdbFoldCase(groupName);
    // Groups are searched newest first. With a group name, only that group is searched. Within a
    // group, the first command added wins.
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        if (!foldedGroup.empty() && (*g)->folded != foldedGroup)
            continue;
        for (const auto& c : (*g)->commands)
            if (sameName(nameOf(*c), folded))
                return c.get();
    }
    return nullptr;
}

} // namespace

KtEdCommand* KtEdCommandStack::lookupGlobalCmd(const char* globalName,
                                               const char* groupName) const {
    return find(groups_, globalName, groupName,
                [](const KtEdCommand& c) -> const std::string& { return c.globalName(); });
}

KtEdCommand* KtEdCommandStack::lookupLocalCmd(const char* localName, const char* groupName) const {
    return find(groups_, localName, groupName,
                [](const KtEdCommand& c) -> const std::string& { return c.localName(); });
}

KtEdCommand* KtEdCommandStack::lookupCmd(const char* name) const {
    // Local names are searched across all groups before any global name, so a local name that
    // equals another command's global name finds the local one.
    KtEdCommand* c = lookupLocalCmd(name);
    return c ? c : lookupGlobalCmd(name);
}

KtEdTypedCommand KtEdCommandStack::lookupTyped(std::string_view typed) const {
    KtEdTypedCommand result;
    // The prefixes come in any order a user or a script combines them ("'_-LAYER").
    for (;;) {
        // For example, "'_-LAYER" sets transparent and globalOnly and leaves "-LAYER" to look up.
        if (!typed.empty() && typed.front() == '\'') {
            result.transparent = true;
        } else if (!typed.empty() && typed.front() == '_') {
            result.globalOnly = true;
        } else {
            break;
        }
        typed.remove_prefix(1);
    }
    std::string name(typed);
    auto lookup = [&](const char* n) {
        return result.globalOnly ? lookupGlobalCmd(n) : lookupCmd(n);
    };
    result.command = lookup(name.c_str());
    // The hyphen is dropped only when the full name is unknown, so "-LAYER" finds LAYER unless a
    // command named "-LAYER" exists. A lone "-" is looked up as it is.
    if (!result.command && name.size() > 1 && name.front() == '-')
        result.command = lookup(name.c_str() + 1);
    return result;
}

std::vector<std::string> KtEdCommandStack::groupNames() const {
    std::vector<std::string> names;
    for (const auto& g : groups_)
        names.push_back(g->name);
    return names;
}

std::vector<const KtEdCommand*> KtEdCommandStack::commands(const char* groupName) const {
    std::vector<const KtEdCommand*> result;
    // With no group name, the commands of every group are listed, with groups in the order they
    // were added.
    std::string folded = empty(groupName) ? std::string() : ktdbFoldCase(groupName);
    for (const auto& g : groups_)
        if (folded.empty() || g->folded == folded)
            for (const auto& c : g->commands)
                result.push_back(c.get());
    return result;
}

KtEdCommandStack* ktedRegCmds() {
    // Callers test the result for null before they use it.
    return KtEdCommandStack::cast(ktrxSysRegistry()->at("MORV_REGISTERED_COMMANDS"));
}
