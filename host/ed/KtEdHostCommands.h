#pragma once

#include <string>

class KtDbDatabase;
class KtEdCommand;

// What the host's command handlers share: the drawing a command works on (the current
// document's, else the working database), a line of its output (held back while a command
// runs quietly), and a refusal that fails the command with its reason.
KtDbDatabase* ktedCommandDatabase();
void ktedCommandSay(const std::string& text);
void ktedCommandRefuse(const std::string& text);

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
// "-LAYERFILTER" (KtEdLayerFilterCommand.cpp).
void ktedLayerFilterCommand();
// "LAYISO" and "LAYUNISO" (KtEdIsolateCommands.cpp).
void ktedLayIsoCommand();
void ktedLayUnisoCommand();
