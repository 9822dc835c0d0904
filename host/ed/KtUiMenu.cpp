/*
 * Keeps one process-wide list of menu entries, each tying a menu and a label to a global command
 * name, with optional icon data and a toolbar flag. Listeners are told after every successful add
 * or remove. Entries match on menu and command with case ignored, so one command can sit in
 * several menus but only once in each. Listeners are kept under integer handles.
 */
#include "KtUiMenu.h"

#include "KtDbNames.h"

#include <algorithm>
#include <map>

namespace {

struct Menus {
    std::vector<KtUiMenuCommand> entries;
    std::map<int, std::function<void()>> listeners;
    int nextHandle = 1;
};

Menus& menus() {
    static Menus m;
    return m;
}

void changed() {
    // A listener may add or remove listeners.
    std::map<int, std::function<void()>> copy = menus().listeners;
    for (auto& [handle, listener] : copy)
        if (menus().listeners.count(handle))
            listener();
}

auto findEntry(std::string_view menu, std::string_view command) {
    auto& all = menus().entries;
    return std::find_if(all.begin(), all.end(), [&](const KtUiMenuCommand& e) {
        return ktdbEqualNoCase(e.menu, menu) && ktdbEqualNoCase(e.command, command);
    });
}

bool blank(const char* s) {
    return !s || !*s;
}

} // namespace

Morv::ErrorStatus ktuiAddMenuCommand(const char* menu, const char* label,
                                     const char* globalCommandName, const char* iconSvg,
                                     std::size_t iconSize, bool toolbarButton) {
    if (blank(menu) || blank(label) || blank(globalCommandName))
        return Morv::eInvalidInput;
    // e.g. after "File"/"OPEN" is added, adding "file"/"open" gives eDuplicateKey.
    if (findEntry(menu, globalCommandName) != menus().entries.end())
        return Morv::eDuplicateKey;
    KtUiMenuCommand entry;
    entry.menu = menu;
    entry.label = label;
    entry.command = globalCommandName;
    // iconSize bytes are copied, so the SVG data need not end in NUL.
    if (iconSvg)
        entry.iconSvg.assign(iconSvg, iconSize);
    entry.toolbar = toolbarButton;
    menus().entries.push_back(std::move(entry));
    changed();
    return Morv::eOk;
}

Morv::ErrorStatus ktuiRemoveMenuCommand(const char* menu, const char* globalCommandName) {
    // Blank arguments give eKeyNotFound here, not eInvalidInput as they do when adding.
    if (blank(menu) || blank(globalCommandName))
        return Morv::eKeyNotFound;
    auto it = findEntry(menu, globalCommandName);
    if (it == menus().entries.end())
        return Morv::eKeyNotFound;
    menus().entries.erase(it);
    changed();
    return Morv::eOk;
}

std::vector<KtUiMenuCommand> ktuiMenuCommands() {
    return menus().entries;
}

int ktuiAddMenuListener(std::function<void()> listener) {
    // Handles start at 1 and rise, so none is handed out twice.
    int handle = menus().nextHandle++;
    menus().listeners[handle] = std::move(listener);
    return handle;
}

void ktuiRemoveMenuListener(int handle) {
    menus().listeners.erase(handle);
}
