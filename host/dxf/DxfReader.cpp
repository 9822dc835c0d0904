// Loads a DXF file image into a database: sections in order, tables, blocks, entities and
// objects with every group they hold, text turned into UTF-8.

#include "DxfCodePage.h"
#include "DxfFileIo.h"
#include "DxfFiler.h"
#include "DxfTagReader.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbObjectFactory.h"

#include <algorithm>
#include <new>

namespace {

// Strips spaces and tabs from both ends only, so " AC1015\t" becomes "AC1015" while inner blanks
// stay; group values are compared through this because writers pad them.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Accepts exactly "AC" plus four digits: "AC1015" passes, while "AC10", "ac1015" and "AC10X5"
// fail. This is what readHeader demands of the version before any object is read.
bool isVersionText(std::string_view v) {
    return v.size() == 6 && v.substr(0, 2) == "AC" &&
           std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only string and handle groups go through the code page; numbers are kept as read, since their
// bytes are the same in any single-byte code page.
bool isTextType(int code) {
    KtDbValueType t = ktdxfTypeOf(code);
    return t == KtDbValueType::kString || t == KtDbValueType::kHandle;
}

// The owner pointer of an object: the first 330 outside the 102 groups.
std::string_view ownerText(const KtDbTagList& t) {
    // Depth counts the 102 brace groups, and a 330 inside them is passed over. For 102
    // "{ACAD_REACTORS", 330 "1F", 102 "}", 330 "1A", depth goes 1, 0 and "1A" is returned. A
    // closing brace at depth 0 stays at 0 through the max. The scan stops at 1001, so pointers in
    // extended data are never taken.
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        int c = t.code(i);
        if (c == 102)
            depth = std::max(0, depth + (t.value(i).starts_with('{') ? 1 : -1));
        else if (c == 330 && depth == 0)
            return t.value(i);
        else if (c == 1001)
            break;
    }
    return {};
}

// Puts a database back to the empty state it had before a load began.
void resetContents(KtDbDatabase::Impl& impl) {
    // A newly built Impl supplies the starting values of the scalar fields, so they need not be
    // repeated here. The slots are cleared before the arena goes, as its comment requires.
    KtDbDatabase::Impl fresh(impl.self);
    impl.byHandle = decltype(impl.byHandle)(); // also gives back the buckets reserved
    impl.slots.clear();
    impl.arena.release(); // after the objects that lived in it
    impl.nextHandle = fresh.nextHandle;
    impl.fileName.clear();
    impl.version = fresh.version;
    impl.binary = fresh.binary;
    impl.crlf = fresh.crlf;
    impl.prologue.clear();
    impl.sections.clear();
    impl.header.clear();
    impl.classes.clear();
    impl.tables.clear();
    impl.blocks.clear();
    impl.entities.clear();
    impl.objects.clear();
    impl.warnings.clear();
}

// Reads the groups from the tag reader one at a time, holding exactly one current group in cur_.
// Every reader method starts at its first group and leaves cur_ on the first group it did not
// take.
class DxfLoader {
public:
    // name_ keeps a reference, so the name passed in must outlive the loader. released_ starts at
    // the first byte, so nothing has been released yet.
    DxfLoader(KtDbDatabase& db, std::string_view bytes, const std::string& name,
              KtDxfFileImage* image)
        : db_(db), impl_(db.impl()), rd_(bytes), name_(name), image_(image),
          released_(bytes.data()) {
        // About one object per 128 bytes of a typical drawing: the handle map is sized once
        // instead of growing through a dozen rehashes.
        impl_.byHandle.reserve(bytes.size() / 128);
    }

    bool run();
    const std::string& error() const { return error_; }
    std::vector<std::string>& warnings() { return warnings_; }

private:
    bool advance();
    bool fail(std::size_t where, const std::string& reason);
    bool failUnclosed(const std::string& what);
    bool atMarker(std::string_view marker) const {
        return have_ && cur_.code == 0 && trimmed(cur_.value) == marker;
    }
    bool atSectionEnd() const { return atMarker("ENDSEC"); }
    // True when input ended or a new SECTION or EOF shows up. The section readers stop there
    // without error, and run then reports the missing ENDSEC.
    bool atStructureEnd() const { return !have_ || atMarker("SECTION") || atMarker("EOF"); }

