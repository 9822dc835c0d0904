// make-sample OUT.dxf: writes the sample drawing, the ground floor plan of a small office,
// and beside it the site plan that the floor plan attaches as an external reference.
// Everything is made through the database's programming interface, so the sample also
// shows that a drawing built in code saves as a complete DXF file.
#include "KtCmColor.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayout.h"
#include "KtDbLinetypeTableRecord.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A point in the drawing plane, in millimetres; the entity helpers write z as 0 wherever they
// write one.
struct Point {
    double x, y;
};

// Stops at the first failure and keeps what failed, so main can say it.
struct Failure {
    // The failed step and its status number; main prints it as the only message.
    std::string what;
};

// Turns any status other than eOk into a Failure that names the step, such as "naming layer A-GRID
// (status N)". The first error therefore unwinds the whole build back to main.
void check(Morv::ErrorStatus es, const std::string& what) {
    if (es != Morv::eOk)
        throw Failure{what + " (status " + std::to_string(static_cast<int>(es)) + ")"};
}

// Opens an object for the life of a scope.
template <class T> class Open {
public:
    // When the open fails, the constructor throws, so no Open object exists and its destructor
    // does not run.
    Open(KtDbObjectId id, KtDb::OpenMode mode, const std::string& what) {
        check(ktdbOpenObject(obj_, id, mode), "opening " + what);
    }
    // Closes at scope end, so an object opened at the top of a function stays open, for write if
    // opened so, until the function returns.
    ~Open() {
        if (obj_)
            obj_->close();
    }
    // A copy would close the same object twice, so an Open can be neither copied nor assigned.
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    T* operator->() const { return obj_; }
    T* get() const { return obj_; }

private:
    T* obj_ = nullptr;
};

// One layer to create. The four flags default to on, thawed, unlocked and plotting. An entry names
// trailing flags in this order only as far as it changes them: "A-WALL-DEMO" gives just off =
// true.
struct LayerDef {
    const char* name;
    int color;         // index colour, or 0 with rgb set
    // Packed as 0xRRGGBB and split by shifts in addLayers. A non-zero value takes the place of
    // color, so 0xA0A0A0 gives 160, 160, 160.
    std::uint32_t rgb; // 0: none
    const char* book;  // "BOOK$NAME" for a book colour
    const char* linetype;
    int lineweight; // hundredths of a millimetre, -3 default
    const char* description;
    bool off = false, frozen = false, locked = false, plot = true;
};

// The layers, in a discipline-major-minor scheme.
const std::vector<LayerDef>& layerDefs() {
    // Built once on the first call; each caller gets a reference to that one vector.
    static const std::vector<LayerDef> defs = {
        {"A-GRID", 8, 0, nullptr, "CENTER", 13, "Structural grid lines"},
        {"A-GRID-IDEN", 7, 0, nullptr, "Continuous", 18, "Grid bubbles and labels"},
        {"A-WALL-EXTR", 7, 0, nullptr, "Continuous", 50, "Exterior walls"},
        {"A-WALL-INTR", 2, 0, nullptr, "Continuous", 35, "Interior partitions"},
        {"A-WALL-PATT", 0, 0xA0A0A0, nullptr, "Continuous", 0, "Wall fill"},
        {"A-WALL-DEMO", 1, 0, nullptr, "DASHED", 25, "Walls to be removed", true},
        {"A-DOOR", 4, 0, nullptr, "Continuous", 25, "Doors and swings"},
        {"A-DOOR-IDEN", 4, 0, nullptr, "Continuous", 18, "Door numbers"},
        {"A-GLAZ", 5, 0, nullptr, "Continuous", 25, "Windows"},
        {"A-GLAZ-SILL", 153, 0, nullptr, "Continuous", 13, "Window sills"},
        {"A-FURN", 0, 0x8C6E4B, "BRISKO INTERIOR$WALNUT 4", "Continuous", 18, "Furniture"},
        {"A-FURN-CHAIR", 0, 0x466E8C, "BRISKO INTERIOR$SLATE 2", "Continuous", 13, "Chairs"},
        {"A-FLOR-STRS", 6, 0, nullptr, "Continuous", 25, "Stairs"},
        {"A-FLOR-PATT", 252, 0, nullptr, "Continuous", 9, "Floor finishes", false, true},
        {"A-CLNG-GRID", 9, 0, nullptr, "Continuous", 9, "Ceiling grid", true, true},
        {"A-AREA-IDEN", 7, 0, nullptr, "Continuous", 25, "Room names and numbers"},
        {"A-ANNO-DIMS", 3, 0, nullptr, "Continuous", 18, "Dimensions"},
        {"A-ANNO-TEXT", 7, 0, nullptr, "Continuous", 18, "General notes"},
        {"A-ANNO-TTLB", 7, 0, nullptr, "Continuous", 50, "Title block", false, false, true},
        {"A-ANNO-VPRT", 8, 0, nullptr, "Continuous", 0, "Viewport frames", false, false, false,
         false},
        {"A-ROOF-OTLN", 30, 0, nullptr, "PHANTOM", 18, "Roof outline above"},
        {"S-COLS", 7, 0, nullptr, "Continuous", 50, "Columns"},
        {"S-BEAM", 1, 0, nullptr, "HIDDEN", 25, "Beams above", false, false, true},
        {"M-HVAC-DUCT", 0, 0x00A0C8, nullptr, "HIDDEN", 25, "Supply ductwork", false, false, true},
        {"E-LITE", 0, 0xFFC800, nullptr, "Continuous", 18, "Light fixtures"},
        {"E-POWR", 210, 0, nullptr, "Continuous", 18, "Power outlets"},
        {"P-FIXT", 140, 0, nullptr, "Continuous", 18, "Plumbing fixtures"},
        {"F-SPRK", 1, 0, nullptr, "Continuous", 13, "Sprinkler heads", true},
        {"L-PLNT", 96, 0, nullptr, "Continuous", 18, "Planting", false, true},
        {"G-XREF", 7, 0, nullptr, "Continuous", -3, "External references"},
    };
    return defs;
}

