/*
 * Maps result-buffer type codes to the member of a resbuf that holds their value, and builds and
 * frees linked lists of resbufs. ktdbRbKindOf first settles the fixed list codes and then falls
 * back to the group-code value type. ktutNewRb, ktutBuildList, takeValue and ktutRelRb all go
 * through it, so the kind used to fill an item is the same kind used to free it. ktutBuildList
 * reads code and value pairs from its variable arguments until a zero code. On a bad code or value
 * it frees what it built so far and returns null. Strings and binary buffers are allocated with
 * new[] and released by ktutRelRb.
 */
#include "KtDbListValues.h"
#include "KtDbTagList.h"

#include <cstdarg>
#include <cstring>

static bool isPointCode(int c) {
    return (c >= 10 && c <= 18) || (c >= 110 && c <= 112) || c == 210 || (c >= 1010 && c <= 1013);
}

// Codes this switch names are the fixed list codes; every other code goes on to the group-code
// tables below. Example: a known group code whose value type is kBool gives kShort, so its value
// lives in rint.
KtDbRbKind ktdbRbKindOf(int c) {
    switch (c) {
    case -1:
    case -2:
    case -5:
        return KtDbRbKind::kEname;
    case -3:
        return KtDbRbKind::kNone;
    case -4:
        return KtDbRbKind::kString;
    case kRtReal:
        return KtDbRbKind::kReal;
    case kRtPoint:
    case kRt3dPoint:
        return KtDbRbKind::kPoint;
    case kRtShort:
        return KtDbRbKind::kShort;
    case kRtLong:
        return KtDbRbKind::kLong;
    case kRtStr:
    case kRtDxf0:
        return KtDbRbKind::kString;
    case kRtEname:
        return KtDbRbKind::kEname;
    case kRtLb:
    case kRtLe:
    case kRtNil:
    case kRtT:
        return KtDbRbKind::kNone;
    default:
        break;
    }
    // Any other negative code, or a group code the tables do not know, has no value member and is
    // refused by the callers.
    if (c < 0 || !ktdbIsKnownGroupCode(c))
        return KtDbRbKind::kUnknown;
    // Point codes are checked before the value-type switch, so they become one rpoint item and not
    // a single real.
    if (isPointCode(c))
        return KtDbRbKind::kPoint;
    switch (ktdbValueTypeOf(c)) {
    case KtDbValueType::kString:
        return KtDbRbKind::kString;
    case KtDbValueType::kReal:
        return KtDbRbKind::kReal;
    case KtDbValueType::kInt16:
    case KtDbValueType::kBool:
        return KtDbRbKind::kShort;
    case KtDbValueType::kInt32:
        return KtDbRbKind::kLong;
    case KtDbValueType::kInt64:
        return KtDbRbKind::kLong64;
    case KtDbValueType::kBinary:
        return KtDbRbKind::kBinary;
    case KtDbValueType::kHandle:
        // The object's own handle and extended-data handles are text; the rest point at
        // objects and are entity names in a list.
        return ktdbIsPointerCode(c) && c != 1005 ? KtDbRbKind::kEname : KtDbRbKind::kString;
    }
    // Reached only if the value type holds a value the switch does not name.
    return KtDbRbKind::kUnknown;
}

// Code 0 is let through even when ktdbRbKindOf gives kUnknown for it, which matches ktutRelRb
// treating a code-0 item as a string. The value-initialized resbuf starts with null pointers, so
// freeing it untouched deletes nothing.
resbuf* ktutNewRb(int restype) {
    if (ktdbRbKindOf(restype) == KtDbRbKind::kUnknown && restype != 0)
        return nullptr;
    resbuf* rb = new resbuf{};
    rb->restype = static_cast<short>(restype);
    return rb;
}

// The copy is made with new[] and ends in a NUL, because a string_view need not be terminated;
// ktutRelRb frees it with delete[].
char* ktdbNewText(std::string_view text) {
    char* p = new char[text.size() + 1];
    text.copy(p, text.size());
    p[text.size()] = '\0';
    return p;
}

