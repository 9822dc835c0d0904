/*
 * Records changes to one document's database and undoes them. While a command is open, the
 * controller is registered as a change recorder; for each object it keeps the state from before
 * that object's first change, and it keeps the header as it was before the header's first change.
 * beginCommand and endCommand nest, and only the outermost pair opens and closes a group. At the
 * close, changes that changed nothing are trimmed, the group goes on the undo stack and the redo
 * stack is cleared. Sub-command marks split the open group into segments that can be undone while
 * the command still runs. Mark groups on the undo stack stop undo, and back removes them.
 */
#include "MorvUndoController.h"

#include "KtApDocManager.h"
#include "KtDbDatabaseImpl.h"
#include "KtEdEditorReactor.h"
#include "KtEdSysVar.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace {

// What changed after one mark of a command (the first: since the command began): each
// object's state before its first change there, and the header before its first change.
struct Segment {
    // Holds each changed slot once, in the order of its first change, so undo can walk it
    // backwards.
    std::vector<KtDbSlot*> order;
    std::unordered_map<KtDbSlot*, KtDbObjectState> before;
    std::optional<KtDbTagList> header;

    bool empty() const { return order.empty() && !header; }
    void keep(KtDbSlot* s, KtDbObjectState st) {
        // emplace ignores a slot that is already there, so only the earliest state is kept and
        // order gets each slot once.
        if (before.emplace(s, std::move(st)).second)
            order.push_back(s);
    }
};

// One command's changes, or an UNDO Mark between commands.
struct Group {
    std::string name;
    bool isMark = false;
    std::vector<Segment> segments;
    // Filled by undo: the states to put back on redo.
    std::vector<std::pair<KtDbSlot*, KtDbObjectState>> after;
    // Gives each slot's position in after, so a slot that several segments touched still gets one
    // entry.
    std::unordered_map<KtDbSlot*, std::size_t> afterIndex;
    std::optional<KtDbTagList> headerAfter;

    bool empty() const {
        return std::all_of(segments.begin(), segments.end(),
                           [](const Segment& s) { return s.empty(); });
    }
};

} // namespace

// Data is the recorder itself: while listening, the database calls willChange, wasAdded and
// willChangeHeader on it.
struct MorvUndoController::Data : KtDbChangeRecorder {
    KtDbDatabase* db = nullptr;
    int depth = 0; // nesting of beginCommand
    Group open;    // the running command's group while depth > 0
    std::vector<Group> undoStack;
    std::vector<Group> redoStack;
    bool undoing = false;
    bool listening = false;

    Segment& top() { return open.segments.back(); }

    void willChange(KtDbSlot* s) override {
        // Changes made by undo or redo, and changes made outside any command, are not recorded.
        if (undoing || depth == 0)
            return;
        if (!top().before.count(s))
            top().keep(s, KtDbDatabase::Impl::captureState(s));
    }
    void wasAdded(KtDbSlot* s) override {
        if (undoing || depth == 0)
            return;
        KtDbObjectState st;
        // A new object is recorded as not having existed, so unchanged treats it as no change only
        // if it is erased again.
        st.existed = false;
        top().keep(s, std::move(st));
    }
    void willChangeHeader() override {
        if (undoing || depth == 0)
            return;
        if (!top().header)
            top().header = db->impl().header;
    }

    void listen(bool on) {
        // This keeps the recorder from being added twice or removed when it is absent.
        if (on == listening)
            return;
        auto& rs = db->impl().recorders;
        if (on)
            rs.push_back(this);
        else
            rs.erase(std::remove(rs.begin(), rs.end(), this), rs.end());
        listening = on;
    }

    // Sets the undoing flag of the controller and of the database for a scope, so that
    // objects report isUndoing and nothing that reactors do meanwhile is recorded.
    struct UndoingScope {
        Data& d;
        explicit UndoingScope(Data& data) : d(data) {
            d.undoing = true;
            d.db->impl().undoing = true;
            ++d.db->impl().changes;
        }
        ~UndoingScope() {
            d.undoing = false;
            d.db->impl().undoing = false;
        }
    };

    void putBackHeader(KtDbTagList header);
    void undoSegment(Segment& seg, Group* forRedo);
    void undoGroup(Group& g);
    void redoGroup(Group& g);
    void dropUnchanged(Segment& seg);
};