    void chooseEncoding();
    void appendDecoded(KtDbTagList& list, int code, std::string_view raw);
    bool readRaw(KtDbTagList& into);
    bool readHeader();
    bool readTables();
    bool readBlocks();
    bool readObjectList(std::vector<KtDbSlot*>& into, bool inEntitySection);
    KtDbSlot* readObject(bool inEntitySection, bool dimStyleRecord);
    void linkBlockRecord(KtDbBlockInfo& b);
    void checkTableCount(const KtDbTableInfo& t, std::size_t where);
    void finish();
    void warn(const std::string& text) { warnings_.push_back(name_ + ": " + text); }
    void warnMisfit();
    // Everything before the group at hand is in the database now.
    void releaseConsumed() {
        // With a step of 1 << 20, the image is trimmed only once the current group starts more
        // than 1,048,576 bytes past the last release point. This keeps releaseBefore calls rare,
        // and all of them are skipped when reading from a caller's buffer, where image_ is null.
        constexpr std::ptrdiff_t kStep = 1 << 20;
        if (image_ && have_ && cur_.start - released_ > kStep) {
            image_->releaseBefore(cur_.start);
            released_ = cur_.start;
        }
    }

    KtDbDatabase& db_;
    KtDbDatabase::Impl& impl_;
    KtDxfTagReader rd_;
    const std::string& name_;
    KtDxfFileImage* image_;
    // The lowest byte still needed; compared with cur_.start to measure how much has been read
    // since the last release.
    const char* released_;
    KtDxfCodePage codePage_;
    KtDxfTag cur_;
    bool have_ = false;
    // The position of the last group read, used for messages once input has ended and cur_ holds
    // nothing.
    std::size_t lastWhere_ = 0;
    std::string error_;
    std::vector<std::string> warnings_;
    static constexpr std::size_t kMisfitsShown = 20;
    std::size_t misfits_ = 0;

    bool encodingChosen_ = false;
    // Set from the version. When it is true, an object without a handle stops the load.
    bool handlesRequired_ = false;
    std::string version_;
    // Text read before the code page is known, held undecoded until chooseEncoding copies it into
    // the database.
    KtDbTagList rawPrologue_, rawHeader_;
    std::string section_;
    // Every section name in the order met, so that a second copy of a known section is refused.
    std::vector<std::string> seen_;
    std::vector<KtDbSlot*> unhandled_; // R12 objects without a handle

