/*
 * Builds the ACDBPLACEHOLDER object, either fresh with groups 5 and 330 set to "0", or from groups
 * read in, which replace its tag list whole.
 */
#include "KtDbDictionary.h"

KTRX_DEFINE_MEMBERS(KtDbPlaceHolder, KtDbObject)

KtDbPlaceHolder::KtDbPlaceHolder() : KtDbObject("ACDBPLACEHOLDER") {
    tagsForWrite().append(5, "0");
    tagsForWrite().append(330, "0");
}

KtDbPlaceHolder::KtDbPlaceHolder(KtDbTagList&& groups) : KtDbObject("ACDBPLACEHOLDER") {
    tagsForWrite() = std::move(groups);
}
