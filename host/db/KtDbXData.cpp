/*
 * Handles extended data. Each application's block is a 1001 group holding its name, followed by
 * its groups up to the next 1001 group, all starting at the object's first 1001 group. Names are
 * matched without regard to case, and only the first block with a name is used. Reading copies the
 * groups without the name group. Setting replaces the block's groups or appends a new block at the
 * end, and removing drops the whole block, name included.
 */
#include "KtDbXData.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"
#include "KtDbSymbolTable.h"

// The range of one application's data: its 1001 group up to the next 1001 or the end.
bool ktdbFindXData(const KtDbTagList& t, std::string_view app, std::size_t& first,
                   std::size_t& end) {
    // first is the name group and end is one past the block's last group.
    for (std::size_t i = t.xdataStart(); i < t.size(); ++i) {
        if (t.code(i) != 1001 || !ktdbEqualNoCase(t.value(i), app))
            continue;
        first = i;
        end = i + 1;
        while (end < t.size() && t.code(end) != 1001)
            ++end;
        return true;
    }
    return false;
}

namespace {
// 1001 is excluded because it would start another application's block.
bool isXDataCode(int c) {
    return c >= 1000 && c <= 1071 && c != 1001;
}
} // namespace

// groups is cleared even when no data is found.
bool ktdbGetXData(const KtDbObject* obj, std::string_view app, KtDbTagList& groups) {
    groups.clear();
    std::size_t first = 0, end = 0;
    if (!obj || !ktdbFindXData(obj->tags(), app, first, end))
        return false;
    const KtDbTagList& t = obj->tags();
    for (std::size_t i = first + 1; i < end; ++i)
        groups.append(t.code(i), t.value(i));
    return true;
}

// Newlines are refused in the name and in every value, and an object outside a database may be
// changed without being opened for write. Every group is checked before anything changes.
Morv::ErrorStatus ktdbSetXData(KtDbObject* obj, std::string_view app, const KtDbTagList& groups) {
    if (!obj || app.empty() || app.find_first_of("\r\n") != std::string_view::npos)
        return Morv::eInvalidInput;
    if (obj->database() && !obj->isWriteEnabled())
        return Morv::eNotOpenForWrite;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!isXDataCode(groups.code(i)) ||
            groups.value(i).find_first_of("\r\n") != std::string_view::npos)
            return Morv::eInvalidInput;
    KtDbTagList& t = obj->tagsForWrite();
    std::size_t first = 0, end = 0;
    if (ktdbFindXData(t, app, first, end)) {
        // The name group stays; only the groups after it are replaced.
        t.erase(first + 1, end - first - 1);
    } else {
        first = t.size();
        t.append(1001, app);
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        t.insert(first + 1 + i, groups.code(i), groups.value(i));
    return Morv::eOk;
}

// An application with no data leaves the object unchanged and still gives eOk.
Morv::ErrorStatus ktdbRemoveXData(KtDbObject* obj, std::string_view app) {
    if (!obj)
        return Morv::eInvalidInput;
    if (obj->database() && !obj->isWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::size_t first = 0, end = 0;
    if (ktdbFindXData(obj->tags(), app, first, end))
        obj->tagsForWrite().erase(first, end - first);
    return Morv::eOk;
}

void ktdbRegisterXDataApps(KtDbDatabase* db, const KtDbTagList& t) {
    for (std::size_t i = t.xdataStart(); i < t.size(); ++i)
        if (t.code(i) == 1001)
            ktdbRegisterApp(db, t.value(i));
}

// Names come back in the order stored, duplicates included.
std::vector<std::string> ktdbXDataApps(const KtDbObject* obj) {
    std::vector<std::string> apps;
    if (!obj)
        return apps;
    const KtDbTagList& t = obj->tags();
    for (std::size_t i = t.xdataStart(); i < t.size(); ++i)
        if (t.code(i) == 1001)
            apps.emplace_back(t.value(i));
    return apps;
}
