/*
 * Builds a drawing of a chosen size into a database, wholly fixed by the options and the seed. The
 * Generator adds linetypes first, then layers that draw on those linetypes, then block definitions
 * that may insert earlier blocks. Model space entities come next and may insert any block, and
 * layer states come last because they read back the stored layer properties. Every random choice
 * comes from one SplitMix sequence in a fixed order, so adding, removing or reordering a draw
 * changes everything generated after it for the same seed. The public functions validate options
 * and fill a database, save it to a file, or keep the large benchmark file in the temporary
 * folder.
 */
#include "DrawingGenerator.h"

#include "KtCmColor.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// A small, fast generator whose sequence is the same on every platform and library, so a
// seed names one drawing.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    // Each call advances the state by a fixed step and scrambles a copy of it with shifts and
    // multiplies, so the n-th value depends only on the seed and n.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // For n > 0 the result lies in [0, n); for example below(6) gives 0 to 5.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
    // Uniform in [lo, hi), rounded to a thousandth as drawn geometry usually is.
    double between(double lo, double hi) {
        // The shift keeps 53 bits, which a double holds without rounding, and the division turns
        // them into a fraction u from 0 up to 1.
        double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
        return std::round((lo + u * (hi - lo)) * 1000.0) / 1000.0;
    }

private:
    std::uint64_t state_;
};

// Layer names follow the usual discipline-major-minor-number scheme.
struct NamePart {
    // code is what generatedLayerName joins with hyphens, and words is what layerDescription joins
    // into a phrase.
    const char* code;
    const char* words;
};
constexpr std::array<NamePart, 8> kDisciplines = {{{"A", "Architectural"},
                                                   {"S", "Structural"},
                                                   {"M", "Mechanical"},
                                                   {"E", "Electrical"},
                                                   {"P", "Plumbing"},
                                                   {"F", "Fire protection"},
                                                   {"C", "Civil"},
                                                   {"L", "Landscape"}}};
constexpr std::array<NamePart, 12> kMajors = {{{"WALL", "walls"},
                                               {"DOOR", "doors"},
                                               {"GLAZ", "glazing"},
                                               {"FURN", "furniture"},
                                               {"EQPM", "equipment"},
                                               {"ANNO", "annotation"},
                                               {"GRID", "grid"},
                                               {"COLS", "columns"},
                                               {"CLNG", "ceiling"},
                                               {"FLOR", "floor"},
                                               {"ROOF", "roof"},
                                               {"DUCT", "ductwork"}}};
constexpr std::array<NamePart, 10> kMinors = {{{"INTR", "interior"},
                                               {"EXTR", "exterior"},
                                               {"FULL", "full height"},
                                               {"PRHT", "partial height"},
                                               {"DIMS", "dimensions"},
                                               {"TEXT", "notes"},
                                               {"IDEN", "tags"},
                                               {"PATT", "patterns"},
                                               {"NEWW", "new work"},
                                               {"DEMO", "demolition"}}};
// 8 * 12 * 10 = 960 distinct discipline-major-minor triples.
constexpr long kNameCombinations =
    static_cast<long>(kDisciplines.size() * kMajors.size() * kMinors.size());

// The parts of the n-th name: every combination once before the numbers go up.
struct NameParts {
    // The references bind to the namespace-scope arrays, so a NameParts stays valid after
    // namePartsOf returns.
    const NamePart& discipline;
    const NamePart& major;
    const NamePart& minor;
    long number;
};

NameParts namePartsOf(long n) {
    // Example: n = 961 gives combo 1, so discipline 1 % 8 = 1 ("S"), major 1 / 8 % 12 = 0
    // ("WALL"), minor 1 / 96 % 10 = 0 ("INTR"), and number 961 / 960 + 1 = 2.
    auto combo = static_cast<std::size_t>(n % kNameCombinations);
    return {kDisciplines[combo % kDisciplines.size()],
            kMajors[combo / kDisciplines.size() % kMajors.size()],
            kMinors[combo / (kDisciplines.size() * kMajors.size()) % kMinors.size()],
            n / kNameCombinations + 1};
}

