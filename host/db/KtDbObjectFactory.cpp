/*
 * Turns a DXF type name and its groups into an object of the matching class. A "TABLE" picks its
 * table class from the value of group 2. Other names are looked up in a fixed list of record,
 * dictionary, layout and block types. A name not in that list becomes a generic entity when it was
 * read in the entity section, or a plain object holding the groups otherwise. Every path goes
 * through construct, which places the object in an arena when one is given and on the heap when
 * not.
 */
#include "KtDbObjectFactory.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayout.h"
#include "KtDbLinetypeTableRecord.h"

#include <array>
#include <string_view>

namespace {
using Maker = std::unique_ptr<KtDbObject> (*)(KtDbTagList&&, KtDbArena*);

// Without an arena the object comes from make_unique. With one, it is built by placement new in
// memory taken from the arena, at the size and alignment of T. It is then marked as in bulk memory
// before the unique_ptr wraps it, so heap objects never carry that mark.
template <class T, class... Args>
std::unique_ptr<KtDbObject> construct(KtDbArena* arena, Args&&... args) {
    if (!arena)
        return std::make_unique<T>(std::forward<Args>(args)...);
    T* obj = new (arena->allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    KtDbObjectAccess::markInBulkMemory(obj);
    return std::unique_ptr<KtDbObject>(obj);
}

// A lambda without captures converts to the plain function pointer Maker, so each class T gets one
// small function that moves the groups into its KtDbTagList constructor.
template <class T> Maker make() {
    return [](KtDbTagList&& g, KtDbArena* arena) { return construct<T>(arena, std::move(g)); };
}

struct NamedMaker {
    std::string_view name;
    Maker make;
};

// The maker of a type name, or null. Most objects of a drawing are of types without a class
// of their own (LINE, CIRCLE, ...); a few comparisons of lengths turn them away sooner than
// hashing the name.
template <std::size_t N>
Maker find(const std::array<NamedMaker, N>& makers, std::string_view name) {
    // The scan runs in table order and the first equal name wins. An empty name, such as a TABLE
    // without group 2, matches no entry.
    for (const NamedMaker& m : makers)
        if (m.name.size() == name.size() && m.name == name)
            return m.make;
    return nullptr;
}

// These nine table classes are keyed by the record type held in group 2 of a TABLE. The array is a
// function-local static, so it is built once, on the first call.
const std::array<NamedMaker, 9>& tableMakers() {
    static const std::array<NamedMaker, 9> m = {{{"LAYER", make<KtDbLayerTable>()},
                                                 {"LTYPE", make<KtDbLinetypeTable>()},
                                                 {"BLOCK_RECORD", make<KtDbBlockTable>()},
                                                 {"STYLE", make<KtDbTextStyleTable>()},
                                                 {"VPORT", make<KtDbViewportTable>()},
                                                 {"VIEW", make<KtDbViewTable>()},
                                                 {"UCS", make<KtDbUCSTable>()},
                                                 {"APPID", make<KtDbRegAppTable>()},
                                                 {"DIMSTYLE", make<KtDbDimStyleTable>()}}};
    return m;
}

// The record types repeat the table keys but map to record classes here, because this list is
// searched with the object's own DXF type and not with group 2.
const std::array<NamedMaker, 18>& objectMakers() {
    static const std::array<NamedMaker, 18> m = {
        {{"LAYER", make<KtDbLayerTableRecord>()},
         {"LTYPE", make<KtDbLinetypeTableRecord>()},
         {"BLOCK_RECORD", make<KtDbBlockTableRecord>()},
         {"STYLE", make<KtDbTextStyleTableRecord>()},
         {"VPORT", make<KtDbViewportTableRecord>()},
         {"VIEW", make<KtDbViewTableRecord>()},
         {"UCS", make<KtDbUCSTableRecord>()},
         {"APPID", make<KtDbRegAppTableRecord>()},
         {"DIMSTYLE", make<KtDbDimStyleTableRecord>()},
         {"DICTIONARY", make<KtDbDictionary>()},
         {"ACDBDICTIONARYWDFLT", make<KtDbDictionaryWithDefault>()},
         {"XRECORD", make<KtDbXrecord>()},
         {"ACDBPLACEHOLDER", make<KtDbPlaceHolder>()},
         {"LAYOUT", make<KtDbLayout>()},
         {"BLOCK", make<KtDbBlockBegin>()},
         {"ENDBLK", make<KtDbBlockEnd>()},
         {"INSERT", make<KtDbBlockReference>()},
         {"VIEWPORT", make<KtDbViewport>()}}};
    return m;
}
} // namespace

std::unique_ptr<KtDbObject> ktdbCreateObject(std::string_view dxfType, KtDbTagList&& groups,
                                             bool inEntitySection, KtDbArena* arena) {
    // findData gives a negative index when group 2 is missing, and the name is then left empty.
    // For example, group 2 "LAYER" gives a KtDbLayerTable, while "FOO" or no group 2 gives a
    // generic KtDbSymbolTable that keeps all its groups.
    if (dxfType == "TABLE") {
        long i = groups.findData(2);
        std::string_view name =
            i < 0 ? std::string_view() : groups.value(static_cast<std::size_t>(i));
        if (Maker m = find(tableMakers(), name))
            return m(std::move(groups), arena);
        return construct<KtDbSymbolTable>(arena, std::move(groups));
    }
    if (Maker m = find(objectMakers(), dxfType))
        return m(std::move(groups), arena);
    // KtDbEntity takes the type and the groups together. The plain object's constructor takes only
    // the type, so its groups are moved in afterwards through tagsForWrite.
    if (inEntitySection)
        return construct<KtDbEntity>(arena, dxfType, std::move(groups));
    auto obj = construct<KtDbObject>(arena, dxfType);
    obj->tagsForWrite() = std::move(groups);
    return obj;
}
