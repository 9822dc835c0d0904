/*
 * Gives callers a plain int or string read of a variable with a fallback, plus int and string
 * writes, all going through the resbuf calls ktedGetVar and ktedSetVar. The string that ktedGetVar
 * allocates is freed with delete[] on every path that receives one. ERRNO is set through the same
 * range-checked write path.
 */
#include "KtEdSysVarAccess.h"

#include "KtEdSysVar.h"

int ktedVarInt(const char* name, int fallback) {
    resbuf rb{};
    if (ktedGetVar(name, &rb) != kRtNorm)
        return fallback;
    // A real or point variable yields the fallback. A string variable also yields the fallback,
    // but its buffer is freed first.
    int value = fallback;
    if (rb.restype == kRtShort)
        value = rb.resval.rint;
    else if (rb.restype == kRtLong)
        value = rb.resval.rlong;
    else if (rb.restype == kRtStr)
        delete[] rb.resval.rstring;
    return value;
}

std::string ktedVarText(const char* name, const std::string& fallback) {
    resbuf rb{};
    if (ktedGetVar(name, &rb) != kRtNorm)
        return fallback;
    if (rb.restype != kRtStr)
        return fallback;
    std::string value = rb.resval.rstring ? rb.resval.rstring : "";
    delete[] rb.resval.rstring;
    return value;
}

int ktedSetVarInt(const char* name, int value) {
    resbuf rb{};
    rb.restype = kRtShort;
    rb.resval.rint = static_cast<short>(value);
    return ktedSetVar(name, &rb);
}

int ktedSetVarString(const char* name, const std::string& value) {
    resbuf rb{};
    rb.restype = kRtStr;
    // The string is only read during the call, so lending value's buffer is enough.
    rb.resval.rstring = const_cast<char*>(value.c_str());
    return ktedSetVar(name, &rb);
}

void ktedSetErrno(int code) {
    ktedSetVarInt("ERRNO", code);
}