// For n = 0 this gives "Architectural walls, interior, set 1".
std::string layerDescription(long n) {
    NameParts p = namePartsOf(n);
    return std::string(p.discipline.words) + " " + p.major.words + ", " + p.minor.words + ", set " +
           std::to_string(p.number);
}

struct LinetypeDef {
    const char* name;
    const char* comments;
    // addLinetypes writes these lengths in order and takes their absolute sum as the pattern
    // length.
    std::vector<double> dashes;
};

// The function-local static is built on the first call and shared by every later call.
const std::vector<LinetypeDef>& generatedLinetypes() {
    static const std::vector<LinetypeDef> defs = {
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {0.5, -0.25}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {1.25, -0.25, 0.25, -0.25}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {0.25, -0.125}},
    };
    return defs;
}

// setLayerProperties indexes this table with n % 10, so the values repeat every ten layers.
constexpr std::array<int, 10> kLineweights = {-3, 0, 13, 18, 25, 35, 50, 70, 100, 140};

std::string num(double v) {
    return ktdbFormatReal(v);
}

// Writes the groups of an entity's geometry after its own subclass marker.
class Geometry {
public:
    // Keeps a reference to the entity's tag list, so a Geometry must not outlive its entity.
    // Groups are appended in call order, so the order of a call chain is the order of the groups.
    explicit Geometry(KtDbEntity* e) : t_(e->tagsForWrite()) {}
    // Writes three groups, code, code + 10 and code + 20; point(10, ...) gives groups 10, 20 and
    // 30, with z defaulting to 0.
    Geometry& point(int code, double x, double y, double z = 0) {
        t_.append(code, num(x));
        t_.append(code + 10, num(y));
        t_.append(code + 20, num(z));
        return *this;
    }
    Geometry& real(int code, double v) {
        t_.append(code, num(v));
        return *this;
    }
    Geometry& integer(int code, long v) {
        t_.append(code, ktdbFormatInt(v));
        return *this;
    }
    Geometry& text(int code, std::string_view v) {
        t_.append(code, v);
        return *this;
    }

private:
    KtDbTagList& t_;
};

// One generation run. db_, options_ and error_ refer to the caller's objects, so the Generator
// must not outlive them. The vectors collect ids that later steps draw from, which is why run
// calls the add methods in a fixed order.
class Generator {
public:
    Generator(KtDbDatabase& db, const DrawingOptions& options, std::string& error)
        : db_(db), options_(options), error_(error), rng_(options.seed) {}

    Morv::ErrorStatus run(DrawingSummary& summary);

private:
    KtDbDatabase& db_;
    const DrawingOptions& options_;
    std::string& error_;
    SplitMix rng_;
    std::vector<KtDbObjectId> linetypes_; // Continuous first, then the generated ones
    std::vector<KtDbObjectId> layers_;
    std::vector<KtDbObjectId> blocks_; // in order of creation: later ones nest earlier
    // Runs parallel to blocks_. A block that inserts nothing has depth 0; otherwise its depth is
    // one more than that of the deepest block it inserts.
    std::vector<int> blockDepth_;
    // Counts the entities appended to block definitions, reported in the summary.
    long blockEntities_ = 0;

    // Returns the status unchanged, so callers can write return fail(...) and keep the original
    // code while error_ gets the message.
    Morv::ErrorStatus fail(Morv::ErrorStatus es, const std::string& what) {
        error_ = what + " failed (status " + std::to_string(static_cast<int>(es)) + ")";
        return es;
    }

    Morv::ErrorStatus addLinetypes();
    Morv::ErrorStatus addLayers();
    Morv::ErrorStatus setLayerProperties(KtDbLayerTableRecord* layer, long n);
    Morv::ErrorStatus addBlocks();
    Morv::ErrorStatus addModelSpace();
    Morv::ErrorStatus addLayerStates();

    // A new entity of a kind picked by weight, placed around (x, y) on the given layer. An
    // INSERT names one of the candidate blocks (indices into blocks_), and inserted says
    // which; -1 for other kinds.
    Morv::ErrorStatus makeEntity(KtDbEntity*& out, double x, double y, double scale,
                                 KtDbObjectId layer, const std::vector<long>& candidates,
                                 long& inserted);
    Morv::ErrorStatus append(KtDbBlockTableRecord* space, KtDbEntity* e);
};