    struct Pointer {
        std::uint64_t handle;
        const KtDbSlot* from;
        int code;
    };
    std::vector<Pointer> forward_; // pointers to objects not read yet when met
    std::uint64_t lastFound_ = 0;  // most entities share their owner: look it up once
    KtDbTagList scratch_;          // an object's groups as read, reused so that reading allocates
                                   // only the exact copy each object keeps
    std::string decoded_, type_;
    std::vector<std::size_t> pointerAt_; // where the object at hand has pointers
};

// False means the reader failed, and error_ then holds its text. Reaching the end of input returns
// true with have_ false, so callers must check have_ as well as the result.
bool DxfLoader::advance() {
    if (have_)
        lastWhere_ = cur_.where;
    have_ = rd_.next(cur_);
    if (!have_ && !rd_.error().empty()) {
        error_ = rd_.error();
        return false;
    }
    if (have_ && cur_.misfit)
        warnMisfit();
    return true;
}

// A value that does not fit its group is kept as read, and typed reads see no value there;
// the first few are named, the rest counted, since one writer's habit repeats in every object.
void DxfLoader::warnMisfit() {
    // The counter keeps rising past the limit; run uses the excess for its closing summary
    // warning.
    if (++misfits_ <= kMisfitsShown)
        warn(rd_.valuePlace(cur_) + ": value " + ktdxfQuote(cur_.value) + " of group code " +
             std::to_string(cur_.code) + " " + cur_.misfit + "; kept as read");
}

// Always returns false, so a caller can write return fail(...).
bool DxfLoader::fail(std::size_t where, const std::string& reason) {
    error_ = rd_.place(where) + ": " + reason;
    return false;
}

bool DxfLoader::failUnclosed(const std::string& what) {
    // An error already set by a failed advance is kept rather than overwritten by this more
    // general one.
    if (!error_.empty())
        return false;
    return fail(have_ ? cur_.where : lastWhere_, what);
}

void DxfLoader::appendDecoded(KtDbTagList& list, int code, std::string_view raw) {
    // If decoding is refused for a value, its raw bytes are stored instead, so no group is ever
    // dropped.
    if (isTextType(code) && codePage_.decode(raw, decoded_))
        list.append(code, decoded_);
    else
        list.append(code, raw);
}

// Text before the header's end cannot be decoded until the header named its code page;
// every later section is decoded as it is read.
void DxfLoader::chooseEncoding() {
    if (encodingChosen_)
        return;
    encodingChosen_ = true;
    // The code page used when the header names none.
    std::string codePage = "ANSI_1252";
    // The bound i + 1 keeps the value after each 9 group in range. The last pair wins if a
    // variable is repeated.
    for (std::size_t i = 0; i + 1 < rawHeader_.size(); ++i) {
        if (rawHeader_.code(i) != 9)
            continue;
        std::string_view var = rawHeader_.value(i);
        if (var == "$ACADVER")
            version_ = std::string(trimmed(rawHeader_.value(i + 1)));
        else if (var == "$DWGCODEPAGE")
            codePage = std::string(trimmed(rawHeader_.value(i + 1)));
    }
    // A file without a header is of the oldest form we read.
    if (version_.empty())
        version_ = "AC1009";
    // The version strings share the "AC" prefix and four digits, so a string comparison orders
    // them. Versions from AC1012 on need handles, and from AC1021 text is UTF-8 whatever the
    // header says.
    handlesRequired_ = version_ >= "AC1012";
    if (version_ >= "AC1021") {
        codePage_.selectUtf8();
    } else if (!codePage_.select(codePage)) {
        warn("unknown code page " + ktdxfQuote(codePage) + ", read as ANSI_1252");
    }
    // The prologue and header were held raw until now; they are decoded in one pass and the raw
    // copies dropped.
    for (std::size_t i = 0; i < rawPrologue_.size(); ++i)
        appendDecoded(impl_.prologue, rawPrologue_.code(i), rawPrologue_.value(i));
    for (std::size_t i = 0; i < rawHeader_.size(); ++i)
        appendDecoded(impl_.header, rawHeader_.code(i), rawHeader_.value(i));
    rawPrologue_.clear();
    rawHeader_.clear();
}

bool DxfLoader::run() {
    // The first advance only fails on a reader error. An input with no groups at all is caught by
    // the have_ test just below.
    if (!advance())
        return false;
    if (!have_)
        return fail(1, "the file is empty");
    // Leading 999 groups are kept as a prologue, undecoded until the code page is known.
    while (have_ && cur_.code == 999) {
        rawPrologue_.append(999, cur_.value);
        if (!advance())
            return false;
    }
    for (;;) {
        if (!have_)
            return failUnclosed("the file has no EOF");
        // Each turn of this loop needs a 0 group naming SECTION or EOF, so stray groups between
        // sections end the load.
        if (cur_.code != 0 || (!atMarker("SECTION") && !atMarker("EOF")))
            return fail(cur_.where, "expected a SECTION, found group " + std::to_string(cur_.code) +
                                        " " + ktdxfQuote(cur_.value));
        if (atMarker("EOF"))
            break;
        std::size_t where = cur_.where;
        if (!advance())
            return false;
        if (!have_ || cur_.code != 2)
            return failUnclosed("a SECTION without a name");
        section_ = std::string(trimmed(cur_.value));
        if (!advance())
            return false;
        bool known = section_ == "HEADER" || section_ == "CLASSES" || section_ == "TABLES" ||
                     section_ == "BLOCKS" || section_ == "ENTITIES" || section_ == "OBJECTS";
        // Only the six known sections are checked. Any other name may repeat, and each copy keeps
        // its own entry with its groups held raw.
        if (known && std::find(seen_.begin(), seen_.end(), section_) != seen_.end())
            return fail(where, "a second " + section_ + " section");
        seen_.push_back(section_);
        // Any section other than HEADER fixes the code page now, from a header read before it or
        // from the defaults, so its text is decoded as it is read.
        if (section_ != "HEADER")
            chooseEncoding();
        impl_.sections.push_back({section_, {}});

        bool ok = false;
        if (section_ == "HEADER")
            ok = readHeader();
        else if (section_ == "CLASSES")
            ok = readRaw(impl_.classes);
        else if (section_ == "TABLES")
            ok = readTables();
        else if (section_ == "BLOCKS")
            ok = readBlocks();
        else if (section_ == "ENTITIES")
            ok = readObjectList(impl_.entities, true);
        else if (section_ == "OBJECTS")
            ok = readObjectList(impl_.objects, false);
        else
            ok = readRaw(impl_.sections.back().raw);
        // A reader that failed has already set error_; a reader that merely stopped early is
        // caught by the ENDSEC test.
        if (!ok)
            return false;
        if (!atSectionEnd())
            return failUnclosed("the " + section_ + " section has no ENDSEC");
        if (!advance())
            return false;
    }
    // Settles the code page for files that held no section at all, so that the prologue still
    // reaches the database.
    chooseEncoding();
    if (misfits_ > kMisfitsShown)
        warn(std::to_string(misfits_ - kMisfitsShown) +
             " more values that do not fit their group code, kept as read");
    finish();
    return true;
}

bool DxfLoader::readHeader() {
    // Header groups are stored raw because the code page they name is not known until the whole
    // section has been read.
    while (have_ && cur_.code != 0) {
        rawHeader_.append(cur_.code, cur_.value);
        if (!advance())
            return false;
    }
    if (encodingChosen_) {
        // A header after another section: the code page was settled without it, but the
        // version it names is still the one to write.
        for (std::size_t i = 0; i < rawHeader_.size(); ++i) {
            appendDecoded(impl_.header, rawHeader_.code(i), rawHeader_.value(i));
            // The pair is tested as a 9 group followed by its value, so "$ACADVER" must be the
            // variable name and not some other value.
            if (i > 0 && rawHeader_.code(i - 1) == 9 && rawHeader_.value(i - 1) == "$ACADVER")
                version_ = std::string(trimmed(rawHeader_.value(i)));
        }
        handlesRequired_ = version_ >= "AC1012";
        rawHeader_.clear();
    }
    // Returns at once if the branch above ran; otherwise it reads the version and code page from
    // this header.
    chooseEncoding();
    // Checked after chooseEncoding, so a file with no $ACADVER takes AC1009 and passes.
    if (!isVersionText(version_))
        return fail(lastWhere_, "unknown DXF version " + ktdxfQuote(version_));
    return true;
}

bool DxfLoader::readRaw(KtDbTagList& into) {
    // Stops at ENDSEC, or quietly at the next SECTION or EOF, leaving run to report the missing
    // ENDSEC.
    while (have_ && !atSectionEnd() && !atStructureEnd()) {
        appendDecoded(into, cur_.code, cur_.value);
        if (!advance())
            return false;
    }
    return true;
}

KtDbSlot* DxfLoader::readObject(bool inEntitySection, bool dimStyleRecord) {
    // The type is copied out first, because advance overwrites cur_ and the view into it with it.
    type_.assign(trimmed(cur_.value));
    const std::size_t typeWhere = cur_.where;
    scratch_.clear();
    pointerAt_.clear();
    std::size_t where5 = 0, where105 = 0; // lines of the first 5 and 105, for messages
    if (!advance())
        return nullptr;
    while (have_ && cur_.code != 0) {
        // Only the first 5 and first 105 are noted. Zero stands for not yet seen, and pointer
        // places are recorded as indexes into scratch_, which stay valid in the kept copy.
        if (cur_.code == 5 && !where5)
            where5 = cur_.where;
        else if (cur_.code == 105 && !where105)
            where105 = cur_.where;
        else if (cur_.code >= 320 && ktdbIsPointerCode(cur_.code))
            pointerAt_.push_back(scratch_.size());
        // When the code page is UTF-8, values are stored as read, with no decode pass.
        if (!codePage_.isUtf8() && isTextType(cur_.code) && codePage_.decode(cur_.value, decoded_))
            scratch_.append(cur_.code, decoded_);
        else
            scratch_.append(cur_.code, cur_.value);
        if (!advance())
            return nullptr;
    }
    // Straight into the drawing's bulk memory, which goes back in one piece when it closes.
    KtDbTagList groups = impl_.keep(scratch_);

    // The handle comes before the first subclass marker. A dimension style keeps it in
    // 105, since its 5 names a block; some writers use 5 there too, right at the start.
    long at = -1;
    const std::size_t n = groups.size();
    // For dimension style records, only the first three groups are searched, and a 105 there wins
    // over a 5. With groups 2, 5, 105 the handle is taken from index 2.
    if (dimStyleRecord) {
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 3) && at < 0; ++i)
            if (groups.code(i) == 105)
                at = static_cast<long>(i);
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 3) && at < 0; ++i)
            if (groups.code(i) == 5)
                at = static_cast<long>(i);
    } else {
        // Elsewhere, a 5 after the first 100 or 1001 is not taken, since past that point 5 can be
        // ordinary data.
        for (std::size_t i = 0; i < n && at < 0; ++i) {
            int c = groups.code(i);
            if (c == 100 || c == 1001)
                break;
            if (c == 5)
                at = static_cast<long>(i);
        }
    }
    std::uint64_t handle = 0;
    if (at >= 0) {
        std::string_view h = groups.value(static_cast<std::size_t>(at));
        // A handle that does not parse, or that parses to zero, fails the load; the message points
        // at the line of the group it came from.
        if (!KtDbHandle::parse(h, handle) || handle == 0) {
            fail(groups.code(static_cast<std::size_t>(at)) == 5 ? where5 : where105,
                 "handle " + ktdxfQuote(h) + " of " + type_ + " is not valid");
            return nullptr;
        }
    } else if (handlesRequired_) {
        // Only versions that require handles fail here. Older files leave handle at 0 and get a
        // slot numbered in finish.
        fail(typeWhere, type_ + " has no handle");
        return nullptr;
    }

    KtDbSlot* slot = nullptr;
    if (handle) {
        // A slot may already exist without an object; it is reused and filled. Only a slot that
        // already holds an object counts as a duplicate.
        slot = impl_.slotOf(handle);
        if (slot && slot->object) {
            fail(groups.code(static_cast<std::size_t>(at)) == 5 ? where5 : where105,
                 "handle " + KtDbHandle(handle).ascii() + " is used twice");
            return nullptr;
        }
        if (!slot)
            slot = impl_.newSlot(handle);
    } else {
        // Numbered once the whole file is read, so as not to take a handle that a later
        // object of the file holds.
        KtDbSlot& s = impl_.slots.emplace_back();
        s.db = &db_;
        slot = &s;
        // Kept in read order, so finish numbers these slots in the order they appear in the file.
        unhandled_.push_back(slot);
    }
    // Pointers back to objects already read are checked while their text is at hand; the
    // rest once the whole file is in.
    for (std::size_t k : pointerAt_) {
        const int code = groups.code(k);
        std::uint64_t h = 0;
        // Zero and unparsable values are skipped. So is the target found last, since consecutive
        // entities usually point at the same owner, which saves a lookup.
        if (!KtDbHandle::parse(groups.value(k), h) || h == 0 || h == lastFound_)
            continue;
        const KtDbSlot* target = impl_.slotOf(h);
        if (target && target->object)
            lastFound_ = h;
        else
            forward_.push_back({h, slot, code});
    }
    // The groups move into the new object; scratch_ stays allocated for the next read.
    impl_.adopt(ktdbCreateObject(type_, std::move(groups), inEntitySection, &impl_.arena), slot);
    return slot;
}

