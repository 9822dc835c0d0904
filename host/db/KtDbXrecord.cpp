#include "KtDbDictionary.h"
#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbXrecord, KtDbObject)

namespace {
constexpr std::string_view kMarker = "AcDbXrecord";
}

KtDbXrecord::KtDbXrecord() : KtDbObject("XRECORD") {
    KtDbTagList& t = tagsForWrite();
    t.append(5, "0");
    t.append(330, "0");
    t.append(100, kMarker);
    t.append(280, "1");
}

KtDbXrecord::KtDbXrecord(KtDbTagList&& groups) : KtDbObject("XRECORD") {
    tagsForWrite() = std::move(groups);
}

// The data follow the marker and the cloning flag; they may hold any code, markers
// included, so they run to the extended data rather than to the next marker.
std::size_t KtDbXrecord::dataStart() const {
    const KtDbTagList& t = tags();
    std::size_t b =
        ktdbHasSubclass(t, kMarker) ? ktdbSubclassRange(t, kMarker).begin : ktdbDataRange(t).begin;
    if (b < t.xdataStart() && t.code(b) == 280)
        ++b;
    return b;
}

KtDbTagList KtDbXrecord::data() const {
    KtDbTagList out;
    const KtDbTagList& t = tags();
    for (std::size_t i = dataStart(), n = t.xdataStart(); i < n; ++i)
        out.append(t.code(i), t.value(i));
    return out;
}

Morv::ErrorStatus KtDbXrecord::setData(const KtDbTagList& groups) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        int c = groups.code(i);
        // A handle of the record's own, the start of extended data, or a line break in a
        // value would change what the saved file says.
        if (c == 5 || c == 105 || c == 1001 || c < 0 || !ktdbIsKnownGroupCode(c))
            return Morv::eInvalidInput;
        if (groups.value(i).find_first_of("\r\n") != std::string_view::npos)
            return Morv::eInvalidInput;
    }
    KtDbTagList& t = tagsForWrite();
    if (!ktdbHasSubclass(t, kMarker)) {
        std::size_t at = ktdbDataRange(t).begin;
        t.insert(at, 100, kMarker);
        t.insert(at + 1, 280, "1");
    }
    std::size_t from = dataStart(), to = t.xdataStart();
    t.erase(from, to - from);
    for (std::size_t i = 0; i < groups.size(); ++i)
        t.insert(from + i, groups.code(i), groups.value(i));
    return Morv::eOk;
}

int KtDbXrecord::mergeStyle() const {
    const KtDbTagList& t = tags();
    std::size_t b = ktdbSubclassRange(t, kMarker).begin;
    if (b < t.xdataStart() && t.code(b) == 280)
        return static_cast<int>(t.integer(b).value_or(1));
    return 1;
}

Morv::ErrorStatus KtDbXrecord::setMergeStyle(int style) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbTagList& t = tagsForWrite();
    if (!ktdbHasSubclass(t, kMarker))
        t.insert(ktdbDataRange(t).begin, 100, kMarker);
    std::size_t b = ktdbSubclassRange(t, kMarker).begin;
    if (b < t.xdataStart() && t.code(b) == 280)
        t.set(b, ktdbFormatInt(style));
    else
        t.insert(b, 280, ktdbFormatInt(style));
    return Morv::eOk;
}