// The site plan's own layers; in the floor plan they appear as "SITE-PLAN|...".
const std::vector<LayerDef>& siteLayerDefs() {
    // The same fields as the floor plan's layers; addLayers puts these into the separate site
    // database.
    static const std::vector<LayerDef> defs = {
        {"C-PROP", 1, 0, nullptr, "PHANTOM", 35, "Property line"},
        {"C-ROAD", 8, 0, nullptr, "Continuous", 25, "Road edges and kerbs"},
        {"C-ROAD-CNTR", 2, 0, nullptr, "CENTER", 13, "Road centre line"},
        {"C-TOPO", 0, 0x8C7850, nullptr, "DASHED", 9, "Contours", false, false, true},
        {"C-BLDG", 7, 0, nullptr, "HIDDEN", 18, "Building footprint"},
        {"L-TREE", 3, 0, nullptr, "Continuous", 18, "Existing trees"},
        {"C-ANNO-TEXT", 7, 0, nullptr, "Continuous", 18, "Site notes", false, true},
    };
    return defs;
}

// The site plan's file name; the floor plan references it by this name, beside itself.
constexpr const char* kSitePlanFile = "siteplan.dxf";
// The name of the block that stands for the reference. It is also the key insert looks up in
// blocks_, and the prefix the site layers carry in the floor plan.
constexpr const char* kSitePlanBlock = "SITE-PLAN";

struct LinetypeDef {
    const char* name;
    const char* comments;
    std::vector<double> dashes; // millimetres: positive dashes, negative gaps, 0 dots
};

// Patterns in millimetres, since the drawing is drawn in millimetres.
const std::vector<LinetypeDef>& linetypeDefs() {
    // addLinetypes sums the absolute values into the pattern length: DASHED gives 12.7 + 6.35 =
    // 19.05, and CENTER gives 31.75 + 3 × 6.35 = 50.8.
    static const std::vector<LinetypeDef> defs = {
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {12.7, -6.35}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {31.75, -6.35, 6.35, -6.35}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {6.35, -3.175}},
        {"PHANTOM",
         "Phantom ______  __  __  ______  __  __  ______ ",
         {31.75, -6.35, 6.35, -6.35, 6.35, -6.35}},
    };
    return defs;
}

// Every real in the tag lists goes through ktdbFormatReal, so all reals are written the same way.
std::string num(double v) {
    return ktdbFormatReal(v);
}

// Appends the groups in list order, which becomes their order in the tag list.
void appendReals(KtDbTagList& t, std::initializer_list<std::pair<int, double>> groups) {
    for (auto [code, v] : groups)
        t.append(code, num(v));
}

class SampleBuilder {
public:
    // Holds a reference, so the database must outlive the builder.
    explicit SampleBuilder(KtDbDatabase& db) : db_(db) {}
    void build();
    void buildSitePlan();

private:
    KtDbDatabase& db_;
    // Maps layer names to ids. addLayers fills it, including "0". layer() reads it with at, which
    // throws std::out_of_range for a name that was never added.
    std::map<std::string, KtDbObjectId> layers_;
    // Maps block names to ids and is filled by block and attachSitePlan. insert looks blocks up
    // here, so a block must exist before anything inserts it.
    std::map<std::string, KtDbObjectId> blocks_;
    // Null outside the drawing steps. Every helper dereferences it, so each step points it at an
    // open record and clears it before that record closes.
    KtDbBlockTableRecord* space_ = nullptr; // where the entity helpers append

    void addLinetypes();
    void addLayers(const std::vector<LayerDef>& defs);
    void addBlocks();
    void drawPlan();
    void attachSitePlan();
    void drawPaperSpace();
    void saveLayerStates();
    void setOff(std::initializer_list<const char*> names, bool off);

    KtDbObjectId layer(std::string_view name) const { return layers_.at(std::string(name)); }

    // Entity helpers: each makes one entity on a layer and appends it to space_.
    void append(KtDbEntity* e, std::string_view layerName);
    void line(std::string_view layer, Point a, Point b);
    void circle(std::string_view layer, Point c, double r);
    void arc(std::string_view layer, Point c, double r, double startDeg, double endDeg);
    void polyline(std::string_view layer, std::initializer_list<Point> pts, bool closed);
    void rectangle(std::string_view layer, Point a, Point b) {
        polyline(layer, {a, {b.x, a.y}, b, {a.x, b.y}}, true);
    }
    void text(std::string_view layer, Point at, double height, std::string_view s,
              bool centred = false);
    void insert(std::string_view layer, std::string_view block, Point at, double angleDeg = 0,
                double scaleX = 1);
    // A solid fill between an outer boundary and holes, each a closed polygon.
    void solidHatch(std::string_view layer, const std::vector<std::vector<Point>>& loops);
    // A linear dimension drawn as its parts: extension lines, dimension line, ticks, text.
    void dimension(Point a, Point b, double offset);
    KtDbObjectId viewport(Point centre, double width, double height, Point viewCentre,
                          double viewHeight, int number);

    // Makes a block and leaves space_ on it while fill runs.
    template <class Fill> void block(const std::string& name, Fill fill);
};