bool DxfLoader::readObjectList(std::vector<KtDbSlot*>& into, bool inEntitySection) {
    // Each object starts at the current 0 group. readObject leaves cur_ on the next 0 group, so
    // the loop advances without further calls.
    while (!atSectionEnd()) {
        if (atStructureEnd())
            return true;
        KtDbSlot* s = readObject(inEntitySection, false);
        if (!s)
            return false;
        into.push_back(s);
        releaseConsumed();
    }
    return true;
}

void DxfLoader::checkTableCount(const KtDbTableInfo& t, std::size_t where) {
    // A count is 16 bits: a table with more records than that states the most it can.
    std::int64_t count = t.table->object->tags().intOr(70, -1);
    // A count of -1 means group 70 was missing, and no warning is given. A table of 6 records
    // counting 5 warns, while a capped count with more records behind it is accepted.
    const bool saturated = count == kKtDxfMostTableCount && t.records.size() > kKtDxfMostTableCount;
    if (count >= 0 && static_cast<std::size_t>(count) != t.records.size() && !saturated)
        warn(rd_.place(where) + ": table " + t.name + " counts " + std::to_string(count) +
             " records but holds " + std::to_string(t.records.size()));
}

bool DxfLoader::readTables() {
    while (!atSectionEnd()) {
        if (atStructureEnd())
            return true;
        // The 0 group here starts the TABLE object itself, which is read like any other and named
        // from its group 2.
        if (!atMarker("TABLE"))
            return fail(cur_.where, "expected a TABLE, found " + ktdxfQuote(cur_.value));
        std::size_t where = cur_.where;
        KtDbSlot* ts = readObject(false, false);
        if (!ts)
            return false;
        KtDbTableInfo info;
        info.name = std::string(trimmed(ts->object->tags().stringOr(2, "")));
        info.table = ts;
        const bool dimStyle = info.name == "DIMSTYLE";
        // Records run until ENDTAB. The end of the section, a new section or another TABLE first
        // means this table never closed.
        while (!atMarker("ENDTAB")) {
            if (atStructureEnd() || atSectionEnd() || atMarker("TABLE"))
                return failUnclosed("the " + info.name + " table has no ENDTAB");
            KtDbSlot* r = readObject(false, dimStyle);
            if (!r)
                return false;
            info.records.push_back(r);
            releaseConsumed();
        }
        // ENDTAB is not kept as an object. Moving past it here is why any following non-0 groups
        // have nowhere to belong.
        if (!advance())
            return false;
        if (have_ && cur_.code != 0) {
            warn(rd_.place(cur_.where) + ": groups after ENDTAB were dropped");
            while (have_ && cur_.code != 0)
                if (!advance())
                    return false;
        }
        checkTableCount(info, where);
        impl_.tables.push_back(std::move(info));
    }
    return true;
}