Morv::ErrorStatus Generator::run(DrawingSummary& summary) {
    Morv::ErrorStatus es;
    // The order matters: layers pick from linetypes_, model space inserts pick from blocks_, and
    // layer states read the finished layers. The first failing step ends the run.
    if ((es = addLinetypes()) != Morv::eOk || (es = addLayers()) != Morv::eOk ||
        (es = addBlocks()) != Morv::eOk || (es = addModelSpace()) != Morv::eOk ||
        (es = addLayerStates()) != Morv::eOk)
        return es;
    // This counts the generated layers only, not layer 0, which layers_ also holds.
    summary.layers = options_.layers;
    summary.blocks = static_cast<long>(blocks_.size());
    summary.blockEntities = blockEntities_;
    summary.modelSpaceEntities = options_.entities;
    summary.layerStates = options_.layerStates;
    return Morv::eOk;
}

Morv::ErrorStatus Generator::addLinetypes() {
    // Continuous goes at index 0, which lets setLayerProperties skip it by picking from index 1
    // on.
    linetypes_.push_back(db_.continuousLinetype());
    KtDbLinetypeTable* table = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(table, db_.linetypeTableId(), KtDb::kForWrite);
    if (es != Morv::eOk)
        return fail(es, "opening the linetype table");
    for (const LinetypeDef& def : generatedLinetypes()) {
        KtDbObjectId id;
        // A linetype already in the table is reused instead of added, and its id still takes the
        // same place in linetypes_.
        if (table->getAt(def.name, id) == Morv::eOk) {
            linetypes_.push_back(id);
            continue;
        }
        auto* lt = new KtDbLinetypeTableRecord;
        double length = 0;
        // For example, DASHED gives 0.5 + 0.25 = 0.75, and CENTER gives 2.0.
        for (double d : def.dashes)
            length += std::fabs(d);
        es = lt->setName(def.name);
        if (es == Morv::eOk)
            es = lt->setComments(def.comments);
        if (es == Morv::eOk)
            es = lt->setPatternLength(length);
        if (es == Morv::eOk)
            es = lt->setNumDashes(static_cast<int>(def.dashes.size()));
        for (std::size_t i = 0; i < def.dashes.size() && es == Morv::eOk; ++i)
            es = lt->setDashLengthAt(static_cast<int>(i), def.dashes[i]);
        if (es == Morv::eOk)
            es = table->add(id, lt);
        // Before add succeeds the table does not own the record, so it is deleted here. The table
        // is closed on every exit path.
        if (es != Morv::eOk) {
            delete lt;
            table->close();
            return fail(es, std::string("adding linetype ") + def.name);
        }
        // Once added, the table owns the record, so it is closed rather than deleted.
        lt->close();
        linetypes_.push_back(id);
    }
    table->close();
    return Morv::eOk;
}