// Each record is added to the open table first, then given its comments and dashes while still
// open for write. If add fails, the table does not hold the record, so it is deleted here before
// check throws.
void SampleBuilder::addLinetypes() {
    Open<KtDbLinetypeTable> table(db_.linetypeTableId(), KtDb::kForWrite, "the linetype table");
    for (const LinetypeDef& def : linetypeDefs()) {
        auto* lt = new KtDbLinetypeTableRecord;
        check(lt->setName(def.name), std::string("naming linetype ") + def.name);
        KtDbObjectId id;
        Morv::ErrorStatus es = table->add(id, lt);
        if (es != Morv::eOk)
            delete lt;
        check(es, std::string("adding linetype ") + def.name);
        double length = 0;
        // Gaps are negative, so their absolute value is added; a dot of 0 adds nothing.
        for (double d : def.dashes)
            length += std::fabs(d);
        length = std::round(length * 1e6) / 1e6; // no binary fraction noise in the file
        check(lt->setComments(def.comments), "linetype description");
        check(lt->setPatternLength(length), "linetype pattern length");
        // The dash count is set before the dash lengths, which are then set by position from 0 to
        // count - 1.
        check(lt->setNumDashes(static_cast<int>(def.dashes.size())), "linetype dashes");
        for (std::size_t i = 0; i < def.dashes.size(); ++i)
            check(lt->setDashLengthAt(static_cast<int>(i), def.dashes[i]), "linetype dash");
        lt->close();
    }
}

// Reads linetypes from the table, so addLinetypes must run first. "Continuous" is not made there,
// so the database must already hold it or the getAt check fails.
void SampleBuilder::addLayers(const std::vector<LayerDef>& defs) {
    Open<KtDbLayerTable> table(db_.layerTableId(), KtDb::kForWrite, "the layer table");
    Open<KtDbLinetypeTable> linetypes(db_.linetypeTableId(), KtDb::kForRead, "linetypes");
    // Layer 0 is registered as well, so that block contents can be drawn on "0".
    layers_["0"] = db_.layerZero();
    for (const LayerDef& def : defs) {
        const std::string name = def.name;
        auto* layer = new KtDbLayerTableRecord;
        check(layer->setName(name), "naming layer " + name);
        KtDbObjectId id;
        Morv::ErrorStatus es = table->add(id, layer);
        // Only a record the table did not take is deleted; after a successful add the table holds
        // it.
        if (es != Morv::eOk)
            delete layer;
        check(es, "adding layer " + name);
        layers_[name] = id;
        KtCmColor color;
        // A non-zero rgb takes the place of the index, and a book entry is set on that same RGB
        // colour: "A-FURN" becomes 140, 110, 75 under its book key.
        if (def.rgb) {
            color.setRGB(static_cast<std::uint8_t>(def.rgb >> 16),
                         static_cast<std::uint8_t>(def.rgb >> 8),
                         static_cast<std::uint8_t>(def.rgb));
            if (def.book)
                check(color.setNamesFromDictionaryKey(def.book), "colour book entry of " + name);
        } else {
            check(color.setColorIndex(def.color), "colour index of " + name);
        }
        check(layer->setColor(color), "colour of " + name);
        KtDbObjectId linetype;
        check(linetypes->getAt(def.linetype, linetype),
              "finding linetype " + std::string(def.linetype));
        check(layer->setLinetypeObjectId(linetype), "linetype of " + name);
        check(layer->setLineWeight(def.lineweight), "lineweight of " + name);
        check(layer->setDescription(def.description), "description of " + name);
        check(layer->setIsOff(def.off), "on/off of " + name);
        check(layer->setIsFrozen(def.frozen), "freezing " + name);
        check(layer->setIsLocked(def.locked), "locking " + name);
        check(layer->setIsPlottable(def.plot), "plotting of " + name);
        // The only layer given a transparency.
        if (name == "A-FLOR-PATT")
            check(layer->setTransparency(153), "transparency of " + name); // 40 % clear
        layer->close();
    }
}

// Sets the layer, then appends to space_. On failure the block did not take the entity, so it is
// deleted and check throws; on success it is closed here.
void SampleBuilder::append(KtDbEntity* e, std::string_view layerName) {
    Morv::ErrorStatus es = e->setLayer(layer(layerName));
    if (es == Morv::eOk)
        es = space_->appendKtDbEntity(e);
    if (es != Morv::eOk) {
        // Built before the delete because it reads the entity's DXF name.
        std::string what = "appending a " + e->dxfName() + " on " + std::string(layerName);
        delete e;
        check(es, what);
    }
    e->close();
}

// A LINE written as raw groups: the start under 10/20/30 and the end under 11/21/31, both at z 0.
void SampleBuilder::line(std::string_view layer, Point a, Point b) {
    auto* e = new KtDbEntity("LINE", "AcDbLine");
    KtDbTagList& t = e->tagsForWrite();
    appendReals(t, {{10, a.x}, {20, a.y}, {30, 0.0}, {11, b.x}, {21, b.y}, {31, 0.0}});
    append(e, layer);
}

void SampleBuilder::circle(std::string_view layer, Point c, double r) {
    auto* e = new KtDbEntity("CIRCLE", "AcDbCircle");
    KtDbTagList& t = e->tagsForWrite();
    appendReals(t, {{10, c.x}, {20, c.y}, {30, 0.0}, {40, r}});
    append(e, layer);
}

void SampleBuilder::arc(std::string_view layer, Point c, double r, double startDeg, double endDeg) {
    // An ARC keeps the circle groups, then adds its own subclass marker and its start and end
    // angles in degrees, which DXF reads counterclockwise. So 0 to 90 draws the door's quarter
    // swing.
    auto* e = new KtDbEntity("ARC", "AcDbCircle");
    KtDbTagList& t = e->tagsForWrite();
    appendReals(t, {{10, c.x}, {20, c.y}, {30, 0.0}, {40, r}});
    t.append(100, "AcDbArc");
    t.append(50, num(startDeg));
    t.append(51, num(endDeg));
    append(e, layer);
}