void DxfLoader::linkBlockRecord(KtDbBlockInfo& b) {
    std::uint64_t owner = 0;
    // The owner pointer of the BLOCK entity is preferred, but only if it reaches an object read as
    // a BLOCK_RECORD.
    if (KtDbHandle::parse(ownerText(b.begin->object->tags()), owner)) {
        KtDbSlot* s = impl_.slotOf(owner);
        if (s && s->object && s->object->dxfName() == "BLOCK_RECORD") {
            b.record = s;
            return;
        }
    }
    // Otherwise the record is looked up by the block's group 2 name, which also covers files that
    // have no owner pointers.
    b.record = impl_.recordByName("BLOCK_RECORD", b.begin->object->tags().stringOr(2, ""));
}

bool DxfLoader::readBlocks() {
    while (!atSectionEnd()) {
        if (atStructureEnd())
            return true;
        if (!atMarker("BLOCK"))
            return fail(cur_.where, "expected a BLOCK, found " + ktdxfQuote(cur_.value));
        KtDbBlockInfo b;
        // The BLOCK and its closing ENDBLK are both kept as objects, unlike ENDTAB; they read as
        // entities so they get entity typing.
        b.begin = readObject(true, false);
        if (!b.begin)
            return false;
        while (!atMarker("ENDBLK")) {
            if (atStructureEnd() || atSectionEnd() || atMarker("BLOCK"))
                return failUnclosed("block " + ktdxfQuote(b.begin->object->tags().stringOr(2, "")) +
                                    " has no ENDBLK");
            KtDbSlot* e = readObject(true, false);
            if (!e)
                return false;
            b.entities.push_back(e);
            releaseConsumed();
        }
        b.end = readObject(true, false);
        if (!b.end)
            return false;
        linkBlockRecord(b);
        impl_.blocks.push_back(std::move(b));
    }
    return true;
}

