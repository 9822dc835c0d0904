#pragma once

#include "KtDbObjectId.h"
#include "ktds.h"

#include <string>
#include <vector>

// System variables. Names compare without regard to case.
//
// ktedGetVar fills result (its restype and value; a string value is allocated with new[]
// and belongs to the caller) and returns kRtNorm, or kRtError for an unknown name or when
// the variable lives in a drawing and there is none. ktedSetVar returns kRtNorm, or
// kRtError for an unknown name, a read-only variable, a value of the wrong type or out of
// range, or a refused value ("CLAYER" naming a missing or frozen layer). Every accepted
// value is announced to the editor reactors (sysVarWillChange, sysVarChanged).
int ktedGetVar(const char* varName, resbuf* result);
int ktedSetVar(const char* varName, const resbuf* value);

// Where a variable keeps its value.
enum class KtEdSysVarStore {
    kDrawing, // the current drawing's header variable of the same name with a leading '$'
    kUser,    // the user's settings: kept across sessions and drawings
    kSession, // this run of the host only
};

// One entry of the variable table.
struct KtEdSysVarInfo {
    const char* name;      // as the table spells it ("CLAYER", "LayerDlgMode")
    short type;            // kRtShort or kRtStr
    KtEdSysVarStore store; //
    bool readOnly;         //
    int minValue;          // the range of an integer variable
    int maxValue;          //
};

// The variable of that name, or null; and the whole table, in alphabetical order.
const KtEdSysVarInfo* ktedFindSysVar(const char* varName);
std::vector<const KtEdSysVarInfo*> ktedSysVars();

// The value as the command line shows it, and a value typed at the command line (an
// integer for an integer variable). Same results as ktedGetVar/ktedSetVar.
int ktedGetVarText(const char* varName, std::string& text);
int ktedSetVarText(const char* varName, const std::string& text);

// The floating VIEWPORT that is current in the current drawing's active paper layout
// (CVPORT 2 or more); the null id in model space, on the sheet or without a drawing.
KtDbObjectId ktedGetCurViewportObjectId();