void SampleBuilder::polyline(std::string_view layer, std::initializer_list<Point> pts,
                             bool closed) {
    auto* e = new KtDbEntity("LWPOLYLINE", "AcDbPolyline");
    KtDbTagList& t = e->tagsForWrite();
    // The vertex count comes first, then the closed flag and a constant width of 0. Each vertex
    // follows as a 10/20 pair.
    t.append(90, ktdbFormatInt(static_cast<long>(pts.size())));
    t.append(70, closed ? "1" : "0");
    t.append(43, "0.0");
    for (const Point& p : pts) {
        t.append(10, num(p.x));
        t.append(20, num(p.y));
    }
    append(e, layer);
}

void SampleBuilder::text(std::string_view layer, Point at, double height, std::string_view s,
                         bool centred) {
    auto* e = new KtDbEntity("TEXT", "AcDbText");
    KtDbTagList& t = e->tagsForWrite();
    appendReals(t, {{10, at.x}, {20, at.y}, {30, 0.0}, {40, height}});
    t.append(1, s);
    // A centred text gets alignment 72 = 1 and a second point at the same place. Its vertical
    // alignment 73 belongs after the second AcDbText marker, so it is written there.
    if (centred) {
        t.append(72, "1"); // centred on the alignment point
        appendReals(t, {{11, at.x}, {21, at.y}, {31, 0.0}});
    }
    t.append(100, "AcDbText");
    if (centred)
        t.append(73, "2"); // middle
    append(e, layer);
}

// The block must already be in blocks_. The position is set through the reference, and scale and
// rotation are written only when they differ from 1 and 0.
void SampleBuilder::insert(std::string_view layer, std::string_view block, Point at,
                           double angleDeg, double scaleX) {
    auto* ref = new KtDbBlockReference;
    Morv::ErrorStatus es = ref->setBlockTableRecord(blocks_.at(std::string(block)));
    if (es == Morv::eOk)
        es = ref->setPosition({at.x, at.y, 0});
    if (es != Morv::eOk) {
        delete ref;
        check(es, "placing block " + std::string(block));
    }
    KtDbTagList& t = ref->tagsForWrite();
    if (scaleX != 1)
        t.append(41, num(scaleX));
    if (angleDeg != 0)
        t.append(50, num(angleDeg));
    append(ref, layer);
}

// Writes the hatch as raw groups, with an elevation point of 0 and extrusion 0, 0, 1. loops[0] is
// the outer boundary and each later loop is a hole, with every vertex as a 10/20 pair.
void SampleBuilder::solidHatch(std::string_view layer,
                               const std::vector<std::vector<Point>>& loops) {
    auto* e = new KtDbEntity("HATCH", "AcDbHatch");
    KtDbTagList& t = e->tagsForWrite();
    appendReals(t, {{10, 0.0}, {20, 0.0}, {30, 0.0}, {210, 0.0}, {220, 0.0}, {230, 1.0}});
    t.append(2, "SOLID");
    t.append(70, "1"); // solid fill
    t.append(71, "0"); // not associative
    t.append(91, ktdbFormatInt(static_cast<long>(loops.size())));
    for (std::size_t i = 0; i < loops.size(); ++i) {
        t.append(92, i == 0 ? "3" : "2"); // polyline boundary; the first is the outer one
        t.append(72, "0");                // no bulges
        t.append(73, "1");                // closed
        t.append(93, ktdbFormatInt(static_cast<long>(loops[i].size())));
        for (const Point& p : loops[i]) {
            t.append(10, num(p.x));
            t.append(20, num(p.y));
        }
        // No boundary source objects are linked, in line with the non-associative flag.
        t.append(97, "0");
    }
    t.append(75, "0"); // normal island style
    t.append(76, "1"); // predefined pattern
    t.append(98, "0");
    append(e, layer);
}

// Traced: a = (0, -150), b = (6000, -150) and offset -1200 put the dimension line at y -1350. The
// extension lines run from y -300 to -1500, the ticks reach ±120 at both ends, and "6000" is
// centred at (3000, -1150).
void SampleBuilder::dimension(Point a, Point b, double offset) {
    // Horizontal when the points share a y, vertical otherwise.
    bool horizontal = std::fabs(a.y - b.y) < 1e-9;
    Point da = horizontal ? Point{a.x, a.y + offset} : Point{a.x + offset, a.y};
    Point db = horizontal ? Point{b.x, b.y + offset} : Point{b.x + offset, b.y};
    // The 150 gap takes the offset's sign. The extension lines therefore start 150 from the
    // measured points and run 150 past the dimension line, on the same side.
    double gap = offset > 0 ? 150 : -150;
    Point ea = horizontal ? Point{a.x, a.y + gap} : Point{a.x + gap, a.y};
    Point eb = horizontal ? Point{b.x, b.y + gap} : Point{b.x + gap, b.y};
    Point over = horizontal ? Point{0, gap} : Point{gap, 0};
    line("A-ANNO-DIMS", ea, {da.x + over.x, da.y + over.y});
    line("A-ANNO-DIMS", eb, {db.x + over.x, db.y + over.y});
    line("A-ANNO-DIMS", da, db);
    for (Point p : {da, db})
        line("A-ANNO-DIMS", {p.x - 120, p.y - 120}, {p.x + 120, p.y + 120});
    // Only the distance along the dimension's direction counts; any difference in the other
    // coordinate is ignored.
    double length = horizontal ? std::fabs(b.x - a.x) : std::fabs(b.y - a.y);
    // The text sits 200 above a horizontal line or 200 left of a vertical one, whichever side the
    // offset is on.
    Point mid{(da.x + db.x) / 2 + (horizontal ? 0 : -200),
              (da.y + db.y) / 2 + (horizontal ? 200 : 0)};
    char label[32];
    // Rounds to whole millimetres.
    std::snprintf(label, sizeof label, "%.0f", length);
    text("A-ANNO-DIMS", mid, 250, label, true);
}