// Header variables that the variable table keeps in the drawing are announced to the
// editor reactors when undo or redo changes them, as a set would.
void MorvUndoController::Data::putBackHeader(KtDbTagList header) {
    // The values of the variables kept in the drawing are read before the header is swapped, so
    // only those whose value really differs afterwards are announced.
    std::vector<std::pair<const char*, std::optional<std::string>>> old;
    for (const KtEdSysVarInfo* v : ktedSysVars())
        if (v->store == KtEdSysVarStore::kDrawing)
            old.emplace_back(v->name, db->headerVar(std::string("$") + v->name));
    std::vector<const char*> changed;
    db->impl().header = std::move(header);
    for (auto& [name, before] : old)
        if (db->headerVar(std::string("$") + name) != before)
            changed.push_back(name);
    for (const char* name : changed) {
        // Each changed variable gets will-change and then changed, in that order, as a set would
        // send them.
        ktedEditor()->fireSysVarWillChange(name);
        ktedEditor()->fireSysVarChanged(name, true);
    }
}

static bool unchanged(const KtDbSlot* s, const KtDbObjectState& before) {
    // A slot with no object counts as unchanged and is skipped.
    if (!s->object)
        return true;
    if (!before.existed)
        return s->erased;
    // An object that existed before counts as unchanged only if both its erased flag and its
    // groups match.
    return s->erased == before.erased && s->object->tags() == before.groups;
}

// An object opened for write and closed as it was is no change a user could undo.
void MorvUndoController::Data::dropUnchanged(Segment& seg) {
    std::erase_if(seg.order, [&](KtDbSlot* s) {
        // seg.before[s] already exists, because every slot in order went in through keep.
        if (!unchanged(s, seg.before[s]))
            return false;
        seg.before.erase(s);
        return true;
    });
    // The header entry is dropped when the header now equals the copy taken.
    if (seg.header && *seg.header == db->impl().header)
        seg.header.reset();
}

void MorvUndoController::Data::undoSegment(Segment& seg, Group* forRedo) {
    KtDbDatabase::Impl& impl = db->impl();
    // Objects are put back in the reverse order of their first change.
    for (auto it = seg.order.rbegin(); it != seg.order.rend(); ++it) {
        KtDbSlot* s = *it;
        const KtDbObjectState& before = seg.before[s];
        // An aborted transaction inside the command may have put it back already; undo
        // then has nothing to do or report for it.
        if (unchanged(s, before))
            continue;
        if (forRedo) {
            // Later segments were undone first, so the first state kept is the latest.
            auto& after = forRedo->after;
            // e.g. a slot changed in segments 1 and 2: segment 2 is undone first and stores the
            // latest state, and segment 1 finds the slot in afterIndex and takes no new copy.
            auto [at, isNew] = forRedo->afterIndex.emplace(s, after.size());
            if (isNew)
                after.emplace_back(s, KtDbDatabase::Impl::captureState(s));
            // This is written again for each segment, so the value that stays comes from the
            // earliest segment that touched the slot: true when the object did not exist before
            // it.
            after[at->second].second.reappend = !before.existed;
        }
        impl.restoreState(s, before);
    }
    if (seg.header) {
        // Likewise, the header for redo is taken from the latest segment that changed it.
        if (forRedo && !forRedo->headerAfter)
            forRedo->headerAfter = impl.header;
        putBackHeader(*seg.header);
    }
}

void MorvUndoController::Data::undoGroup(Group& g) {
    UndoingScope scope(*this);
    // Redo data from an earlier undo is cleared before fresh states are taken.
    g.after.clear();
    g.afterIndex.clear();
    g.headerAfter.reset();
    for (auto it = g.segments.rbegin(); it != g.segments.rend(); ++it)
        undoSegment(*it, &g);
}

void MorvUndoController::Data::redoGroup(Group& g) {
    UndoingScope scope(*this);
    KtDbDatabase::Impl& impl = db->impl();
    // The states are restored in the reverse of the order they were taken in.
    for (auto it = g.after.rbegin(); it != g.after.rend(); ++it)
        impl.restoreState(it->first, it->second);
    if (g.headerAfter)
        putBackHeader(*g.headerAfter);
    // These are cleared so that the next undo of this group takes them again.
    g.after.clear();
    g.afterIndex.clear();
    g.headerAfter.reset();
}

MorvUndoController::MorvUndoController(KtDbDatabase* db) : d_(std::make_unique<Data>()) {
    d_->db = db;
}

MorvUndoController::~MorvUndoController() {
    // Unregistering keeps the database from holding a pointer to a destroyed recorder.
    d_->listen(false);
}

KtDbDatabase* MorvUndoController::database() const {
    return d_->db;
}

void MorvUndoController::beginCommand(const std::string& globalName) {
    // A nested begin only raises the depth; the outer command's group collects every change.
    if (d_->depth++ > 0)
        return;
    // A fresh group starts with one segment, which holds the changes made before the first mark.
    d_->open = Group();
    d_->open.name = globalName;
    d_->open.segments.emplace_back();
    d_->listen(true);
}