Morv::ErrorStatus Generator::setLayerProperties(KtDbLayerTableRecord* layer, long n) {
    Morv::ErrorStatus es;
    // One layer in seven gets a true colour, a few of them from a colour book.
    if (n % 7 == 3) {
        // Draws happen only in the branches taken, so the position in the random sequence depends
        // on which rules matched earlier layers.
        auto r = static_cast<std::uint8_t>(rng_.below(256));
        auto g = static_cast<std::uint8_t>(rng_.below(256));
        auto b = static_cast<std::uint8_t>(rng_.below(256));
        // r fills bits 16 to 23, g bits 8 to 15, and b the low byte.
        std::uint32_t rgb = static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
        // Since 21 is a multiple of 7, n % 21 == 3 implies n % 7 == 3, so a book name appears only
        // on true-colour layers. For n = 24 it ends in "24". Other true-colour layers get an empty
        // book name.
        std::string book = n % 21 == 3 ? "STUDIO TONES$TONE " + std::to_string(n % 500) : "";
        es = layer->setTrueColor(rgb, ktcmNearestIndex(r, g, b), book);
    } else {
        // Colour indices from 1 to 255.
        es = layer->setColorIndex(static_cast<int>(1 + rng_.below(255)));
    }
    if (es != Morv::eOk)
        return es;
    // One layer in four gets a generated linetype. The index 1 + below(size - 1) skips Continuous
    // at index 0; with three generated linetypes it picks 1 to 3.
    if (n % 4 == 1)
        es = layer->setLinetypeObjectId(linetypes_[static_cast<std::size_t>(
            1 + rng_.below(static_cast<long>(linetypes_.size()) - 1))]);
    if (es == Morv::eOk)
        es = layer->setLineWeight(kLineweights[static_cast<std::size_t>(n % kLineweights.size())]);
    // The different moduli spread the flags over different layers; for example, n = 5 is off but
    // not frozen.
    if (es == Morv::eOk && n % 17 == 5)
        es = layer->setIsOff(true);
    if (es == Morv::eOk && n % 23 == 7)
        es = layer->setIsFrozen(true);
    if (es == Morv::eOk && n % 29 == 11)
        es = layer->setIsLocked(true);
    if (es == Morv::eOk && n % 31 == 13)
        es = layer->setIsPlottable(false);
    // Transparency values from 128 to 227.
    if (es == Morv::eOk && n % 37 == 19)
        es = layer->setTransparency(static_cast<int>(128 + rng_.below(100)));
    // A value of 0 or less turns descriptions off and avoids a modulo by zero. With the default of
    // 5, layers 0, 5, 10 and so on get one.
    if (es == Morv::eOk && options_.describedLayerEvery > 0 &&
        n % options_.describedLayerEvery == 0)
        es = layer->setDescription(layerDescription(n));
    return es;
}

Morv::ErrorStatus Generator::addLayers() {
    KtDbLayerTable* table = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(table, db_.layerTableId(), KtDb::kForWrite);
    if (es != Morv::eOk)
        return fail(es, "opening the layer table");
    // One extra slot is reserved because layer 0 goes in first.
    layers_.reserve(static_cast<std::size_t>(options_.layers) + 1);
    // Layer 0 sits at layers_[0], so generated layer n ends up at layers_[n + 1].
    layers_.push_back(db_.layerZero());
    for (long n = 0; n < options_.layers; ++n) {
        auto* layer = new KtDbLayerTableRecord;
        KtDbObjectId id;
        // Name first: the table refuses a record without one.
        es = layer->setName(generatedLayerName(n));
        if (es == Morv::eOk)
            es = table->add(id, layer);
        if (es != Morv::eOk) {
            delete layer;
            table->close();
            return fail(es, "adding layer " + generatedLayerName(n));
        }
        // Properties are set after add, while the record is still open for write, and the record
        // is closed whether or not they succeeded.
        es = setLayerProperties(layer, n);
        layer->close();
        if (es != Morv::eOk) {
            table->close();
            return fail(es, "setting the properties of layer " + generatedLayerName(n));
        }
        layers_.push_back(id);
    }
    table->close();
    return Morv::eOk;
}

// On success the space takes the entity and it is closed. On failure the entity is deleted here,
// so callers must not touch it afterwards.
Morv::ErrorStatus Generator::append(KtDbBlockTableRecord* space, KtDbEntity* e) {
    Morv::ErrorStatus es = space->appendKtDbEntity(e);
    if (es != Morv::eOk) {
        // The name is read before the delete because e is invalid after it.
        std::string what = "appending a " + e->dxfName();
        delete e;
        return fail(es, what);
    }
    e->close();
    return Morv::eOk;
}