void DxfLoader::finish() {
    std::uint64_t seed = 0;
    // The seed is the value after the $HANDSEED name. It only raises nextHandle, so a seed below
    // it is ignored.
    long i = impl_.headerVarIndex("$HANDSEED");
    if (i >= 0 && static_cast<std::size_t>(i + 1) < impl_.header.size() &&
        KtDbHandle::parse(impl_.header.value(static_cast<std::size_t>(i + 1)), seed))
        impl_.nextHandle = std::max(impl_.nextHandle, seed);
    // With nextHandle at 100, three objects without handles get 100, 101 and 102, taken after
    // every handle in the file is known.
    for (KtDbSlot* s : unhandled_) {
        s->handle = impl_.nextHandle++;
        impl_.byHandle.emplace(s->handle, s);
    }

    // Pointers to objects that are not there are harmless to keep; report the first few.
    constexpr std::size_t kShown = 20;
    std::size_t dangling = 0;
    // Targets still missing after the whole file are reported; those read later than their pointer
    // pass without comment.
    for (const Pointer& p : forward_) {
        const KtDbSlot* target = impl_.slotOf(p.handle);
        if (target && target->object)
            continue;
        if (++dangling <= kShown)
            warn(p.from->object->dxfName() + " " + KtDbHandle(p.from->handle).ascii() + ": group " +
                 std::to_string(p.code) + " points at " + KtDbHandle(p.handle).ascii() +
                 ", which does not exist");
    }
    if (dangling > kShown)
        warn(std::to_string(dangling - kShown) + " more pointers to missing objects");

    // The file's version, encoding form and line ends are recorded so that a later save can match
    // them.
    impl_.version = version_;
    impl_.binary = rd_.isBinary();
    impl_.crlf = rd_.crlf();
    impl_.markIndexesDirty();
}

