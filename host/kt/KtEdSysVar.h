#pragma once

#include "KtDbObjectId.h"
#include "KtGePoint3d.h"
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

// Typed forms of ktedGetVar/ktedSetVar, for callers that know what a variable holds. A read
// fills value and returns kRtNorm; it returns kRtError and leaves value as it was for an
// unknown name, a drawing variable without a drawing, or a variable of another type (an
// integer is not read as a real, nor a real as an integer). A write returns what ktedSetVar
// returns for the same value, and kRtError for a variable of another type.
int ktedGetVarInt(const char* varName, int& value);
int ktedGetVarReal(const char* varName, double& value);
int ktedGetVarString(const char* varName, std::string& value); // UTF-8
int ktedGetVarPoint(const char* varName, KtGePoint3d& value);
int ktedSetVarInt(const char* varName, int value);
int ktedSetVarReal(const char* varName, double value);
int ktedSetVarString(const char* varName, const std::string& value);
int ktedSetVarPoint(const char* varName, const KtGePoint3d& value);

// Where a variable keeps its value.
enum class KtEdSysVarStore {
    kDrawing, // the current drawing's header variable of the same name with a leading '$'
    kUser,    // the user's settings: kept across sessions and drawings
    kSession, // this run of the host only
};

// One entry of the variable table.
struct KtEdSysVarInfo {
    const char* name;      // as the table spells it ("CLAYER", "LayerDlgMode")
    short type;            // kRtShort, kRtReal, kRt3dPoint or kRtStr
    KtEdSysVarStore store; //
    bool readOnly;         //
    int minValue;          // the range of an integer variable
    int maxValue;          //
};

// The variable of that name, or null; and the whole table, in alphabetical order.
const KtEdSysVarInfo* ktedFindSysVar(const char* varName);
std::vector<const KtEdSysVarInfo*> ktedSysVars();

// The value as the command line shows it, and a value typed at the command line (an
// integer for an integer variable, a number for a real, "x,y" or "x,y,z" for a point).
// Same results as ktedGetVar/ktedSetVar.
int ktedGetVarText(const char* varName, std::string& text);
int ktedSetVarText(const char* varName, const std::string& text);

// The floating VIEWPORT that is current in the current drawing's active paper layout
// (CVPORT 2 or more); the null id in model space, on the sheet or without a drawing.
KtDbObjectId ktedGetCurViewportObjectId();
