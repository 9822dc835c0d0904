#include "KtDbListEdit.h"

#include "KtDbDatabaseImpl.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

bool ktdbHasEntityMarker(const KtDbTagList& t) {
    std::size_t end = t.xdataStart();
    for (std::size_t i = 0; i < end; ++i)
        if (t.code(i) == 100 && t.value(i) == "AcDbEntity")
            return true;
    return false;
}

bool ktdbSplitList(const resbuf* list, KtDbListParts& p) {
    bool inHead = true;
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        int c = rb->restype;
        if (c == -3) {
            p.hasXdata = true;
            for (rb = rb->rbnext; rb; rb = rb->rbnext)
                p.xdata.push_back(rb);
            break;
        }
        if (c == -1) {
            if (!p.nameItem)
                p.nameItem = rb;
            continue;
        }
        if (c == 0) {
            if (!p.type)
                p.type = rb->resval.rstring;
            continue;
        }
        if (c < 0 || c == 5 || c == 105)
            continue; // the handle is the database's to give
        if (c == 102 && rb->resval.rstring && rb->resval.rstring[0] == '{') {
            p.head.push_back(rb);
            for (rb = rb->rbnext; rb; rb = rb->rbnext) {
                p.head.push_back(rb);
                if (rb->restype == 102)
                    break;
            }
            if (!rb)
                return false; // an unclosed 102 group
            continue;
        }
        if (inHead && c == 330) {
            inHead = false;
            p.owner = rb;
            continue;
        }
        inHead = false;
        if (c >= 1000 || ktdbRbKindOf(c) == KtDbRbKind::kUnknown)
            return false;
        p.data.push_back(rb);
    }
    return true;
}

std::size_t ktdbHeadEnd(const KtDbTagList& t) {
    std::size_t i = 0, n = t.size();
    while (i < n && (t.code(i) == 5 || t.code(i) == 105))
        ++i;
    while (i < n && t.code(i) == 102 && t.value(i).starts_with("{")) {
        while (i < n && !(t.code(i) == 102 && t.value(i) == "}"))
            ++i;
        if (i < n)
            ++i;
    }
    if (i < n && t.code(i) == 330)
        ++i;
    return i;
}

bool ktdbXdataBlocksOfList(const std::vector<const resbuf*>& items, KtDbDatabase* db,
                           std::vector<KtDbXdataBlock>& out) {
    for (const resbuf* rb : items) {
        int c = rb->restype;
        if (c == 1001) {
            if (!rb->resval.rstring || !db || !db->impl().recordByName("APPID", rb->resval.rstring))
                return false; // extended data of an unregistered application
            out.push_back({rb->resval.rstring, {}});
            out.back().groups.emplace_back(1001, rb->resval.rstring);
            continue;
        }
        if (out.empty() || c < 1000 || c > 1071)
            return false;
        if (c == 1005) {
            std::uint64_t h = 0;
            if (!rb->resval.rstring || (!KtDbHandle::parse(rb->resval.rstring, h) &&
                                        std::string_view(rb->resval.rstring) != "0"))
                return false;
        }
        if (!ktdbGroupsOfItem(rb, db, 3, out.back().groups))
            return false;
    }
    return true;
}

