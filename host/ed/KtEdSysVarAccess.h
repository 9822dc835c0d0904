#pragma once

#include <string>

// Short forms of ktedGetVar/ktedSetVar for the editor's own code.
int ktedVarInt(const char* name, int fallback);
std::string ktedVarText(const char* name, const std::string& fallback);
// kRtNorm or the refusal of ktedSetVar.
int ktedSetVarInt(const char* name, int value);
int ktedSetVarString(const char* name, const std::string& value);
// "ERRNO": why the last prompt or call failed (7: a pick found nothing, 52: Enter).
void ktedSetErrno(int code);