Morv::ErrorStatus Generator::makeEntity(KtDbEntity*& out, double x, double y, double scale,
                                        KtDbObjectId layer, const std::vector<long>& candidates,
                                        long& inserted) {
    // Reset first, so a caller sees null and -1 on any failure.
    out = nullptr;
    inserted = -1;
    long kind = rng_.below(100);
    if (kind >= 90 && candidates.empty())
        kind = rng_.below(90); // nothing to insert yet
    KtDbEntity* e = nullptr;
    if (kind < 35) {
        // The end point lies up to scale away from (x, y) on each axis.
        e = new KtDbEntity("LINE", "AcDbLine");
        Geometry(e).point(10, x, y).point(11, x + rng_.between(-scale, scale),
                                          y + rng_.between(-scale, scale));
    } else if (kind < 50) {
        e = new KtDbEntity("CIRCLE", "AcDbCircle");
        Geometry(e).point(10, x, y).real(40, rng_.between(scale / 20, scale / 2));
    } else if (kind < 65) {
        // The circle marker and radius come first, then the arc marker, then a start angle from 0
        // to 180 and an end angle from 180 to 360.
        e = new KtDbEntity("ARC", "AcDbCircle");
        Geometry(e)
            .point(10, x, y)
            .real(40, rng_.between(scale / 20, scale / 2))
            .text(100, "AcDbArc")
            .real(50, rng_.between(0, 180))
            .real(51, rng_.between(180, 360));
    } else if (kind < 80) {
        e = new KtDbEntity("LWPOLYLINE", "AcDbPolyline");
        // Between 3 and 8 vertices.
        long vertices = 3 + rng_.below(6);
        Geometry g(e);
        // Group 90 is the vertex count, 70 is 0 or 1, and 43 is 0.
        g.integer(90, vertices).integer(70, rng_.below(2)).real(43, 0);
        for (long v = 0; v < vertices; ++v) {
            // Vertices are written as bare 10/20 pairs with no z, one pair per vertex.
            g.real(10, x + rng_.between(-scale, scale));
            g.real(20, y + rng_.between(-scale, scale));
        }
    } else if (kind < 90) {
        e = new KtDbEntity("TEXT", "AcDbText");
        static constexpr std::array<const char*, 6> kWords = {"OFFICE",  "CORRIDOR", "STAIR",
                                                              "STORAGE", "MEETING",  "PLANT ROOM"};
        // With scale 2000 the height falls between 50 and 200.
        Geometry(e)
            .point(10, x, y)
            .real(40, rng_.between(scale / 40, scale / 10))
            .text(1, std::string(kWords[static_cast<std::size_t>(rng_.below(6))]) + " " +
                         std::to_string(rng_.below(1000)))
            .text(100, "AcDbText");
    } else {
        auto* ref = new KtDbBlockReference;
        // This is an index into blocks_, taken from candidates; addBlocks uses it to work out
        // nesting depth.
        inserted =
            candidates[static_cast<std::size_t>(rng_.below(static_cast<long>(candidates.size())))];
        Morv::ErrorStatus es =
            ref->setBlockTableRecord(blocks_[static_cast<std::size_t>(inserted)]);
        if (es == Morv::eOk)
            es = ref->setPosition({x, y, 0});
        if (es != Morv::eOk) {
            delete ref;
            return fail(es, "placing a block reference");
        }
        e = ref;
    }
    // Applies to every kind. The entity is not yet appended, so on failure it is deleted here.
    Morv::ErrorStatus es = e->setLayer(layer);
    // Most entities take their layer's colour; some carry their own.
    if (es == Morv::eOk && rng_.below(10) == 0)
        es = e->setColorIndex(static_cast<int>(1 + rng_.below(255)));
    if (es != Morv::eOk) {
        delete e;
        return fail(es, "setting the layer or colour of an entity");
    }
    out = e;
    return Morv::eOk;
}

