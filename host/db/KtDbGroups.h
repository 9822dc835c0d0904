#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

// Where typed accessors find and put their groups: the range of one subclass (after its 100
// marker up to the next marker or the extended data), in the order of the standard layout.
// Internal to the database.

#include "KtDbTagList.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

struct KtDbGroupRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The groups after the handle, the 102 groups and the owner, up to the extended data.
KtDbGroupRange ktdbDataRange(const KtDbTagList& t);
// The subclass's groups; with no such marker (data written without markers), the data range.
KtDbGroupRange ktdbSubclassRange(const KtDbTagList& t, std::string_view marker);
bool ktdbHasSubclass(const KtDbTagList& t, std::string_view marker);

long ktdbFindIn(const KtDbTagList& t, std::string_view marker, int code);
// Sets the first group of the code in the subclass or inserts it after the last group whose
// code comes before it in order (or first in the subclass). Returns the index written.
std::size_t ktdbSetIn(KtDbTagList& t, std::string_view marker, std::initializer_list<int> order,
                      int code, std::string_view value);
// Removes every group of the code in the subclass.
void ktdbRemoveIn(KtDbTagList& t, std::string_view marker, int code);

// Reads with a fallback when the group is missing or does not parse.
std::int64_t ktdbIntIn(const KtDbTagList& t, std::string_view marker, int code,
                       std::int64_t fallback);
// The true colour (420, 0x00RRGGBB) of a subclass, when it has one that reads.
std::optional<std::uint32_t> ktdbTrueColorIn(const KtDbTagList& t, std::string_view marker);
double ktdbRealIn(const KtDbTagList& t, std::string_view marker, int code, double fallback);
std::string_view ktdbStringIn(const KtDbTagList& t, std::string_view marker, int code,
                              std::string_view fallback);

// True when text may be a name in a drawing: not empty and free of control characters,
// which would break the line structure of a DXF file.
bool ktdbIsValidName(std::string_view name);

struct KtDbSlot;
class KtDbObject;
// The groups of another object that the database itself keeps right (an owner, a name that
// follows a rename), recorded first so that a transaction or undo can put them back.
KtDbTagList& ktdbGroupsForChange(KtDbSlot* slot);
// The live object an id names, for a setter of self that will point at it: in self's
// database (any database while self is new), not erased. Null with the reason otherwise.
KtDbObject* ktdbLiveTarget(const KtDbObject* self, KtDbObjectId id, Morv::ErrorStatus& es);
// The same for a record of a symbol table of the given DXF type; gives its name.
Morv::ErrorStatus ktdbCheckRecord(const KtDbObject* self, KtDbObjectId id, std::string_view type,
                                  std::string& name);
// Gives a new object its handle: group 5 (105 for a DIMSTYLE record) at the front.
void ktdbWriteHandle(KtDbObject* obj);

// The groups of one application's extended data: [first, end) from its 1001 group.
bool ktdbFindXData(const KtDbTagList& t, std::string_view app, std::size_t& first,
                   std::size_t& end);

class KtDbDatabase;
// Registers every application whose extended data an object joining the database carries,
// so that the saved file names each of them in its APPID table.
void ktdbRegisterXDataApps(KtDbDatabase* db, const KtDbTagList& t);
