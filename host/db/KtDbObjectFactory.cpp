#include "KtDbObjectFactory.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayout.h"
#include "KtDbLinetypeTableRecord.h"

#include <functional>
#include <unordered_map>

namespace {
using Maker = std::function<std::unique_ptr<KtDbObject>(KtDbTagList&&)>;

template <class T> Maker make() {
    return [](KtDbTagList&& g) { return std::make_unique<T>(std::move(g)); };
}

const std::unordered_map<std::string_view, Maker>& tableMakers() {
    static const std::unordered_map<std::string_view, Maker> m = {
        {"LAYER", make<KtDbLayerTable>()},
        {"LTYPE", make<KtDbLinetypeTable>()},
        {"BLOCK_RECORD", make<KtDbBlockTable>()},
        {"STYLE", make<KtDbTextStyleTable>()},
        {"VPORT", make<KtDbViewportTable>()},
        {"VIEW", make<KtDbViewTable>()},
        {"UCS", make<KtDbUCSTable>()},
        {"APPID", make<KtDbRegAppTable>()},
        {"DIMSTYLE", make<KtDbDimStyleTable>()}};
    return m;
}

const std::unordered_map<std::string_view, Maker>& objectMakers() {
    static const std::unordered_map<std::string_view, Maker> m = {
        {"LAYER", make<KtDbLayerTableRecord>()},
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
        {"VIEWPORT", make<KtDbViewport>()}};
    return m;
}
} // namespace

std::unique_ptr<KtDbObject> ktdbCreateObject(std::string_view dxfType, KtDbTagList&& groups,
                                             bool inEntitySection) {
    if (dxfType == "TABLE") {
        long i = groups.findData(2);
        std::string_view name =
            i < 0 ? std::string_view() : groups.value(static_cast<std::size_t>(i));
        auto it = tableMakers().find(name);
        if (it != tableMakers().end())
            return it->second(std::move(groups));
        return std::make_unique<KtDbSymbolTable>(std::move(groups));
    }
    auto it = objectMakers().find(dxfType);
    if (it != objectMakers().end())
        return it->second(std::move(groups));
    if (inEntitySection)
        return std::make_unique<KtDbEntity>(dxfType, std::move(groups));
    auto obj = std::make_unique<KtDbObject>(dxfType);
    obj->tagsForWrite() = std::move(groups);
    return obj;
}
