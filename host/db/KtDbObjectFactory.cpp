#include "KtDbObjectFactory.h"

std::unique_ptr<KtDbObject> ktdbCreateObject(std::string_view dxfType, KtDbTagList&& groups,
                                             bool /*inEntitySection*/) {
    auto obj = std::make_unique<KtDbObject>(dxfType);
    obj->tagsForWrite() = std::move(groups);
    return obj;
}