// The block table stays open for write until fill ends. Meanwhile space_ points at the new record.
// It gets its outer value back on both the normal and the throwing path, so neither a nested block
// nor the caller goes on writing into this block.
template <class Fill> void SampleBuilder::block(const std::string& name, Fill fill) {
    Open<KtDbBlockTable> table(db_.blockTableId(), KtDb::kForWrite, "the block table");
    auto* rec = new KtDbBlockTableRecord;
    check(rec->setName(name), "naming block " + name);
    KtDbObjectId id;
    Morv::ErrorStatus es = table->add(id, rec);
    if (es != Morv::eOk)
        delete rec;
    check(es, "adding block " + name);
    blocks_[name] = id;
    KtDbBlockTableRecord* outer = space_;
    space_ = rec;
    try {
        fill();
    } catch (...) {
        space_ = outer;
        rec->close();
        throw;
    }
    space_ = outer;
    rec->close();
}

// Blocks are drawn on layer 0 so that their entities take the layer of the insert.
void SampleBuilder::addBlocks() {
    // Order matters: DOOR-HANDLE and CHAIR-TASK are made before the blocks that insert them,
    // because insert looks each block up in blocks_.
    block("DOOR-HANDLE", [&] {
        circle("0", {0, 0}, 25);
        line("0", {0, 0}, {-120, 0});
    });
    block("DOOR-SGL-900", [&] {
        rectangle("0", {0, 0}, {900, 40});
        arc("0", {0, 0}, 900, 0, 90);
        insert("0", "DOOR-HANDLE", {820, 60});
    });
    block("WIN-1200", [&] {
        line("0", {0, -150}, {1200, -150});
        line("0", {0, 150}, {1200, 150});
        line("0", {0, -20}, {1200, -20});
        line("0", {0, 20}, {1200, 20});
        line("0", {0, -150}, {0, 150});
        line("0", {1200, -150}, {1200, 150});
    });
    block("CHAIR-TASK", [&] {
        circle("0", {0, 0}, 250);
        arc("0", {0, 0}, 300, 200, 340);
    });
    block("DESK-1600", [&] {
        rectangle("0", {-800, 0}, {800, 800});
        // The chair keeps its own layer inside the desk, unlike the rest of the block, which is on
        // "0".
        insert("A-FURN-CHAIR", "CHAIR-TASK", {0, -200});
    });
    block("COL-400", [&] {
        rectangle("0", {-200, -200}, {200, 200});
        solidHatch("0", {{{-200, -200}, {200, -200}, {200, 200}, {-200, 200}}});
    });
    block("GRID-BUBBLE", [&] { circle("0", {0, 0}, 400); });
    block("LIGHT-600", [&] {
        rectangle("0", {-300, -300}, {300, 300});
        line("0", {-300, -300}, {300, 300});
        line("0", {-300, 300}, {300, -300});
    });
    block("NORTH-ARROW", [&] {
        circle("0", {0, 0}, 10);
        polyline("0", {{0, 12}, {-4, -6}, {0, -2}, {4, -6}}, true);
        text("0", {0, 16}, 4, "N", true);
    });
}

