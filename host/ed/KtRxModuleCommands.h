#pragma once

// The group of the commands that load and unload modules while the host runs.
inline constexpr const char* kKtrxModuleCommandGroup = "BRISKO_MODULES";

class KtEdCommandStack;

// Registers "LOADMODULE" and "UNLOADMODULE" in the stack once (further calls do nothing).
void ktrxRegisterModuleCommands(KtEdCommandStack* stack);