Morv::ErrorStatus Generator::addBlocks() {
    long count =
        options_.blocks >= 0 ? options_.blocks : std::clamp(options_.entities / 2000, 8L, 400L);
    static constexpr std::array<const char*, 8> kBlockNames = {
        "DOOR-SGL",   "DOOR-DBL",   "WIN-CASE",  "FURN-DESK",
        "FURN-CHAIR", "FURN-TABLE", "EQPM-SINK", "ANNO-NORTH"};
    KtDbBlockTable* table = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(table, db_.blockTableId(), KtDb::kForWrite);
    if (es != Morv::eOk)
        return fail(es, "opening the block table");
    // Indices of finished blocks that later blocks may insert. It starts empty, so the first block
    // never holds an INSERT.
    std::vector<long> nestable;
    for (long b = 0; b < count; ++b) {
        auto* rec = new KtDbBlockTableRecord;
        char name[64];
        // Example: b = 9 gives "DOOR-DBL-002".
        std::snprintf(name, sizeof name, "%s-%03ld", kBlockNames[static_cast<std::size_t>(b % 8)],
                      b / 8 + 1);
        KtDbObjectId id;
        es = rec->setName(name);
        if (es == Morv::eOk)
            es = table->add(id, rec);
        if (es != Morv::eOk) {
            delete rec;
            table->close();
            return fail(es, std::string("adding block ") + name);
        }
        int depth = 0;
        // Each block holds 3 to 8 entities.
        long entities = 3 + rng_.below(6);
        for (long i = 0; i < entities && es == Morv::eOk; ++i) {
            KtDbEntity* e = nullptr;
            long inserted = -1;
            // Block contents are drawn on layer 0 so that they take the insert's layer.
            es = makeEntity(e, rng_.between(-500, 500), rng_.between(-500, 500), 400,
                            db_.layerZero(), nestable, inserted);
            // makeEntity and append have already set error_, so their status is returned as is.
            if (es != Morv::eOk)
                break;
            if (inserted >= 0)
                depth = std::max(depth, blockDepth_[static_cast<std::size_t>(inserted)] + 1);
            es = append(rec, e);
            ++blockEntities_;
        }
        rec->close();
        if (es != Morv::eOk) {
            table->close();
            return es;
        }
        // Later blocks may insert this one while the nesting stays within its limit.
        if (depth < options_.blockNesting)
            nestable.push_back(b);
        // blocks_ and blockDepth_ grow together, so index b matches in both.
        blocks_.push_back(id);
        blockDepth_.push_back(depth);
    }
    table->close();
    return Morv::eOk;
}

Morv::ErrorStatus Generator::addModelSpace() {
    KtDbBlockTableRecord* ms = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(ms, db_.modelSpaceId(), KtDb::kForWrite);
    if (es != Morv::eOk)
        return fail(es, "opening model space");
    // Entities are laid out over a square site, about 5 m apart, as a plan would be.
    double side = std::ceil(std::sqrt(static_cast<double>(std::max(options_.entities, 1L))));
    const long layerCount = static_cast<long>(layers_.size());
    // Every block is a candidate whatever its depth. With no blocks the list is empty and
    // makeEntity makes no INSERT.
    std::vector<long> all(blocks_.size());
    for (std::size_t b = 0; b < all.size(); ++b)
        all[b] = static_cast<long>(b);
    for (long i = 0; i < options_.entities && es == Morv::eOk; ++i) {
        // Example with side 100: i = 250 is placed at x = 50 * 5000 = 250000, y = 2 * 5000 =
        // 10000.
        double x = std::fmod(static_cast<double>(i), side) * 5000.0;
        double y = std::floor(static_cast<double>(i) / side) * 5000.0;
        // Spread over all layers, with a bias towards the first few as real drawings have.
        long n =
            rng_.below(4) == 0 ? rng_.below(std::min(layerCount, 16L)) : rng_.below(layerCount);
        KtDbEntity* e = nullptr;
        long inserted = -1;
        es = makeEntity(e, x, y, 2000, layers_[static_cast<std::size_t>(n)], all, inserted);
        if (es == Morv::eOk)
            es = append(ms, e);
    }
    // Model space is closed on failure too; es carries the status that fail already recorded.
    ms->close();
    return es;
}