namespace {

// A stretch of the object's data: the groups after a subclass marker (or, first, the data
// before any marker).
struct Segment {
    std::string_view marker; // empty for the stretch before the first marker
    long markerAt;           // index of the marker (begin - 1)
    std::size_t begin;
    std::size_t end;
};

// What the merge does to the object's original groups.
struct MergePlan {
    std::unordered_map<std::size_t, std::vector<KtDbGroup>> replace; // first group -> new groups
    std::vector<bool> covered;                                       // replaced by a point item
    std::map<long, std::vector<KtDbGroup>> insertAfter;              // anchor -> new groups
    std::vector<bool> dropped;
};

// The order in which writers put the groups of a subclass, for placing a group that the
// object lacks. Only what lists commonly add is listed.
const std::vector<int>* standardOrder(std::string_view marker) {
    static const std::vector<int> layer{2, 70, 62, 420, 430, 6, 290, 370, 390, 347, 348};
    static const std::vector<int> linetype{2, 70, 3, 72, 73, 40};
    static const std::vector<int> entity{67, 410, 8, 6, 347, 62, 420, 430, 440, 390, 370, 48, 60};
    if (marker == "AcDbLayerTableRecord")
        return &layer;
    if (marker == "AcDbLinetypeTableRecord")
        return &linetype;
    if (marker == "AcDbEntity")
        return &entity;
    return nullptr;
}

long rankIn(const std::vector<int>& order, int code) {
    auto it = std::find(order.begin(), order.end(), code);
    return it == order.end() ? -1 : it - order.begin();
}

std::vector<Segment> segmentsOf(const KtDbTagList& t, std::size_t dataBegin, std::size_t dataEnd) {
    std::vector<Segment> segs{{{}, static_cast<long>(dataBegin) - 1, dataBegin, dataEnd}};
    for (std::size_t i = dataBegin; i < dataEnd; ++i)
        if (t.code(i) == 100) {
            segs.back().end = i;
            segs.push_back({t.value(i), static_cast<long>(i), i + 1, dataEnd});
        }
    return segs;
}

// Where a group the object lacks goes when the list placed nothing before it in the same
// stretch: after the groups that precede it in the standard order, else at the stretch's end.
long defaultAnchor(const KtDbTagList& t, const Segment& seg, int code) {
    const std::vector<int>* order = standardOrder(seg.marker);
    long rank = order ? rankIn(*order, code) : -1;
    if (rank < 0)
        return seg.end > seg.begin ? static_cast<long>(seg.end) - 1 : seg.markerAt;
    long anchor = seg.markerAt;
    for (std::size_t i = seg.begin; i < seg.end; ++i) {
        long r = rankIn(*order, t.code(i));
        if (r >= 0 && r < rank)
            anchor = static_cast<long>(i);
    }
    return anchor;
}

// For a list without subclass markers: the stretch where a group of this code belongs.
std::size_t homeSegment(const std::vector<Segment>& segs, int code) {
    for (std::size_t s = 0; s < segs.size(); ++s)
        if (const std::vector<int>* order = standardOrder(segs[s].marker))
            if (rankIn(*order, code) >= 0)
                return s;
    return segs.size() - 1;
}

// Places the items of a list (or of one part of it) into the plan: the n-th item of a code
// replaces the n-th group of that code in [from, to); an item the object lacks goes after
// the group placed before it, so that a list keeps its order.
class Placer {
public:
    Placer(const KtDbTagList& t, const std::vector<Segment>& segs, KtDbDatabase* db,
           bool flatPoints, MergePlan& plan)
        : t_(t), segs_(segs), db_(db), flat_(flatPoints), plan_(plan) {}

    bool place(const std::vector<const resbuf*>& items, std::size_t from, std::size_t to,
               long fixedSegment) {
        // A few items (the changed groups of one record, as a rule) are found by a walk of
        // the stretch each; many through a table of where each code is.
        constexpr std::size_t kFewItems = 8;
        const bool few = items.size() <= kFewItems;
        std::unordered_map<int, std::vector<std::size_t>> where;
        if (!few)
            for (std::size_t i = from; i < to; ++i)
                where[t_.code(i)].push_back(i);
        // The n-th group of code c in [from, to), or -1.
        auto nthOf = [&](int c, std::size_t nth) -> long {
            if (!few) {
                auto found = where.find(c);
                return found != where.end() && nth < found->second.size()
                           ? static_cast<long>(found->second[nth])
                           : -1;
            }
            for (std::size_t i = from; i < to; ++i)
                if (t_.code(i) == c && nth-- == 0)
                    return static_cast<long>(i);
            return -1;
        };
        std::unordered_map<int, std::size_t> seen;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const resbuf* rb = items[k];
            int c = rb->restype;
            std::size_t nth = 0;
            if (few) {
                for (std::size_t j = 0; j < k; ++j)
                    nth += items[j]->restype == c;
            } else {
                nth = seen[c]++;
            }
            const long at = nthOf(c, nth);
            std::size_t seg =
                fixedSegment >= 0 ? static_cast<std::size_t>(fixedSegment) : homeSegment(segs_, c);
            bool ok = at >= 0 ? replace(rb, static_cast<std::size_t>(at), to) : insert(rb, seg);
            if (!ok)
                return false;
        }
        return true;
    }

private:
    const KtDbTagList& t_;
    const std::vector<Segment>& segs_;
    KtDbDatabase* db_;
    bool flat_;
    MergePlan& plan_;
    long last_ = -1;                     // the group the last item went to or after
    std::size_t lastSegment_ = SIZE_MAX; // and its stretch

    std::size_t segmentOf(std::size_t i) const {
        std::size_t s = 0;
        while (s + 1 < segs_.size() && segs_[s + 1].begin <= i)
            ++s;
        return s;
    }

