/*
 * Builds name-and-groups resbuf lists from objects, deletes or restores objects by name, and holds
 * the working database pointer for the process. objectList emits a -1 item with the name, then a 0
 * item with the DXF type, then every group before the extended data. With ktdbEntGetX it then adds
 * each requested application's extended data, with a single -3 item before the first one.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbListValues.h"

namespace {
KtDbDatabase* g_workingDatabase = nullptr;

// Links a zeroed node at *tail and moves tail to that node's next link, so the list is built in
// order without walking it.
resbuf* newItem(resbuf**& tail, int code) {
    resbuf* rb = new resbuf{};
    rb->restype = static_cast<short>(code);
    *tail = rb;
    tail = &rb->rbnext;
    return rb;
}

bool appRequested(const resbuf* apps, std::string_view name) {
    for (const resbuf* a = apps; a; a = a->rbnext) {
        if (ktdbRbKindOf(a->restype) != KtDbRbKind::kString || !a->resval.rstring)
            continue;
        std::string_view want = a->resval.rstring;
        // A "*" request matches every application. Other names compare case-insensitively, and
        // non-string request items are ignored.
        if (want == "*" || ktdbEqualNoCase(want, name))
            return true;
    }
    return false;
}

resbuf* objectList(const ktds_name name, const resbuf* apps, bool withXdata) {
    KtDbObject* obj = ktdbLiveObjectOfName(name);
    if (!obj)
        return nullptr;
    resbuf* head = nullptr;
    resbuf** tail = &head;
    resbuf* self = newItem(tail, -1);
    self->resval.rlname[0] = name[0];
    newItem(tail, 0)->resval.rstring = ktdbNewText(obj->dxfName());
    const KtDbTagList& t = obj->tags();
    std::size_t xdata = t.xdataStart();
    tail = ktdbAppendItems(*obj, 0, xdata, tail);
    if (!withXdata)
        return head;
    bool marked = false;
    // Each block runs from its 1001 group to the next 1001 or the end. When no block is requested,
    // no -3 item is emitted.
    for (std::size_t i = xdata; i < t.size();) {
        std::size_t end = i + 1;
        while (end < t.size() && t.code(end) != 1001)
            ++end;
        if (appRequested(apps, t.value(i))) {
            if (!marked)
                newItem(tail, -3);
            marked = true;
            tail = ktdbAppendItems(*obj, i, end, tail);
        }
        i = end;
    }
    return head;
}
} // namespace

void ktdbSetWorkingDatabase(KtDbDatabase* db) {
    g_workingDatabase = db;
}

KtDbDatabase* ktdbWorkingDatabase() {
    return g_workingDatabase;
}

resbuf* ktdbEntGet(const ktds_name name) {
    return objectList(name, nullptr, false);
}

resbuf* ktdbEntGetX(const ktds_name name, const resbuf* apps) {
    return objectList(name, apps, true);
}

int ktdbEntDel(const ktds_name name) {
    KtDbSlot* s = ktdbSlotOfName(name);
    if (!s || !s->db || !s->object)
        return kRtError;
    KtDbObject* obj = nullptr;
    if (ktdbOpenObject(obj, KtDbObjectId(s), KtDb::kForWrite, true) != Morv::eOk)
        return kRtError;
    // Passes the opposite of the slot's erased flag, so an erased object is restored and a live
    // one is erased.
    Morv::ErrorStatus es = obj->erase(!s->erased);
    obj->close();
    return es == Morv::eOk ? kRtNorm : kRtError;
}
