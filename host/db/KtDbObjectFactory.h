#pragma once

#include "KtDbObject.h"

#include <memory>

class KtDbArena;

// Makes the object of the right class for a DXF type and its groups (for "TABLE" the class
// follows group 2). Types without a class of their own become plain KtDbObject (or
// KtDbEntity for entities), which keeps every group. With an arena the object is made in it
// (groups should then be there too, see KtDbDatabase::Impl::keep), and the arena's owner
// keeps it until the object is gone.
std::unique_ptr<KtDbObject> ktdbCreateObject(std::string_view dxfType, KtDbTagList&& groups,
                                             bool inEntitySection, KtDbArena* arena = nullptr);