    bool replace(const resbuf* rb, std::size_t at, std::size_t to) {
        int c = rb->restype, dims = 3;
        if (ktdbRbKindOf(c) == KtDbRbKind::kPoint) {
            // Write back exactly the coordinates the object stores.
            dims = 1;
            while (dims < 3 && at + dims < to && t_.code(at + dims) == c + 10 * dims)
                ++dims;
        }
        std::vector<KtDbGroup> groups;
        if (!ktdbGroupsOfItem(rb, db_, dims, groups))
            return false;
        for (std::size_t k = 1; k < groups.size(); ++k)
            plan_.covered[at + k] = true;
        last_ = static_cast<long>(at + groups.size() - 1);
        lastSegment_ = segmentOf(at);
        plan_.replace[at] = std::move(groups);
        return true;
    }

    bool insert(const resbuf* rb, std::size_t seg) {
        std::vector<KtDbGroup> groups;
        if (!ktdbGroupsOfItem(rb, db_, flat_ ? 2 : 3, groups))
            return false;
        if (seg != lastSegment_)
            last_ = defaultAnchor(t_, segs_[seg], rb->restype);
        lastSegment_ = seg;
        auto& list = plan_.insertAfter[last_];
        list.insert(list.end(), groups.begin(), groups.end());
        return true;
    }
};

// Pairs each part of the list (split at its subclass markers) with the object's stretch
// under the same marker. A list without markers is matched against all the data.
bool planData(const KtDbTagList& t, std::size_t dataBegin, std::size_t dataEnd,
              const std::vector<const resbuf*>& data, KtDbDatabase* db, bool flatPoints,
              MergePlan& plan) {
    std::vector<Segment> segs = segmentsOf(t, dataBegin, dataEnd);
    Placer placer(t, segs, db, flatPoints, plan);
    bool listHasMarkers =
        std::any_of(data.begin(), data.end(), [](const resbuf* rb) { return rb->restype == 100; });
    if (!listHasMarkers)
        return placer.place(data, dataBegin, dataEnd, -1);

    std::size_t seg = 0;
    std::vector<const resbuf*> part;
    for (std::size_t k = 0; k <= data.size(); ++k) {
        if (k < data.size() && data[k]->restype != 100) {
            part.push_back(data[k]);
            continue;
        }
        if (!placer.place(part, segs[seg].begin, segs[seg].end, static_cast<long>(seg)))
            return false;
        part.clear();
        if (k == data.size())
            break;
        const char* name = data[k]->resval.rstring;
        do
            ++seg;
        while (seg < segs.size() && (!name || segs[seg].marker != name));
        if (seg >= segs.size())
            return false; // a subclass the object does not have
    }
    return true;
}

// The colour of a layer or an entity is what its 62, 420 and 430 say together: a list that
// sets the index without a true colour, or a true colour without a book, leaves none of
// the dropped kind behind.
void planColour(const KtDbTagList& t, std::size_t dataBegin, std::size_t dataEnd,
                const std::vector<const resbuf*>& data, MergePlan& plan) {
    bool has62 = false, has420 = false, has430 = false;
    for (const resbuf* rb : data) {
        has62 = has62 || rb->restype == 62;
        has420 = has420 || rb->restype == 420;
        has430 = has430 || rb->restype == 430;
    }
    if (!has62 && !has420)
        return;
    for (std::size_t i = dataBegin; i < dataEnd; ++i)
        if ((t.code(i) == 420 && !has420) || (t.code(i) == 430 && !has430))
            plan.dropped[i] = true;
}

void emit(KtDbTagList& out, const std::vector<KtDbGroup>& groups) {
    for (const KtDbGroup& g : groups)
        out.append(g.first, g.second);
}

KtDbTagList applyPlan(const KtDbTagList& t, std::size_t dataEnd, const MergePlan& plan) {
    KtDbTagList out;
    out.reserve(t.size() + 8, 0);
    if (auto it = plan.insertAfter.find(-1); it != plan.insertAfter.end())
        emit(out, it->second);
    for (std::size_t i = 0; i < dataEnd; ++i) {
        if (auto r = plan.replace.find(i); r != plan.replace.end())
            emit(out, r->second);
        else if (!plan.covered[i] && !plan.dropped[i])
            out.append(t.code(i), t.value(i));
        if (auto it = plan.insertAfter.find(static_cast<long>(i)); it != plan.insertAfter.end())
            emit(out, it->second);
    }
    return out;
}

