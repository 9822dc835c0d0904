#pragma once

#include "KtRxObject.h"
#include "MorvErrorStatus.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A command handler: the command reads its input through the prompt calls.
typedef void (*KtEdCommandFunction)();

namespace KtEd {
// Command flags; a command may combine them.
enum CommandFlags : int {
    kModal = 0,       // runs only when no other command is active
    kTransparent = 1, // may run while another command waits for input
    kRedraw = 4,      // the host redraws after the command
};
} // namespace KtEd

// One registered command.
class KtEdCommand : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtEdCommand)
public:
    KtEdCommand(std::string group, std::string globalName, std::string localName, int flags,
                KtEdCommandFunction function, void* uiContext, int functionCode,
                void* resourceHandle);

    const std::string& groupName() const { return group_; }
    const std::string& globalName() const { return globalName_; }
    const std::string& localName() const { return localName_; }
    int commandFlags() const { return flags_; }
    bool isTransparent() const { return (flags_ & KtEd::kTransparent) != 0; }
    KtEdCommandFunction functionAddr() const { return function_; }
    void* uiContext() const { return uiContext_; }
    int functionCode() const { return functionCode_; }
    void* resourceHandle() const { return resourceHandle_; }

private:
    std::string group_;
    std::string globalName_;
    std::string localName_;
    int flags_;
    KtEdCommandFunction function_;
    void* uiContext_;
    int functionCode_;
    void* resourceHandle_;
};

// What a typed command name asks for once its prefixes are read.
struct KtEdTypedCommand {
    const KtEdCommand* command = nullptr; // null when no command answers to the name
    bool transparent = false;             // typed with "'"
    bool globalOnly = false;              // typed with "_": the global name was meant
};

// The registered commands, in groups. Names compare without regard to case. A group that
// was added later is searched first, so that a module can override a command of the host.
class KtEdCommandStack : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtEdCommandStack)
public:
    KtEdCommandStack();
    ~KtEdCommandStack() override;

    // eDuplicateKey when the group already has a command of that global or local name;
    // eInvalidInput for an empty group or global name or a null handler. An empty local
    // name means the command answers to its global name only.
    Morv::ErrorStatus addCommand(const char* groupName, const char* globalName,
                                 const char* localName, int flags, KtEdCommandFunction function,
                                 void* uiContext = nullptr, int functionCode = -1,
                                 void* resourceHandle = nullptr, KtEdCommand** added = nullptr);
    // eKeyNotFound when the group or the command is not there.
    Morv::ErrorStatus removeCmd(const char* groupName, const char* globalName);
    // Removes the group with all its commands; eKeyNotFound (and no harm) when it is gone.
    Morv::ErrorStatus removeGroup(const char* groupName);

    // Null when no command has that name; with groupName, only that group is searched.
    KtEdCommand* lookupGlobalCmd(const char* globalName, const char* groupName = nullptr) const;
    KtEdCommand* lookupLocalCmd(const char* localName, const char* groupName = nullptr) const;
    // A local name first, then a global name.
    KtEdCommand* lookupCmd(const char* name) const;
    // A name as the user types it: "'" asks for transparent use, "_" for the global name,
    // and "-" for the command-line version of a command ("-LAYER"), which is a command of
    // its own; a "-" name that has no command of its own falls back to the plain command.
    KtEdTypedCommand lookupTyped(std::string_view typed) const;

    std::vector<std::string> groupNames() const;
    std::vector<const KtEdCommand*> commands(const char* groupName = nullptr) const;

private:
    struct Group;
    std::vector<std::unique_ptr<Group>> groups_; // most recently added last
};

// The host's command stack (the registry's "MORV_REGISTERED_COMMANDS").
KtEdCommandStack* ktedRegCmds();