// Model space stays open for write through the whole plan; space_ is cleared at the end, before ms
// closes.
void SampleBuilder::drawPlan() {
    Open<KtDbBlockTableRecord> ms(db_.modelSpaceId(), KtDb::kForWrite, "model space");
    space_ = ms.get();
    const double W = 24000, H = 14400, T = 150; // building size, half the wall thickness
    const std::vector<double> gridX = {0, 6000, 12000, 18000, 24000};
    const std::vector<double> gridY = {0, 7200, 14400};

    // Grid with bubbles at both ends.
    const char* letters = "ABCDE";
    // letters has one letter for each of the five gridX lines.
    for (std::size_t i = 0; i < gridX.size(); ++i) {
        double x = gridX[i];
        line("A-GRID", {x, -2500}, {x, H + 2500});
        // Bubbles sit 2900 beyond the building, 400 past the line ends at 2500, so each circle of
        // radius 400 touches the end of its grid line.
        for (double y : {-2900.0, H + 2900}) {
            insert("A-GRID-IDEN", "GRID-BUBBLE", {x, y});
            text("A-GRID-IDEN", {x, y}, 400, std::string(1, letters[i]), true);
        }
    }
    for (std::size_t j = 0; j < gridY.size(); ++j) {
        double y = gridY[j];
        line("A-GRID", {-2500, y}, {W + 2500, y});
        for (double x : {-2900.0, W + 2900}) {
            insert("A-GRID-IDEN", "GRID-BUBBLE", {x, y});
            text("A-GRID-IDEN", {x, y}, 400, std::to_string(j + 1), true);
        }
    }
    // One column at each of the 5 × 3 grid crossings, then a beam along each y grid line.
    for (double x : gridX)
        for (double y : gridY)
            insert("S-COLS", "COL-400", {x, y});
    for (double y : gridY)
        line("S-BEAM", {0, y}, {W, y});

    // Exterior wall with its fill, interior partitions along a central corridor.
    std::vector<Point> outer = {{-T, -T}, {W + T, -T}, {W + T, H + T}, {-T, H + T}};
    // outer and inner lie T outside and inside the building outline, so the exterior wall is 2T =
    // 300 thick and centred on the 0..W by 0..H outline.
    std::vector<Point> inner = {{T, T}, {W - T, T}, {W - T, H - T}, {T, H - T}};
    rectangle("A-WALL-EXTR", outer[0], outer[2]);
    rectangle("A-WALL-EXTR", inner[0], inner[2]);
    // The outer loop comes first and the inner one is its hole, so only the wall band is filled.
    solidHatch("A-WALL-PATT", {outer, inner});
    const double c1 = 6000, c2 = 8400; // corridor between these walls
    for (double y : {c1, c2}) {
        line("A-WALL-INTR", {T, y - 50}, {W - T, y - 50});
        line("A-WALL-INTR", {T, y + 50}, {W - T, y + 50});
    }
    for (double x : {6000.0, 12000.0, 18000.0}) {
        // Partitions on the x grid lines run from the exterior wall's inner face to the nearer
        // corridor wall, on both sides of the corridor.
        for (auto [y0, y1] : {std::pair{T, c1 - 50}, std::pair{c2 + 50, H - T}}) {
            line("A-WALL-INTR", {x - 50, y0}, {x - 50, y1});
            line("A-WALL-INTR", {x + 50, y0}, {x + 50, y1});
        }
    }
    line("A-WALL-DEMO", {9000, c2 + 50}, {9000, H - T});
    rectangle("A-ROOF-OTLN", {-600, -600}, {W + 600, H + 600});

    // Offices: a door off the corridor, two windows, two desks, a light, an outlet.
    int room = 101;
    // Four bays with a south and a north office each make eight offices, numbered 101 to 108, with
    // the south office first in each bay.
    for (double x0 : {0.0, 6000.0, 12000.0, 18000.0}) {
        for (bool south : {true, false}) {
            // South offices are centred at y 3000 and north ones at (8400 + 14400) / 2 = 11400.
            Point centre{x0 + 3000, south ? c1 / 2 : (c2 + H) / 2};
            double doorY = south ? c1 : c2;
            // Turned so that the door swings into the room, hinged on its corridor side.
            insert("A-DOOR", "DOOR-SGL-900", {x0 + (south ? 600 : 1500), doorY}, south ? 270 : 90);
            text("A-DOOR-IDEN", {x0 + 1050, doorY + (south ? -400 : 400)}, 150,
                 "D" + std::to_string(room), true);
            double wallY = south ? 0 : H;
            // Two windows per office sit on the exterior wall, 1200 and 3600 into the bay;
            // WIN-1200 spans ±150, the full wall. The sill line runs 200 inside.
            for (double wx : {x0 + 1200, x0 + 3600}) {
                insert("A-GLAZ", "WIN-1200", {wx, wallY});
                line("A-GLAZ-SILL", {wx, wallY + (south ? 200 : -200)},
                     {wx + 1200, wallY + (south ? 200 : -200)});
            }
            for (double dx : {-1300.0, 1300.0})
                insert("A-FURN", "DESK-1600", {centre.x + dx, centre.y + 600});
            insert("E-LITE", "LIGHT-600", {centre.x, centre.y});
            circle("E-POWR", {x0 + 300, centre.y}, 75);
            circle("F-SPRK", {centre.x, centre.y - 1500}, 60);
            text("A-AREA-IDEN", {centre.x, centre.y - 800}, 250, "OFFICE " + std::to_string(room),
                 true);
            // Ceiling lines every 600 from x0 + 600 to x0 + 5400, nine per office.
            for (double gx = x0 + 600; gx < x0 + 6000; gx += 600)
                line("A-CLNG-GRID", {gx, south ? T : c2 + 50}, {gx, south ? c1 - 50 : H - T});
            ++room;
        }
    }

    // Stairs and a sink at the corridor's east end; duct along the corridor.
    for (double x = 20500; x <= 23500; x += 300)
        line("A-FLOR-STRS", {x, c1 + 100}, {x, c2 - 100});
    // The stair lines above run every 300 from 20500 to 23500, eleven in all; this polyline
    // crosses them on the y 7200 grid line.
    polyline("A-FLOR-STRS", {{20500, 7200}, {23500, 7200}}, false);
    circle("P-FIXT", {1000, 7200}, 200);
    rectangle("P-FIXT", {700, 6900}, {1300, 7500});
    for (double y : {7000.0, 7400.0})
        line("M-HVAC-DUCT", {1500, y}, {20000, y});
    // The floor finish covers the corridor from the west wall up to 20400, just short of the
    // stairs.
    solidHatch("A-FLOR-PATT", {{{T, c1 + 50}, {20400, c1 + 50}, {20400, c2 - 50}, {T, c2 - 50}}});
    for (double x : {-1500.0, W + 1500})
        circle("L-PLNT", {x, H + 1500}, 700);

    // Dimensions along two sides.
    for (std::size_t i = 0; i + 1 < gridX.size(); ++i)
        dimension({gridX[i], -T}, {gridX[i + 1], -T}, -1200);
    // The chain above gives four 6000 bays at -1200. This one gives the overall 24300, from -150
    // to 24150, at -2000. The chain below gives the two 7200 bays on the west side.
    dimension({-T, -T}, {W + T, -T}, -2000);
    for (std::size_t j = 0; j + 1 < gridY.size(); ++j)
        dimension({-T, gridY[j]}, {-T, gridY[j + 1]}, -1200);
    text("A-ANNO-TEXT", {0, H + 4200}, 350, "GROUND FLOOR PLAN");
    text("A-ANNO-TEXT", {0, H + 3700}, 200,
         "All dimensions in millimetres. Check on site before work starts.");
    // Cleared before ms closes on return, so no helper writes into a closed record.
    space_ = nullptr;
}