// A layer state keeps, for every layer, the properties it restores.
Morv::ErrorStatus Generator::addLayerStates() {
    // Negative counts were already rejected in generateDrawing.
    if (options_.layerStates <= 0)
        return Morv::eOk;
    KtDbObjectId dictId = db_.getLayerStateManager()->layerStatesDictionaryId(true);
    KtDbDictionary* dict = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(dict, dictId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return fail(es, "opening the layer states dictionary");
    static constexpr std::array<const char*, 5> kStates = {
        "ISSUE FOR PERMIT", "COORDINATION", "CLIENT REVIEW", "DEMOLITION PLAN", "AS BUILT"};
    for (int s = 0; s < options_.layerStates && es == Morv::eOk; ++s) {
        std::string name = kStates[static_cast<std::size_t>(s % 5)];
        // Example: s = 7 gives "CLIENT REVIEW 2"; the first five states have no suffix.
        if (s >= 5)
            name.append(" ").append(std::to_string(s / 5 + 1));
        KtDbTagList data;
        // These four header groups are the same for every state; only the text of 301 changes.
        data.append(91, "2047");
        data.append(301, "Saved for " + name);
        data.append(290, "0");
        data.append(302, "0");
        // Covers layer 0 and every generated layer, six groups per layer in a fixed order.
        for (KtDbObjectId id : layers_) {
            KtDbLayerTableRecord* layer = nullptr;
            if ((es = ktdbOpenObject(layer, id, KtDb::kForRead)) != Morv::eOk)
                break;
            // Example: a frozen, plottable layer gives 2 | 8 = 10.
            long flags = (layer->isOff() ? 1 : 0) | (layer->isFrozen() ? 2 : 0) |
                         (layer->isLocked() ? 4 : 0) | (layer->isPlottable() ? 8 : 0);
            // Each state switches a different share of the layers off.
            if (rng_.below(5) == 0)
                flags ^= 1;
            data.append(8, layer->name());
            data.append(90, ktdbFormatInt(flags));
            data.append(62, ktdbFormatInt(layer->colorIndex()));
            data.append(370, ktdbFormatInt(layer->lineWeight()));
            data.append(6, layer->linetypeName());
            data.append(440, ktdbFormatInt(0x02000000 | layer->transparency()));
            layer->close();
        }
        // A failed layer open ends both loops; the dictionary is still closed below.
        if (es != Morv::eOk)
            break;
        auto* xrec = new KtDbXrecord;
        KtDbObjectId id;
        es = xrec->setData(data);
        if (es == Morv::eOk)
            es = dict->setAt(name, xrec, id);
        // The dictionary does not own the xrecord when setAt fails, so it is deleted.
        if (es != Morv::eOk) {
            delete xrec;
            break;
        }
        xrec->close();
    }
    dict->close();
    // A single message covers every failure inside the loop.
    return es == Morv::eOk ? es : fail(es, "adding a layer state");
}

} // namespace

std::string generatedLayerName(long n) {
    NameParts p = namePartsOf(n);
    char number[24];
    // Pads to at least three digits, so n = 0 gives "A-WALL-INTR-001" and n = 961 gives
    // "S-WALL-INTR-002". From number 1000 on the field widens.
    std::snprintf(number, sizeof number, "%03ld", p.number);
    return std::string(p.discipline.code) + "-" + p.major.code + "-" + p.minor.code + "-" + number;
}

Morv::ErrorStatus generateDrawing(KtDbDatabase& db, const DrawingOptions& options,
                                  std::string& error, DrawingSummary* summary) {
    // Cleared so a message from an earlier call does not survive a success.
    error.clear();
    // blocks is not checked because a negative value selects the default count in addBlocks.
    if (options.layers < 0 || options.entities < 0 || options.blockNesting < 0 ||
        options.layerStates < 0) {
        error = "sizes must not be negative";
        return Morv::eInvalidInput;
    }
    DrawingSummary s;
    Generator g(db, options, error);
    Morv::ErrorStatus es = g.run(s);
    // The summary is optional and is written only on success.
    if (es == Morv::eOk && summary)
        *summary = s;
    return es;
}

Morv::ErrorStatus writeGeneratedDrawing(const std::string& path, const DrawingOptions& options,
                                        bool binary, std::string& error, DrawingSummary* summary) {
    KtDbDatabase db;
    Morv::ErrorStatus es = generateDrawing(db, options, error, summary);
    if (es != Morv::eOk)
        return es;
    // Keeps the database's own DXF version and only chooses ASCII or binary.
    db.setSaveFormat(db.dxfVersion(), binary);
    KtDbFileReport report;
    es = db.saveAs(path, &report);
    // A save failure takes its message from the report.
    if (es != Morv::eOk)
        error = report.error;
    return es;
}

std::string millionEntityBenchDrawing(std::string& error) {
    error.clear();
    // The name carries the generator's revision, so that a file made by an older generator
    // is not taken for the current drawing.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    std::string path = (dir / "brisko-bench-1m-entities-r1.dxf").string();
    // With the error_code overload, a failed check returns false, so the drawing is then generated
    // again.
    if (std::filesystem::exists(path, ec))
        return path;
    DrawingOptions options;
    options.layers = 2'000;
    options.entities = 1'000'000;
    // Written as ASCII, with the other options at their defaults, seed 1 among them.
    if (writeGeneratedDrawing(path, options, false, error) != Morv::eOk)
        return {};
    return path;
}