// An xrecord's data is a free list: the list's items after the subclass marker replace all
// of the object's (a list that gives no data, only extended data, leaves them). The cloning flag (a
// 280 first after the marker) stays unless the list gives one in its place.
bool buildXrecordData(const KtDbTagList& t, std::size_t dataBegin, std::size_t dataEnd,
                      const std::vector<const resbuf*>& data, KtDbDatabase* db, KtDbTagList& out) {
    std::size_t keep = dataBegin;
    for (std::size_t i = dataBegin; i < dataEnd; ++i)
        if (t.code(i) == 100 && t.value(i) == "AcDbXrecord") {
            keep = i + 1;
            break;
        }
    std::size_t first = 0;
    for (std::size_t k = 0; k < data.size(); ++k)
        if (data[k]->restype == 100 && data[k]->resval.rstring &&
            std::string_view(data[k]->resval.rstring) == "AcDbXrecord")
            first = k + 1;
    bool listGivesFlag = first < data.size() && data[first]->restype == 280;
    if (!listGivesFlag && keep < dataEnd && t.code(keep) == 280 && keep > dataBegin &&
        t.code(keep - 1) == 100)
        ++keep;
    for (std::size_t i = 0; i < keep; ++i)
        out.append(t.code(i), t.value(i));
    std::vector<KtDbGroup> groups;
    for (std::size_t k = first; k < data.size(); ++k)
        if (!ktdbGroupsOfItem(data[k], db, 3, groups))
            return false;
    emit(out, groups);
    return true;
}

// Each application named after -3 gets the list's data in place of its own (none when the
// list gives only its name); other applications keep theirs.
void mergeXdata(const KtDbTagList& t, std::size_t xdataBegin,
                const std::vector<KtDbXdataBlock>& blocks, KtDbTagList& out) {
    std::vector<KtDbXdataBlock> have;
    for (std::size_t i = xdataBegin; i < t.size(); ++i) {
        if (t.code(i) == 1001)
            have.push_back({std::string(t.value(i)), {}});
        if (!have.empty())
            have.back().groups.emplace_back(t.code(i), std::string(t.value(i)));
    }
    for (const KtDbXdataBlock& b : blocks) {
        auto same = [&](const KtDbXdataBlock& h) { return ktdbEqualNoCase(h.app, b.app); };
        auto it = std::find_if(have.begin(), have.end(), same);
        if (it == have.end())
            have.push_back(b);
        else
            it->groups = b.groups;
    }
    for (const KtDbXdataBlock& h : have)
        if (h.groups.size() > 1)
            emit(out, h.groups);
}

} // namespace

bool ktdbMergeList(const KtDbObject& obj, const KtDbListParts& parts, KtDbDatabase* db,
                   KtDbTagList& out) {
    const KtDbTagList& t = obj.tags();
    std::size_t dataEnd = t.xdataStart();
    std::size_t dataBegin = std::min(ktdbHeadEnd(t), dataEnd);
    out.clear();
    if (obj.dxfName() == "XRECORD" && !parts.data.empty()) {
        if (!buildXrecordData(t, dataBegin, dataEnd, parts.data, db, out))
            return false;
    } else {
        MergePlan plan;
        plan.covered.assign(t.size(), false);
        plan.dropped.assign(t.size(), false);
        bool flatPoints = obj.dxfName() == "LWPOLYLINE";
        if (!planData(t, dataBegin, dataEnd, parts.data, db, flatPoints, plan))
            return false;
        if (obj.dxfName() == "LAYER" || ktdbHasEntityMarker(t))
            planColour(t, dataBegin, dataEnd, parts.data, plan);
        out = applyPlan(t, dataEnd, plan);
    }
    std::vector<KtDbXdataBlock> blocks;
    if (parts.hasXdata && !ktdbXdataBlocksOfList(parts.xdata, db, blocks))
        return false;
    mergeXdata(t, dataEnd, blocks, out);
    return true;
}

bool ktdbNamesExist(KtDbDatabase* db, std::string_view type, const KtDbListParts& parts,
                    const KtDbTagList& groups) {
    auto gives = [&](int code) {
        return std::any_of(parts.data.begin(), parts.data.end(),
                           [&](const resbuf* rb) { return rb->restype == code; });
    };
    bool entity = ktdbHasEntityMarker(groups);
    bool layer = type == "LAYER";
    auto exists = [&](std::string_view table, int code) {
        long i = groups.findData(code);
        if (i < 0)
            return true;
        std::string_view name = groups.value(static_cast<std::size_t>(i));
        if (entity && (ktdbEqualNoCase(name, "BYLAYER") || ktdbEqualNoCase(name, "BYBLOCK")))
            return true;
        return db->impl().recordByName(table, name) != nullptr;
    };
    if ((entity || layer) && gives(6) && !exists("LTYPE", 6))
        return false;
    return !(entity && gives(8) && !exists("LAYER", 8));
}
