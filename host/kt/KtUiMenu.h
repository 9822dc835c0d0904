#pragma once

// Menu entries and toolbar buttons that modules add to the desktop application for their
// registered commands. No window system here: the entries are kept by the host, and the main
// window shows them (the batch runner keeps them and shows nothing).

#include "MorvErrorStatus.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One entry: a menu item that runs a command, and a toolbar button with its icon.
struct KtUiMenuCommand {
    std::string menu;    // the menu it goes in: "Format", or a menu of its own
    std::string label;   // what the item says; "&" marks the access key
    std::string command; // the global name of the command that it runs
    std::string iconSvg; // SVG text; empty for none
    bool toolbar = true; // also a toolbar button (shown only with an icon)
};

// Adds an entry at the end of the menu (made when missing). iconSvg points to iconSize bytes
// of SVG text (it may be null), for example an image of the module's resource library.
// eInvalidInput for an empty menu, label or command name; eDuplicateKey when that menu has an
// entry for the command already.
Morv::ErrorStatus ktuiAddMenuCommand(const char* menu, const char* label,
                                     const char* globalCommandName,
                                     const char* iconSvg = nullptr, std::size_t iconSize = 0,
                                     bool toolbarButton = true);
// Takes the module's entry away (when it unloads); eKeyNotFound when there is none.
Morv::ErrorStatus ktuiRemoveMenuCommand(const char* menu, const char* globalCommandName);

// The entries in the order they were added. An entry whose command is no longer
// registered is still listed; the main window leaves it out.
std::vector<KtUiMenuCommand> ktuiMenuCommands();
// Hears every change of the entries; the number returned takes the listener off again.
int ktuiAddMenuListener(std::function<void()> listener);
void ktuiRemoveMenuListener(int handle);