Morv::ErrorStatus readImage(KtDbDatabase& db, std::string_view bytes, const std::string& name,
                            KtDbFileReport* report, KtDxfFileImage* image) {
    KtDbDatabase::Impl& impl = db.impl();
    // Loading only goes into a database that holds nothing. A second load is refused before
    // anything is touched.
    if (!impl.slots.empty() || !impl.sections.empty() || !impl.header.empty()) {
        if (report)
            report->error = name + ": the database already holds a drawing";
        return Morv::eInvalidInput;
    }
    std::string error;
    std::vector<std::string> warnings;
    // Memory failures and other standard exceptions become ordinary errors here, so the cleanup
    // below runs on every failure.
    try {
        DxfLoader loader(db, bytes, name, image);
        if (loader.run())
            warnings = std::move(loader.warnings());
        else
            error = loader.error();
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the file";
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        // On failure the partly read drawing is cleared, returning the database to its empty
        // state; warnings gathered so far are dropped.
        resetContents(impl);
        if (report)
            report->error = name + ": " + error;
        return Morv::eFileError;
    }
    impl.fileName = name;
    impl.warnings = warnings;
    if (report)
        report->warnings.insert(report->warnings.end(), warnings.begin(), warnings.end());
    // Files of version AC1009 and older, which includes those that had no header, are upgraded
    // after the load.
    if (impl.version <= "AC1009")
        ktdxfUpgradeFromR12(db, report);
    // Called last, so the work done by loading and by any upgrade does not count as a change.
    db.setUnmodified();
    return Morv::eOk;
}

} // namespace

Morv::ErrorStatus ktdxfReadBuffer(KtDbDatabase& db, std::string_view bytes, const std::string& name,
                                  KtDbFileReport* report) {
    // With no file image, no memory is released while reading, and the caller's bytes must stay
    // valid until this returns.
    return readImage(db, bytes, name, report, nullptr);
}

Morv::ErrorStatus ktdxfReadFile(KtDbDatabase& db, const std::string& path, KtDbFileReport* report) {
    // The image lives until readImage returns, so its bytes stay readable through the whole load
    // while the loader releases the parts already consumed.
    KtDxfFileImage image;
    std::string why;
    if (!image.read(path, why)) {
        if (report)
            report->error = path + ": " + why;
        return Morv::eFileError;
    }
    return readImage(db, image.bytes(), path, report, &image);
}