// Reads one value of the item's kind from the argument list; false when it is unusable.
static bool takeValue(resbuf* rb, KtDbRbKind kind, va_list& ap) {
    // Each case consumes exactly one variadic argument, of the type the caller must pass for that
    // kind; a wrong type would throw off every later code in the list.
    switch (kind) {
    case KtDbRbKind::kNone:
        return true;
    case KtDbRbKind::kReal:
        rb->resval.rreal = va_arg(ap, double);
        return true;
    case KtDbRbKind::kPoint: {
        const double* p = va_arg(ap, const double*);
        if (!p)
            return false;
        // A 2D point (kRtPoint) has two values; reading a third could run off the caller's array.
        int n = rb->restype == kRtPoint ? 2 : 3;
        for (int i = 0; i < n; ++i)
            rb->resval.rpoint[i] = p[i];
        return true;
    }
    case KtDbRbKind::kShort:
        // A short passed through ... arrives promoted to int, so it is read as int and then
        // narrowed.
        rb->resval.rint = static_cast<short>(va_arg(ap, int));
        return true;
    case KtDbRbKind::kLong:
        rb->resval.rlong = va_arg(ap, std::int32_t);
        return true;
    case KtDbRbKind::kLong64:
        rb->resval.rlong64 = va_arg(ap, std::int64_t);
        return true;
    case KtDbRbKind::kString: {
        const char* s = va_arg(ap, const char*);
        if (!s)
            return false;
        rb->resval.rstring = ktdbNewText(s);
        return true;
    }
    case KtDbRbKind::kEname: {
        const std::int64_t* n = va_arg(ap, const std::int64_t*);
        // A null pointer gives a null entity name (both halves 0) instead of a failure.
        rb->resval.rlname[0] = n ? n[0] : 0;
        rb->resval.rlname[1] = n ? n[1] : 0;
        return true;
    }
    case KtDbRbKind::kBinary: {
        const ktds_binary* b = va_arg(ap, const ktds_binary*);
        if (!b || b->clen < 0 || (b->clen > 0 && !b->buf))
            return false;
        rb->resval.rbinary.clen = b->clen;
        rb->resval.rbinary.buf = new char[static_cast<std::size_t>(b->clen) + 1];
        if (b->clen > 0)
            std::memcpy(rb->resval.rbinary.buf, b->buf, static_cast<std::size_t>(b->clen));
        return true;
    }
    case KtDbRbKind::kUnknown:
        break;
    }
    return false;
}

resbuf* ktutBuildList(int restype, ...) {
    va_list ap;
    va_start(ap, restype);
    resbuf* head = nullptr;
    resbuf** tail = &head;
    // The first code is the named parameter, and each later code is read after the value of the
    // item before it; a zero code ends the list. Example: ktutBuildList(kRtShort, 5, kRtStr, "A",
    // 0) gives two items.
    for (int code = restype; code != 0; code = va_arg(ap, int)) {
        KtDbRbKind kind = ktdbRbKindOf(code);
        if (kind == KtDbRbKind::kUnknown) {
            ktutRelRb(head);
            head = nullptr;
            break;
        }
        resbuf* rb = new resbuf{};
        // kRtDxf0 is stored as code 0, which ktutRelRb frees as a string, the kind it was read
        // with.
        rb->restype = static_cast<short>(code == kRtDxf0 ? 0 : code);
        *tail = rb;
        tail = &rb->rbnext;
        if (!takeValue(rb, kind, ap)) {
            rb->restype = kRtNil; // holds nothing to free
            ktutRelRb(head);
            head = nullptr;
            break;
        }
    }
    va_end(ap);
    return head;
}

int ktutRelRb(resbuf* rb) {
    while (rb) {
        resbuf* next = rb->rbnext;
        // Code-0 items are strings, since kRtDxf0 is stored as 0; every other item is freed by the
        // kind of its code, so only string and binary items own memory.
        KtDbRbKind kind = rb->restype == 0 ? KtDbRbKind::kString : ktdbRbKindOf(rb->restype);
        if (kind == KtDbRbKind::kString)
            delete[] rb->resval.rstring;
        else if (kind == KtDbRbKind::kBinary)
            delete[] rb->resval.rbinary.buf;
        delete rb;
        rb = next;
    }
    return kRtNorm;
}
