#pragma once

#include "KtDbObject.h"

#include <memory>

// Makes the object of the right class for a DXF type and its groups (for "TABLE" the class
// follows group 2). Types without a class of their own become plain KtDbObject (or
// KtDbEntity for entities), which keeps every group.
std::unique_ptr<KtDbObject> ktdbCreateObject(std::string_view dxfType, KtDbTagList&& groups,
                                             bool inEntitySection);
