#pragma once

#include "KtDbObject.h"

#include <string>
#include <string_view>
#include <vector>

// Extended data: after an object's own groups, each application's data start with its 1001
// name and run to the next 1001. Application names compare without regard to case.

// The groups of one application, without its 1001; false when the object has none.
bool ktdbGetXData(const KtDbObject* obj, std::string_view app, KtDbTagList& groups);
// Replaces the application's groups in place, or appends them after the other applications.
// The object must be writable. Registering the application is the caller's affair.
Morv::ErrorStatus ktdbSetXData(KtDbObject* obj, std::string_view app, const KtDbTagList& groups);
// eOk also when there was nothing to remove.
Morv::ErrorStatus ktdbRemoveXData(KtDbObject* obj, std::string_view app);
// The applications in the order the data hold them.
std::vector<std::string> ktdbXDataApps(const KtDbObject* obj);