// Starts from the groups a new viewport already has and sets only the listed ones. number goes
// into both 68 and 69. The sheet viewport, number 1, goes on layer 0 and the others on
// A-ANNO-VPRT.
KtDbObjectId SampleBuilder::viewport(Point centre, double width, double height, Point viewCentre,
                                     double viewHeight, int number) {
    // A new viewport has every group of the standard layout; only the placement and the
    // view change here.
    auto* vp = new KtDbViewport;
    KtDbTagList& t = vp->tagsForWrite();
    const std::pair<int, std::string> values[] = {
        {10, num(centre.x)},         {20, num(centre.y)},         {40, num(width)},
        {41, num(height)},           {68, ktdbFormatInt(number)}, // stacking order; 0 is off
        {69, ktdbFormatInt(number)}, {12, num(viewCentre.x)},     {22, num(viewCentre.y)},
        {45, num(viewHeight)}};
    for (const auto& [code, value] : values)
        t.setOrInsert(code, value, t.size());
    KtDbObjectId id;
    Morv::ErrorStatus es = vp->setLayer(layer(number == 1 ? "0" : "A-ANNO-VPRT"));
    if (es == Morv::eOk)
        es = space_->appendKtDbEntity(id, vp);
    if (es != Morv::eOk) {
        delete vp;
        check(es, "adding viewport " + std::to_string(number));
    }
    // Only the detail viewport hides the dimensions, the grid labels and the site plan reference.
    if (number == 3)
        check(vp->freezeLayersInViewport(
                  {layer("A-ANNO-DIMS"), layer("A-GRID-IDEN"), layer("G-XREF")}),
              "freezing layers in the detail viewport");
    vp->close();
    return id;
}

// An A3 sheet: border, title block, the whole plan at 1:125 and an office at 1:50.
void SampleBuilder::drawPaperSpace() {
    Open<KtDbBlockTableRecord> ps(db_.paperSpaceId(), KtDb::kForWrite, "paper space");
    space_ = ps.get();
    // The first viewport is the sheet itself, as readers expect of a layout.
    KtDbObjectId sheet = viewport({210, 148.5}, 420, 297, {210, 148.5}, 297, 1);
    // The sheet viewport above spans 420 × 297 around 210, 148.5, the whole A3 sheet. Here a view
    // height of 28500 in a 228 high viewport gives 28500 / 228 = 125, the 1:125 plan. The detail's
    // 11400 / 228 = 50 gives 1:50.
    viewport({145, 168}, 260, 228, {12000, 7200}, 28500, 2);
    viewport({342, 168}, 120, 228, {3000, 3000}, 11400, 3);
    // A border 10 in from the sheet edges and a 40 high title strip along the bottom, split at x
    // 290.
    rectangle("A-ANNO-TTLB", {10, 10}, {410, 287});
    rectangle("A-ANNO-TTLB", {10, 10}, {410, 50});
    line("A-ANNO-TTLB", {290, 10}, {290, 50});
    text("A-ANNO-TTLB", {20, 35}, 6, "OFFICE BUILDING - GROUND FLOOR PLAN");
    text("A-ANNO-TTLB", {20, 20}, 3.5, "Plan 1:125    Office 101 1:50");
    text("A-ANNO-TTLB", {300, 35}, 5, "A-101");
    text("A-ANNO-TTLB", {300, 20}, 3.5, "Scale as shown  Sheet 1 of 1");
    insert("A-ANNO-TTLB", "NORTH-ARROW", {380, 70});
    // Cleared while ps is still open; ps stays open so the layout id can be read below.
    space_ = nullptr;

    KtDbObjectId layoutId = ps->getLayoutId();
    Open<KtDbLayout> layout(layoutId, KtDb::kForWrite, "the paper space layout");
    // The sheet viewport, number 1, becomes the layout's active viewport.
    check(layout->setActiveViewportId(sheet), "the layout's viewport");
}

// The site plan is attached at the floor plan's origin: both are drawn in millimetres with
// the building's south-west corner at 0,0.
void SampleBuilder::attachSitePlan() {
    {
        // The block table is held in this inner scope, so it is closed before model space is
        // opened below.
        Open<KtDbBlockTable> table(db_.blockTableId(), KtDb::kForWrite, "the block table");
        auto* rec = new KtDbBlockTableRecord;
        check(rec->setName(kSitePlanBlock), "naming the site plan reference");
        KtDbObjectId id;
        Morv::ErrorStatus es = table->add(id, rec);
        if (es != Morv::eOk)
            delete rec;
        check(es, "adding the site plan reference");
        blocks_[kSitePlanBlock] = id;
        // The status of the flag and path steps is kept while the record closes, so the record is
        // closed whether or not they failed.
        es = rec->setFlags(4);
        if (es == Morv::eOk)
            es = rec->setPathName(kSitePlanFile);
        rec->close();
        check(es, "making the site plan an external reference");
    }
    Open<KtDbBlockTableRecord> ms(db_.modelSpaceId(), KtDb::kForWrite, "model space");
    space_ = ms.get();
    // Placed at the origin on G-XREF; insert finds the reference under kSitePlanBlock.
    insert("G-XREF", kSitePlanBlock, {0, 0});
    space_ = nullptr;
}

