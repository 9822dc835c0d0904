#pragma once

// The inside of the list interface: which member of a resbuf holds the value of a code,
// and the conversions between an object's groups and list items.

#include "KtDbObject.h"
#include "ktds.h"

#include <string>
#include <utility>
#include <vector>

enum class KtDbRbKind {
    kUnknown,
    kNone, // no value (-3, list brackets, nil, t)
    kReal,
    kPoint, // rpoint: the code's +10 and +20 groups follow it in the object
    kShort,
    kLong,
    kLong64,
    kString,
    kEname,
    kBinary,
};

KtDbRbKind ktdbRbKindOf(int restype);

// One group as the object stores it: its code and its text.
using KtDbGroup = std::pair<int, std::string>;

// Appends the list items of groups [first, end) of tags to *tail: points become one item,
// pointers entity names. Returns the new tail.
resbuf** ktdbAppendItems(const KtDbObject& obj, std::size_t first, std::size_t end, resbuf** tail);

// The groups that one item stands for (a point gives two or three groups; dims is how
// many the caller wants, 2 or 3). Entity names must name objects of db (or be null); false
// when an item cannot be stored.
bool ktdbGroupsOfItem(const resbuf* item, KtDbDatabase* db, int dims, std::vector<KtDbGroup>& out);

// A copy of text for a string item, allocated as ktutRelRb frees it.
char* ktdbNewText(std::string_view text);

// Entity names and slots.
KtDbSlot* ktdbSlotOfName(const ktds_name name);
// The live object of a name (not erased, backed by an object), or null.
KtDbObject* ktdbLiveObjectOfName(const ktds_name name);