void MorvUndoController::endCommand() {
    // An extra endCommand at depth 0 is ignored, and inner ends only lower the depth.
    if (d_->depth == 0 || --d_->depth > 0)
        return;
    d_->listen(false);
    Group g = std::move(d_->open);
    d_->open = Group();
    for (Segment& seg : g.segments)
        d_->dropUnchanged(seg);
    // A command that changed nothing leaves no entry, and the redo stack stays as it was.
    if (g.empty())
        return;
    d_->undoStack.push_back(std::move(g));
    // New work throws away what could have been redone.
    d_->redoStack.clear();
}

void MorvUndoController::cancelCommand() {
    // Cancelling keeps and records the changes just as a normal end does; nothing is rolled back
    // here.
    endCommand();
}

bool MorvUndoController::inCommand() const {
    return d_->depth > 0;
}

Morv::ErrorStatus MorvUndoController::putSubCommandKnote() {
    if (d_->depth == 0)
        return Morv::eInvalidInput;
    // Starts a new segment; changes from now on are kept in it.
    d_->open.segments.emplace_back();
    return Morv::eOk;
}

int MorvUndoController::subCommandKnoteCount() const {
    // The first segment is not a mark, e.g. begin followed by two marks makes 3 segments and a
    // count of 2.
    return d_->depth == 0 ? 0 : static_cast<int>(d_->open.segments.size()) - 1;
}

Morv::ErrorStatus MorvUndoController::undoInCommand(int marks, bool removeMarks) {
    int available = subCommandKnoteCount();
    if (available == 0)
        return Morv::eInvalidInput;
    // A negative count means one mark, a count of 0 is refused, and larger counts are cut to what
    // exists: marks=5 with 2 available gives n=2.
    int n = std::min(marks < 0 ? 1 : marks, available);
    if (n == 0)
        return Morv::eInvalidInput;
    Data::UndoingScope scope(*d_);
    auto& segs = d_->open.segments;
    for (int i = 0; i < n; ++i) {
        // Segments are undone from the last one backwards.
        Segment& seg = segs[segs.size() - 1 - static_cast<std::size_t>(i)];
        d_->undoSegment(seg, nullptr);
        // The emptied segment stays as a mark unless removeMarks takes it away.
        seg = Segment();
    }
    // At most size-1 segments are removed, so the first segment always stays.
    if (removeMarks)
        segs.resize(segs.size() - static_cast<std::size_t>(n));
    return Morv::eOk;
}

int MorvUndoController::undo(int count) {
    int done = 0;
    // Undo stops at a mark group, and marks never go to the redo stack.
    while (done < count && !d_->undoStack.empty() && !d_->undoStack.back().isMark) {
        Group g = std::move(d_->undoStack.back());
        d_->undoStack.pop_back();
        d_->undoGroup(g);
        // The undone group goes to the redo stack along with the states it took for redo.
        d_->redoStack.push_back(std::move(g));
        ++done;
    }
    return done;
}

int MorvUndoController::redo(int count) {
    int done = 0;
    // The redo stack holds no marks, so only count and emptiness stop it.
    while (done < count && !d_->redoStack.empty()) {
        Group g = std::move(d_->redoStack.back());
        d_->redoStack.pop_back();
        d_->redoGroup(g);
        d_->undoStack.push_back(std::move(g));
        ++done;
    }
    return done;
}

int MorvUndoController::undoableCount() const {
    // Marks are not counted.
    return static_cast<int>(std::count_if(d_->undoStack.begin(), d_->undoStack.end(),
                                          [](const Group& g) { return !g.isMark; }));
}

int MorvUndoController::redoableCount() const {
    return static_cast<int>(d_->redoStack.size());
}

std::string MorvUndoController::undoableCommandName(int index) const {
    for (auto it = d_->undoStack.rbegin(); it != d_->undoStack.rend(); ++it)
        if (!it->isMark && index-- == 0)
            return it->name;
    return {};
}

void MorvUndoController::mark() {
    Group m;
    m.isMark = true;
    // A mark does not clear the redo stack.
    d_->undoStack.push_back(std::move(m));
}

int MorvUndoController::back() {
    // Asking for the whole stack size undoes every group down to the nearest mark or to the
    // bottom.
    int done = undo(static_cast<int>(d_->undoStack.size()));
    // Undo stops at a mark; Back takes the mark away too.
    if (!d_->undoStack.empty())
        d_->undoStack.pop_back();
    return done;
}

bool MorvUndoController::hasMark() const {
    return std::any_of(d_->undoStack.begin(), d_->undoStack.end(),
                       [](const Group& g) { return g.isMark; });
}

void MorvUndoController::clear() {
    d_->undoStack.clear();
    d_->redoStack.clear();
}

bool MorvUndoController::isUndoing() const {
    return d_->undoing;
}

MorvUndoController* curDocUndoController() {
    // Null when no document is current.
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    return doc ? doc->undoController() : nullptr;
}
