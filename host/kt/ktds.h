#pragma once

// The list interface of the drawing database: objects seen as chains of group-code items
// (resbuf), named by entity names (ktds_name). Programs that read and write drawing data
// as lists (layer data, layer states, extended data) use these calls; every chain that a
// call returns belongs to the caller and is freed with ktutRelRb.

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <cstdint>

class KtDbDatabase;

// An entity name: [0] holds the object's slot (its id), [1] is 0. A zero name is the null name.
typedef std::int64_t ktds_name[2];

// The value of a binary item: clen bytes at buf (allocated with new[]).
struct ktds_binary {
    short clen;
    char* buf;
};

// One item of a list. restype is a DXF group code or one of the kRt value-type codes below;
// it decides which member of resval holds the value. Strings are UTF-8, allocated with new[].
struct resbuf {
    resbuf* rbnext;
    short restype;
    union {
        double rreal;
        double rpoint[3];
        short rint;
        std::int32_t rlong;
        std::int64_t rlong64;
        char* rstring;
        ktds_name rlname;
        ktds_binary rbinary;
    } resval;
};

// Result codes of the list calls.
constexpr int kRtNorm = 5100;   // done
constexpr int kRtNone = 5000;   // no input
constexpr int kRtError = -5001; // failed
constexpr int kRtCan = -5002;   // cancelled
constexpr int kRtKword = -5005; // a keyword was given

// Value-type codes, used as restype where an item has no group code of its own.
constexpr short kRtReal = 5001;
constexpr short kRtPoint = 5002;
constexpr short kRtShort = 5003;
constexpr short kRtStr = 5005;
constexpr short kRtEname = 5006;
constexpr short kRt3dPoint = 5009;
constexpr short kRtLong = 5010;
constexpr short kRtLb = 5016; // list begins
constexpr short kRtLe = 5017; // list ends
constexpr short kRtNil = 5019;
constexpr short kRtDxf0 = 5020; // stands for group 0 in ktutBuildList, whose list ends at 0
constexpr short kRtT = 5021;

// ---- Lists -----------------------------------------------------------------------------

// A new zeroed item of the given type, or null when the type is unknown.
resbuf* ktutNewRb(int restype);
// Builds a chain from (code, value) pairs ending with a 0 code. The C type of each value
// follows the code: double for reals, const double* for points, int for 16-bit integers
// and flags (290-299), std::int32_t for 32-bit integers, std::int64_t for 64-bit integers,
// const char* for strings and handle texts (5, 105, 1005), const std::int64_t* (a
// ktds_name) for entity names and object pointers, const ktds_binary* for binary data;
// -3, kRtLb, kRtLe, kRtNil and kRtT take no value; kRtDxf0 takes the type name and
// becomes group 0. Returns null for an unknown code or a null string.
resbuf* ktutBuildList(int restype, ...);
// Frees a chain with its strings and binary data. Returns kRtNorm.
int ktutRelRb(resbuf* rb);

// ---- Entity names and the working database ---------------------------------------------

Morv::ErrorStatus ktdbGetJdsName(ktds_name result, KtDbObjectId id);
Morv::ErrorStatus ktdbGetObjectId(KtDbObjectId& id, const ktds_name name);
// The database of the calls that take no entity name (tables, named objects, RegApp,
// EntMake). The editor sets it to the current document's database.
void ktdbSetWorkingDatabase(KtDbDatabase* db);
KtDbDatabase* ktdbWorkingDatabase();

// ---- Objects as lists ------------------------------------------------------------------

// The object's list: -1 name, 0 type, 5 handle, then its groups as stored, with object
// pointers as entity names and points as one item. Null for an erased or unknown name.
resbuf* ktdbEntGet(const ktds_name name);
// As ktdbEntGet, followed by -3 and the extended data of the applications named in apps
// (a chain of strings; "*" names all).
resbuf* ktdbEntGetX(const ktds_name name, const resbuf* apps);
// Changes the object named by the list's -1 item to what the list says.
int ktdbEntMod(const resbuf* list);
// Makes a new object from a list that starts with its type (group 0): a table record in
// its table, a dictionary or xrecord owned as its 330 says, an entity in model space.
int ktdbEntMake(const resbuf* list);
// As ktdbEntMake, and gives the new object's name; a dictionary or xrecord may have no
// owner, until ktdbDictAdd gives it one.
int ktdbEntMakeX(const resbuf* list, ktds_name result);
// Erases the object, or unerases an erased one.
int ktdbEntDel(const ktds_name name);

// ---- Tables and dictionaries -----------------------------------------------------------

// The list of the named record of a table ("LAYER", "LTYPE", "BLOCK", ...); with setNext,
// ktdbTblNext goes on after it. For "BLOCK" the list is the block's BLOCK entity.
resbuf* ktdbTblSearch(const char* table, const char* name, int setNext);
// The next record's list (the first with rewind), skipping erased records; null at the end.
resbuf* ktdbTblNext(const char* table, int rewind);
int ktdbNamedObjDict(ktds_name result);
// The list of the object stored under key; with setNext, ktdbDictNext goes on after it.
resbuf* ktdbDictSearch(const ktds_name dict, const char* key, int setNext);
resbuf* ktdbDictNext(const ktds_name dict, int rewind);
// Stores the object under key; the dictionary becomes its owner. kRtNorm on success.
int ktdbDictAdd(const ktds_name dict, const char* key, const ktds_name obj);
// Takes the entry out of the dictionary; the object stays as it is (erase it or add it
// elsewhere).
int ktdbDictRemove(const ktds_name dict, const char* key);
// Registers an application name in the working database; kRtError when it is present.
int ktdbRegApp(const char* appName);
