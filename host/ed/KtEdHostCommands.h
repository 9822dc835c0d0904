#pragma once

class KtEdCommand;

// The host's own command group.
inline constexpr const char* kKtedHostCommandGroup = "BRISKO_HOST";

// How the dispatcher wraps a command.
struct KtEdCommandTraits {
    bool takesLock = true; // the current document's lock for the command's duration
    bool undoGroup = true; // the command's changes form one undo group
};
KtEdCommandTraits ktedCommandTraits(const KtEdCommand* command);

// Handlers of the host's commands.
void ktedLayerCommand();
void ktedLayerStateCommand();