// Builds the site drawing in its own database: its linetypes, its layers, one tree block and the
// model space geometry. W and H repeat the floor plan's building, so the footprint lines up when
// the site plan is attached at the origin.
void SampleBuilder::buildSitePlan() {
    addLinetypes();
    addLayers(siteLayerDefs());
    block("TREE-6M", [&] {
        circle("0", {0, 0}, 3000);
        line("0", {-400, 0}, {400, 0});
        line("0", {0, -400}, {0, 400});
    });
    Open<KtDbBlockTableRecord> ms(db_.modelSpaceId(), KtDb::kForWrite, "model space");
    space_ = ms.get();
    const double W = 24000, H = 14400; // the building of the floor plan
    polyline("C-PROP",
             {{-12000, -16000}, {W + 14000, -16000}, {W + 14000, H + 12000}, {-12000, H + 12000}},
             true);
    rectangle("C-BLDG", {-150, -150}, {W + 150, H + 150});
    for (double y : {-14500.0, -8500.0})
        line("C-ROAD", {-20000, y}, {W + 22000, y});
    line("C-ROAD-CNTR", {-20000, -11500}, {W + 22000, -11500});
    // Driveway from the road to the entrance.
    line("C-ROAD", {10000, -8500}, {10000, -600});
    line("C-ROAD", {14000, -8500}, {14000, -600});
    for (double r : {18000.0, 22000.0, 26000.0})
        arc("C-TOPO", {W + 30000, H + 30000}, r, 180, 270);
    // Each tree is placed at its centre; the 3000 radius circle of TREE-6M gives a spread of 6000.
    for (Point p : {Point{-7000, H + 6000}, Point{-7000, 2000}, Point{W + 8000, H + 6000},
                    Point{W + 8000, 4000}, Point{4000, H + 7000}})
        insert("L-TREE", "TREE-6M", p);
    text("C-ANNO-TEXT", {-11000, H + 10500}, 600, "SITE PLAN");
    text("C-ANNO-TEXT", {-11000, H + 9500}, 300, "Existing trees to be kept.");
    space_ = nullptr;
}

void SampleBuilder::setOff(std::initializer_list<const char*> names, bool off) {
    // Each layer is opened for write, switched and closed within one pass of the loop.
    for (const char* name : names) {
        Open<KtDbLayerTableRecord> rec(layer(name), KtDb::kForWrite, std::string("layer ") + name);
        check(rec->setIsOff(off), std::string("on/off of ") + name);
    }
}

// The layer states a team keeps in such a drawing: the plan as drawn, a furniture layout
// without structure and services, and the demolition plan.
void SampleBuilder::saveLayerStates() {
    // Each save records the layers as they are at that moment, so every save follows the setOff
    // calls it needs.
    KtDbLayerStateManager* states = db_.getLayerStateManager();
    if (!states)
        throw Failure{"the drawing has no layer state manager"};
    auto save = [&](const char* name, const char* description) {
        check(states->saveLayerState(name, description), std::string("saving layer state ") + name);
    };
    save("Plan as drawn", "Every layer as the drawing was made");
    const auto services = {"S-BEAM",      "M-HVAC-DUCT", "E-LITE",     "E-POWR",
                           "P-FIXT",      "F-SPRK",      "A-GRID",     "A-GRID-IDEN",
                           "A-ANNO-DIMS", "A-ROOF-OTLN", "A-CLNG-GRID"};
    // Switching the services back on also turns on F-SPRK and A-CLNG-GRID, which the definitions
    // leave off, so they are switched off again before the next state.
    setOff(services, true);
    save("Furniture layout", "Walls, doors and furniture; no structure or services");
    setOff(services, false);
    setOff({"F-SPRK", "A-CLNG-GRID"}, true);
    setOff({"A-FURN", "A-FURN-CHAIR"}, true);
    setOff({"A-WALL-DEMO"}, false);
    save("Demolition", "Walls to be removed, without furniture");
    // These two calls return the layers to their definitions, so the drawing is saved with the
    // "Plan as drawn" on/off settings.
    setOff({"A-FURN", "A-FURN-CHAIR"}, false);
    setOff({"A-WALL-DEMO"}, true);
}

// The order is required. Layers need the linetypes, and blocks and drawing need the layers.
// Inserts need their blocks, and the viewports need A-ANNO-VPRT. The states are saved last so they
// capture the finished layers.
void SampleBuilder::build() {
    addLinetypes();
    addLayers(layerDefs());
    addBlocks();
    drawPlan();
    attachSitePlan();
    drawPaperSpace();
    saveLayerStates();
    db_.setHeaderVar("$INSUNITS", 70, "4"); // millimetres
    db_.setHeaderVar("$LTSCALE", 40, "10.0");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample OUT.dxf\n");
        return 2;
    }
    // Two databases, the floor plan and the site plan it references; each builder keeps its own
    // layer and block maps.
    KtDbDatabase db;
    KtDbDatabase site;
    // A Failure from either build ends the run with status 1 before anything is written.
    try {
        SampleBuilder(db).build();
        SampleBuilder(site).buildSitePlan();
    } catch (const Failure& f) {
        std::fprintf(stderr, "make-sample: %s\n", f.what.c_str());
        return 1;
    }
    // Only build sets units, and only on the floor plan, so the site plan gets its millimetre
    // units here.
    site.setHeaderVar("$INSUNITS", 70, "4");
    const std::filesystem::path out(argv[1]);
    // siteplan.dxf goes beside OUT. When OUT has no folder part, the parent path is empty and the
    // file lands in the working folder, beside OUT.
    const std::string sitePath = (out.parent_path() / kSitePlanFile).string();
    // The site plan is written first; the first failed save stops the run with the report's error.
    for (auto [drawing, path] : {std::pair{&site, sitePath}, std::pair{&db, out.string()}}) {
        KtDbFileReport report;
        if (drawing->saveAs(path, &report) != Morv::eOk) {
            std::fprintf(stderr, "make-sample: %s\n", report.error.c_str());
            return 1;
        }
    }
    return 0;
}
