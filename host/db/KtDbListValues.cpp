/*
 * Converts between an object's stored groups (a code and its text) and resbuf list items, and
 * between entity names and slots. An entity name holds the address of its KtDbSlot in its first
 * half and 0 in its second, so a name means something only while that slot exists. ktdbAppendItems
 * reads groups into new items: it joins a point's +10 and +20 groups into one item, resolves
 * handles to entity names and turns hex text into binary. ktdbGroupsOfItem goes the other way and
 * returns false for a value that could not be stored. Numbers are written with ktdbFormatReal and
 * ktdbFormatInt.
 */
#include "KtDbListValues.h"

#include "KtDbDatabaseImpl.h"

#include <cmath>
#include <cstring>

KtDbSlot* ktdbSlotOfName(const ktds_name name) {
    // A null pointer or a zero first half gives no slot.
    if (!name || name[0] == 0)
        return nullptr;
    return reinterpret_cast<KtDbSlot*>(static_cast<std::intptr_t>(name[0]));
}

KtDbObject* ktdbLiveObjectOfName(const ktds_name name) {
    KtDbSlot* s = ktdbSlotOfName(name);
    // A slot with no database or no object, or an erased one, counts as not live.
    if (!s || !s->db || !s->object || s->erased)
        return nullptr;
    return s->object.get();
}

static void setName(ktds_name out, const KtDbSlot* slot) {
    out[0] = slot ? static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(slot)) : 0;
    out[1] = 0;
}

Morv::ErrorStatus ktdbGetJdsName(ktds_name result, KtDbObjectId id) {
    if (!result)
        return Morv::eInvalidInput;
    setName(result, id.slot());
    // The name is written even for a null id, and the status tells the caller which case it was.
    return id.isNull() ? Morv::eNullObjectId : Morv::eOk;
}

Morv::ErrorStatus ktdbGetObjectId(KtDbObjectId& id, const ktds_name name) {
    id = KtDbObjectId(ktdbSlotOfName(name));
    return id.isNull() ? Morv::eNullObjectId : Morv::eOk;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static void setBinary(resbuf* rb, std::string_view hex) {
    // Two hex digits make one byte; an odd last digit is dropped, and the length is capped at
    // 32767 so it fits clen, a short. Example: "0AFF1" gives the two bytes 0x0A and 0xFF.
    std::size_t n = std::min<std::size_t>(hex.size() / 2, 32767);
    rb->resval.rbinary.clen = static_cast<short>(n);
    rb->resval.rbinary.buf = new char[n + 1];
    for (std::size_t i = 0; i < n; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        // A pair with a non-hex digit becomes a zero byte instead of a failure.
        rb->resval.rbinary.buf[i] = static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
    }
}

resbuf** ktdbAppendItems(const KtDbObject& obj, std::size_t first, std::size_t end, resbuf** tail) {
    const KtDbTagList& t = obj.tags();
    for (std::size_t i = first; i < end; ++i) {
        int c = t.code(i);
        KtDbRbKind kind = ktdbRbKindOf(c);
        if (kind == KtDbRbKind::kUnknown || kind == KtDbRbKind::kNone)
            continue; // no value form in a list; the group stays in the object
        resbuf* rb = new resbuf{};
        rb->restype = static_cast<short>(c);
        *tail = rb;
        tail = &rb->rbnext;
        switch (kind) {
        case KtDbRbKind::kPoint:
            rb->resval.rpoint[0] = t.real(i).value_or(0.0);
            // Example: a 10 group followed by 20 and 30 becomes one item with three values, and i
            // ends on the 30 group. A 10 followed only by 20 leaves rpoint[2] at its
            // value-initialized 0. The join stops at the first group that is not c + 10k, or at
            // end.
            for (int k = 1; k <= 2 && i + 1 < end && t.code(i + 1) == c + 10 * k; ++k)
                rb->resval.rpoint[k] = t.real(++i).value_or(0.0);
            break;
        case KtDbRbKind::kReal:
            rb->resval.rreal = t.real(i).value_or(0.0);
            break;
        case KtDbRbKind::kShort:
            // Text that does not parse becomes 0; a value too wide for the member is narrowed by
            // the cast.
            rb->resval.rint = static_cast<short>(t.integer(i).value_or(0));
            break;
        case KtDbRbKind::kLong:
            rb->resval.rlong = static_cast<std::int32_t>(t.integer(i).value_or(0));
            break;
        case KtDbRbKind::kLong64:
            rb->resval.rlong64 = t.integer(i).value_or(0);
            break;
        case KtDbRbKind::kString:
            rb->resval.rstring = ktdbNewText(t.value(i));
            break;
        case KtDbRbKind::kEname:
            // Handle text is resolved through the object's own database, so an object with no
            // database, or a handle that does not parse or is 0, gives the null id.
            setName(rb->resval.rlname, obj.idFromHandleText(t.value(i)).slot());
            break;
        case KtDbRbKind::kBinary:
            setBinary(rb, t.value(i));
            break;
        case KtDbRbKind::kNone:
        case KtDbRbKind::kUnknown:
            break;
        }
    }
    return tail;
}

static std::string hexOf(const ktds_binary& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(static_cast<std::size_t>(b.clen) * 2);
    // Each byte becomes two upper-case hex digits, high nibble first, which is the form setBinary
    // reads back.
    for (short i = 0; i < b.clen; ++i) {
        auto byte = static_cast<unsigned char>(b.buf[i]);
        s += digits[byte >> 4];
        s += digits[byte & 15];
    }
    return s;
}

bool ktdbGroupsOfItem(const resbuf* item, KtDbDatabase* db, int dims, std::vector<KtDbGroup>& out) {
    int c = item->restype;
    const auto& v = item->resval;
    switch (ktdbRbKindOf(c)) {
    case KtDbRbKind::kPoint:
        // Example: code 10 with dims 3 gives the groups 10, 20 and 30, each with its own formatted
        // real.
        for (int k = 0; k < dims; ++k) {
            // A drawing with nan or inf in it could not be read back.
            if (!std::isfinite(v.rpoint[k]))
                return false;
            out.emplace_back(c + 10 * k, ktdbFormatReal(v.rpoint[k]));
        }
        return true;
    case KtDbRbKind::kReal:
        if (!std::isfinite(v.rreal))
            return false;
        out.emplace_back(c, ktdbFormatReal(v.rreal));
        return true;
    case KtDbRbKind::kShort:
        out.emplace_back(c, ktdbFormatInt(v.rint));
        return true;
    case KtDbRbKind::kLong:
        out.emplace_back(c, ktdbFormatInt(v.rlong));
        return true;
    case KtDbRbKind::kLong64:
        out.emplace_back(c, ktdbFormatInt(v.rlong64));
        return true;
    case KtDbRbKind::kString:
        if (!v.rstring)
            return false;
        out.emplace_back(c, v.rstring);
        return true;
    case KtDbRbKind::kEname: {
        KtDbSlot* s = ktdbSlotOfName(v.rlname);
        if (s && s->db != db)
            return false; // a pointer into another drawing cannot be stored
        // A null name is stored as the handle text "0".
        out.emplace_back(c, s ? KtDbHandle(s->handle).ascii() : std::string("0"));
        return true;
    }
    case KtDbRbKind::kBinary:
        if (v.rbinary.clen < 0 || (v.rbinary.clen > 0 && !v.rbinary.buf))
            return false;
        out.emplace_back(c, hexOf(v.rbinary));
        return true;
    case KtDbRbKind::kNone:
    case KtDbRbKind::kUnknown:
        break;
    }
    // kNone and kUnknown items stand for no groups, so they cannot be stored.
    return false;
}
