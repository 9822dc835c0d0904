/*
 * Keeps a flattened, paint-ready copy of one block's geometry. A build walks the block, and
 * addDrawItem turns each draw item into Items whose points are float offsets from the item's
 * lower-left corner. Layers, linetypes, styles and container-layer sets are each kept once in
 * tables that the Items refer to by index. When the walk ends, buildGrid files items into a
 * uniform grid by their centres; update later retires an entity's items with kGone and appends new
 * ones that paint visits outside the grid. paint resolves every style once into a colour and width
 * bucket and a pixel dash pattern, culls items by visibility and clip, then draws fills, lines and
 * points, text and highlights in that order.
 */
#include "BriskoViewCache.h"

#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"
#include "KtDbSymbolTable.h"
#include "KtGeDrawWalker.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>

namespace {

// Screen pixels per millimetre of lineweight: a 96 dpi screen.
constexpr double kPixelsPerMm = 96.0 / 25.4;
// A pattern whose shortest dash is shorter than this (pixels) is drawn solid.
constexpr double kShortestDash = 1.0;
// Lines drawn with a pattern of more dashes than this are drawn solid: at that density the
// pattern cannot be told from a line and would only cost time.
constexpr double kMostDashes = 20000;
// Text lower than this (pixels) is drawn as its baseline.
constexpr double kSmallestText = 4.0;
// Line segments shorter than this (pixels) are merged into the next one.
constexpr double kShortestSegment = 0.7;

// A null id gives null without touching the database; any other id is cast from its stub object.
const KtDbEntity* entityOf(KtDbObjectId id) {
    return id.isNull() ? nullptr : KtDbEntity::cast(ktdbStubObject(id));
}

// Packs a colour into one code. A true colour sets bit 24 over its RGB, e.g. (255,128,0) gives
// 0x01FF8000. An indexed colour keeps its absolute index, so -5 gives 5, and anything outside
// 1..255 (such as 0 or 256) falls back to 7.
std::uint32_t colorCode(const KtCmColor& c) {
    if (c.isByColor())
        return 0x01000000u | (std::uint32_t(c.red()) << 16) | (std::uint32_t(c.green()) << 8) |
               c.blue();
    int i = std::abs(c.colorIndex());
    return i >= 1 && i <= 255 ? std::uint32_t(i) : 7u;
}

// Replaces the control codes of single-line text (%%d degrees, %%c diameter, %%p plus or
// minus; %%u and %%o switch underlining and overlining, which are not drawn).
std::string plainText(std::string_view s) {
    // Example: "45%%d" gives "45°" and "%%%" gives "%". The code letter is matched case-blind. A
    // "%%" followed by any other letter is copied character by character.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // i + 2 < size ensures the code letter exists, so "%%d" at the very end is still read and
        // a lone trailing "%%" is copied.
        if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])));
            if (c == 'd' || c == 'c' || c == 'p' || c == 'u' || c == 'o' || c == '%') {
                out += c == 'd' ? "\u00B0" : c == 'c' ? "\u2300" : c == 'p' ? "\u00B1" : "";
                if (c == '%')
                    out += '%';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text of multi-line text without its formatting: "\P" breaks the paragraph, braces
// group, "\X...;" codes with an argument and "\L" style switches are dropped, "\\", "\{"
// and "\}" stand for the character.
std::string plainMText(std::string_view s) {
    // Examples: "A\PB" gives "A\nB", "\H2.5;Big" gives "Big", "\S1^2;" gives "1/2", and "\U+00B0"
    // gives a degree sign. Unescaped braces vanish. A backslash as the last character is kept as
    // is.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (ch == '{' || ch == '}')
            continue;
        if (ch != '\\' || i + 1 >= s.size()) {
            out += ch;
            continue;
        }
        char code = s[++i];
        switch (code) {
        case 'P':
            out += '\n';
            break;
        case '\\':
        case '{':
        case '}':
            out += code;
            break;
        case '~':
            out += ' ';
            break;
        case 'U': { // "\U+XXXX": a character by its code point
            unsigned code = 0;
            auto hex = s.substr(i + 1, 5);
            // Exactly four hex digits after '+' must parse. Otherwise nothing is skipped, and the
            // "+..." that follows is copied as plain text.
            if (hex.size() == 5 && hex[0] == '+' &&
                std::from_chars(hex.data() + 1, hex.data() + 5, code, 16).ptr == hex.data() + 5) {
                out += QString(QChar(char16_t(code))).toStdString();
                i += 5;
            }
            break;
        }
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            break;
        default: { // a code with an argument up to ';'
            std::size_t end = s.find(';', i);
            // A code whose ';' never comes ends the text: whatever followed it is dropped.
            if (end == std::string_view::npos)
                return out;
            if (code == 'S') // stacked text: shown side by side
                for (char c : s.substr(i + 1, end - i - 1))
                    out += c == '^' || c == '#' ? '/' : c;
            i = end;
        }
        }
    }
    return out;
}

// One pen: a colour and a pixel width, collecting every line and point drawn with it so that each
// kind goes to the painter in a single call.
struct Bucket {
    QRgb rgb;
    int width;
    std::vector<QLineF> lines;
    std::vector<QPointF> points;
};

// Cuts a polyline (screen points) into the dashes of a pattern given in pixels.
void dash(const std::vector<QPointF>& pts, const std::vector<double>& pattern,
          std::vector<QLineF>& lines, std::vector<QPointF>& points) {
    // Pattern elements are pixel lengths: a positive element is drawn, a negative one is a gap, a
    // zero one is a dot. k and left carry on from one segment to the next, so the pattern runs on
    // round corners. Example: {10,-5} over a 25 px segment gives dashes 0–10 and 15–25, and the
    // next segment starts with 5 px of gap still owed.
    std::size_t k = 0;
    double left = std::abs(pattern[0]);
    // A pattern that opens with a dot puts that dot at the very start of the line.
    if (pattern[0] == 0 && !pts.empty())
        points.push_back(pts[0]);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        QPointF a = pts[i], b = pts[i + 1];
        double len = QLineF(a, b).length();
        // Zero-length segments are skipped: dir would divide by zero.
        if (len <= 0)
            continue;
        QPointF dir = (b - a) / len;
        double pos = 0;
        while (pos < len) {
            double step = std::min(left, len - pos);
            if (pattern[k] > 0)
                lines.emplace_back(a + dir * pos, a + dir * (pos + step));
            pos += step;
            left -= step;
            if (left <= 1e-9) {
                // Dots (zero) come and go at one point; at least one element has a length.
                do {
                    k = (k + 1) % pattern.size();
                    if (pattern[k] == 0)
                        points.push_back(a + dir * pos);
                } while (pattern[k] == 0);
                left = std::abs(pattern[k]);
            }
        }
    }
}

} // namespace

// The transform maps (x,y) to (a·x + c·y + e, b·x + d·y + f). The inverse divides the swapped
// linear part by the determinant, and the translation is the inverted linear part applied to
// −(e,f).
BriskoViewXform BriskoViewXform::inverted() const {
    double det = a * d - b * c;
    BriskoViewXform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.e = -(r.a * e + r.c * f);
    r.f = -(r.b * e + r.d * f);
    return r;
}

// Composition: (this * o) maps a point through o first and then through this.
BriskoViewXform BriskoViewXform::operator*(const BriskoViewXform& o) const {
    BriskoViewXform r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.e = a * o.e + c * o.f + e;
    r.f = b * o.e + d * o.f + f;
    return r;
}

// The square root of the determinant's magnitude: the linear scale averaged over both axes. A
// rotation by any angle with a uniform scale of 2 gives 2.
double BriskoViewXform::scale() const {
    return std::sqrt(std::abs(a * d - b * c));
}

// Mixes the fields by multiplying with a prime and xor-ing in the next one. The float scale goes
// through std::hash so that equal values hash alike.
std::size_t BriskoViewCache::StyleHash::operator()(const Style& s) const {
    std::size_t h = s.colorLayer;
    for (std::size_t v :
         {std::size_t(s.color), std::size_t(s.linetypeLayer), std::size_t(s.linetype),
          std::size_t(s.lineweightLayer), std::size_t(std::uint32_t(s.lineweight)),
          std::size_t(std::hash<float>()(s.ltscale))})
        h = h * 1000003u ^ v;
    return h;
}

void BriskoViewCache::clear() {
    *this = BriskoViewCache();
}

// Layers get indices in the order they are first met and are read once. refreshLayers later
// rereads them in place, so the indices stay valid.
std::uint32_t BriskoViewCache::layerIndex(KtDbObjectId layer) {
    auto [it, added] = layerIndex_.try_emplace(layer, std::uint32_t(layers_.size()));
    if (added) {
        Layer l;
        l.id = layer;
        readLayer(l);
        layers_.push_back(l);
    }
    return it->second;
}

// The length is the sum of the absolute dash values. No record, a zero total or a non-finite total
// leaves the dash list empty, and paint draws an empty list solid.
void BriskoViewCache::readLinetype(Linetype& lt) {
    lt.dashes.clear();
    lt.length = 0;
    if (const auto* rec = KtDbLinetypeTableRecord::cast(ktdbStubObject(lt.id))) {
        int n = rec->numDashes();
        for (int i = 0; i < n; ++i) {
            lt.dashes.push_back(rec->dashLengthAt(i));
            lt.length += std::abs(lt.dashes.back());
        }
    }
    if (!(lt.length > 0) || !std::isfinite(lt.length))
        lt.dashes.clear(); // continuous, or nothing that could be drawn as a pattern
}

std::uint32_t BriskoViewCache::linetypeIndex(KtDbObjectId linetype) const {
    // Slot 0 is the continuous linetype that beginBuild puts in place, so a null id needs no
    // lookup.
    if (linetype.isNull())
        return 0;
    auto [it, added] = linetypeIndex_.try_emplace(linetype, std::uint32_t(linetypes_.size()));
    if (added) {
        Linetype lt;
        lt.id = linetype;
        readLinetype(lt);
        linetypes_.push_back(std::move(lt));
    }
    return it->second;
}

// A guard is the sorted, duplicate-free set of layer indices of the references that hold an item.
// The same set met in any order shares one index. Example: container layers with indices {5,2,5}
// become {2,5}, keyed by their 8 raw bytes.
std::uint32_t BriskoViewCache::guardIndex(const std::vector<KtDbObjectId>& containerLayers) {
    // No containers means guard 0: the empty set that beginBuild registers under the empty key.
    if (containerLayers.empty())
        return 0;
    // The parts of one reference come one after another with the same containers.
    if (containerLayers == lastGuardLayers_)
        return lastGuard_;
    std::vector<std::uint32_t> g;
    for (KtDbObjectId l : containerLayers)
        g.push_back(layerIndex(l));
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    std::string key(reinterpret_cast<const char*>(g.data()), g.size() * sizeof(std::uint32_t));
    auto [it, added] = guardIndex_.try_emplace(std::move(key), std::uint32_t(guards_.size()));
    if (added)
        guards_.push_back(std::move(g));
    lastGuardLayers_ = containerLayers;
    lastGuard_ = it->second;
    return it->second;
}

// Returns the index of an equal style, adding it on first sight.
std::uint32_t BriskoViewCache::styleIndex(const Style& style) {
    // The items of one entity, and often of neighbours, share a style; most entities take
    // everything from their layer, which needs no hashing.
    if (lastStyle_ != kNone && styles_[lastStyle_] == style)
        return lastStyle_;
    const std::uint32_t l = style.colorLayer;
    // Example: colour, linetype and lineweight all ByLayer on layer l, with scale 1.
    const bool allByLayer = l != kNone && style.linetypeLayer == l && style.lineweightLayer == l &&
                            style.ltscale == 1.0f;
    if (allByLayer) {
        // Such a style is its layer's alone: it never needs the table of the others, and a
        // drawing of a hundred thousand layers would fill that table for nothing.
        if (byLayerStyle_.size() <= l)
            byLayerStyle_.resize(std::max<std::size_t>(l + 1, 2 * byLayerStyle_.size()), kNone);
        if (byLayerStyle_[l] == kNone) {
            byLayerStyle_[l] = std::uint32_t(styles_.size());
            styles_.push_back(style);
        }
        return lastStyle_ = byLayerStyle_[l];
    }
    auto [it, added] = styleIndex_.try_emplace(style, std::uint32_t(styles_.size()));
    if (added)
        styles_.push_back(style);
    lastStyle_ = it->second;
    return it->second;
}

// A missing or erased layer reads as visible and unlocked, colour 7, continuous, with a negative
// lineweight that paint replaces by the default.
void BriskoViewCache::readLayer(Layer& l) const {
    const auto* rec = KtDbLayerTableRecord::cast(ktdbStubObject(l.id));
    if (!rec || l.id.isErased()) {
        l.off = l.frozen = l.overrides = l.locked = false;
        l.color = 7;
        l.linetype = 0;
        l.lineweight = -3;
        return;
    }
    l.off = rec->isOff();
    l.frozen = rec->isFrozen();
    l.locked = rec->isLocked();
    l.color = colorCode(rec->color());
    l.linetype = linetypeIndex(rec->linetypeObjectId());
    l.lineweight = rec->lineWeight();
    l.overrides = rec->hasAnyOverrides();
}

// Drops the per-viewport copies and rereads every linetype past slot 0 and every layer in place.
// Because styles refer to layers by index, new layer colours, linetypes and weights show at the
// next paint without a rebuild.
void BriskoViewCache::refreshLayers() {
    viewportLayers_.clear();
    for (std::size_t i = 1; i < linetypes_.size(); ++i)
        readLinetype(linetypes_[i]);
    for (Layer& l : layers_)
        readLayer(l);
}

// A name the table lacks is remembered as a null id, which linetypeOf treats as ByLayer. update
// empties this cache after its walks.
KtDbObjectId BriskoViewCache::linetypeNamed(const KtDbEntity& e, std::string_view name) {
    // Entities name their linetype; the names are few, so each is looked up once.
    if (auto found = linetypeByName_.find(name); found != linetypeByName_.end())
        return found->second;
    KtDbObjectId id;
    KtDbDatabase* db = e.database();
    if (const auto* table =
            db ? KtDbSymbolTable::cast(ktdbStubObject(db->linetypeTableId())) : nullptr)
        table->getAt(name, id);
    return linetypeByName_.emplace(std::string(name), id).first->second;
}

// The cached properties are dropped at the end of every buildSome and update, so later walks read
// them afresh.
const KtGeEntityProps* BriskoViewCache::containerProps(KtDbObjectId reference) {
    // A reference holds many items: its groups are read once per walk.
    if (auto found = containerProps_.find(reference); found != containerProps_.end())
        return &found->second;
    const KtDbEntity* e = entityOf(reference);
    if (!e)
        return nullptr;
    return &containerProps_.emplace(reference, ktgeEntityProps(*e)).first->second;
}

// Every path returns true, including entities that cannot be read and text boxes that are not four
// points.
bool BriskoViewCache::addDrawItem(const KtGeDrawItem& it) {
    const KtDbEntity* ent = entityOf(it.entity);
    if (!ent)
        return true;
    const std::uint32_t layer = layerIndex(it.layer);

    // An attribute hangs off its reference but is walked beside it: the reference's
    // layer hides it as a container's would.
    std::uint32_t guard = 0;
    // An ATTRIB's owner is its reference. For other entities the owner is not looked at.
    const KtDbEntity* attribOwner = ent->dxfName() == "ATTRIB" ? entityOf(ent->ownerId()) : nullptr;
    if (attribOwner) {
        std::vector<KtDbObjectId> guardLayers = it.containerLayers;
        // An owner on layer "0" inside containers takes the first container's layer as the one
        // that hides it; otherwise its own layer does.
        bool inherits = attribOwner->layer() == "0" && !it.containerLayers.empty();
        guardLayers.push_back(inherits ? it.containerLayers.front() : attribOwner->layerId());
        guard = guardIndex(guardLayers);
    } else {
        guard = guardIndex(it.containerLayers);
    }

    // Properties given ByBlock come from the innermost reference that gives its own;
    // a reference that is ByLayer gives its governing layer's.
    auto byBlockSource = [&](auto own) -> std::pair<const KtGeEntityProps*, std::size_t> {
        // Searches the containers from index 0 and returns the first one that gives its own value,
        // with its position. That position also indexes containerLayers, so the two lists must run
        // in parallel.
        for (std::size_t k = 0; k < it.containers.size(); ++k)
            if (const KtGeEntityProps* c = containerProps(it.containers[k]); c && !own(*c))
                return {c, k};
        return {nullptr, 0};
    };
    const KtGeEntityProps& props = it.props;
    Style st;
    {
        // Colour index 0 is ByBlock and returns false to ask the containers. 256 or any value
        // outside 1..255 means ByLayer, e.g. 256 on layer 3 sets colorLayer = 3. A true colour
        // keeps its low 24 bits under kTrueColor.
        auto colorOf = [&](const KtGeEntityProps& e, std::uint32_t layerIdx, Style& s) {
            if (e.trueColor) {
                s.color = kTrueColor | (*e.trueColor & 0xFFFFFFu);
                return true;
            }
            int ci = e.colorIndex;
            if (ci == 0)
                return false;
            if (ci == 256 || ci < 0 || ci > 255)
                s.colorLayer = layerIdx;
            else
                s.color = std::uint32_t(ci);
            return true;
        };
        if (!colorOf(props, layer, st)) {
            auto [c, k] = byBlockSource([](const KtGeEntityProps& e) { return e.colorIndex == 0; });
            // Neither the entity nor any container gives a colour: 7, which paint draws in the
            // foreground colour.
            if (!c || !colorOf(*c, layerIndex(it.containerLayers[k]), st))
                st.color = 7;
        }
    }
    {
        auto linetypeOf = [&](const KtGeEntityProps& e, std::uint32_t layerIdx, Style& s) {
            // Linetypes are compared by id. An unknown name (null id) counts as ByLayer.
            KtDbObjectId lt = linetypeNamed(*ent, e.linetype);
            if (lt == byBlockLinetype_)
                return false;
            if (lt == byLayerLinetype_ || lt.isNull())
                s.linetypeLayer = layerIdx;
            else
                s.linetype = linetypeIndex(lt);
            return true;
        };
        if (!linetypeOf(props, layer, st)) {
            auto [c, k] = byBlockSource([&](const KtGeEntityProps& e) {
                return linetypeNamed(*ent, e.linetype) == byBlockLinetype_;
            });
            // When no container gives a linetype, the style keeps its default linetype fields.
            if (c)
                linetypeOf(*c, layerIndex(it.containerLayers[k]), st);
        }
    }
    {
        // Lineweight -2 is ByBlock, -1 is ByLayer. Every other value, including other negative
        // ones, is stored, and paint turns any negative value into the default lineweight.
        auto weightOf = [&](const KtGeEntityProps& e, std::uint32_t layerIdx, Style& s) {
            int lw = e.lineWeight;
            if (lw == -2)
                return false;
            if (lw == -1)
                s.lineweightLayer = layerIdx;
            else
                s.lineweight = lw;
            return true;
        };
        if (!weightOf(props, layer, st)) {
            auto [c, k] =
                byBlockSource([](const KtGeEntityProps& e) { return e.lineWeight == -2; });
            if (c)
                weightOf(*c, layerIndex(it.containerLayers[k]), st);
        }
    }
    // The item's own linetype scale always goes into the style, whatever the linetype source.
    st.ltscale = static_cast<float>(props.linetypeScale);
    const std::uint32_t style = styleIndex(st);

    const std::string& type = ent->dxfName();
    const bool isText = type == "TEXT" || type == "ATTRIB" || type == "MTEXT";
    // The outermost container is the top-level entity: it is what update and topLevelExtents group
    // items by.
    KtDbObjectId top = it.containers.empty() ? it.entity : it.containers.back();

    using Ring = const std::vector<KtGePoint3d>*;
    // Skips a shape with no points or with non-finite bounds. Points are stored as float offsets
    // from the item's minimum corner, which keeps precision for drawings far from the origin.
    // first counts points, i.e. pairs of floats. Only items with several rings get their ring
    // sizes in rings_.
    auto addItem = [&](std::span<const Ring> rings, std::uint16_t flags) {
        KtGeExtents3d ext;
        std::size_t n = 0;
        for (const auto* r : rings) {
            for (const KtGePoint3d& p : *r)
                ext.addPoint(p);
            n += r->size();
        }
        if (n == 0 || ext.isEmpty() || !std::isfinite(ext.minPoint.x) ||
            !std::isfinite(ext.maxPoint.x) || !std::isfinite(ext.minPoint.y) ||
            !std::isfinite(ext.maxPoint.y))
            return;
        Item item;
        item.x = ext.minPoint.x;
        item.y = ext.minPoint.y;
        item.w = static_cast<float>(ext.maxPoint.x - ext.minPoint.x);
        item.h = static_cast<float>(ext.maxPoint.y - ext.minPoint.y);
        item.first = static_cast<std::uint32_t>(pts_.size() / 2);
        item.count = static_cast<std::uint32_t>(n);
        item.layer = layer;
        item.guard = guard;
        item.style = style;
        item.flags = flags;
        for (const auto* r : rings)
            for (const KtGePoint3d& p : *r) {
                pts_.push_back(static_cast<float>(p.x - item.x));
                pts_.push_back(static_cast<float>(p.y - item.y));
            }
        auto index = static_cast<std::uint32_t>(items_.size());
        if (rings.size() > 1) {
            std::vector<std::uint32_t> sizes;
            for (const auto* r : rings)
                sizes.push_back(static_cast<std::uint32_t>(r->size()));
            rings_.emplace(index, std::move(sizes));
        }
        items_.push_back(item);
        entity_.push_back(it.entity);
        top_.push_back(top);
        bounds_.addPoint(ext.minPoint);
        bounds_.addPoint(ext.maxPoint);
    };

    if (isText) {
        // The text's shape is taken to be its box corners, and any other point count adds no item.
        // paint reads corners 0, 1 and 3 as origin, along and up.
        const KtGePath& box = it.shape.paths.front();
        if (box.points.size() != 4)
            return true;
        std::string text;
        if (type == "MTEXT") {
            const KtDbTagList& t = ent->tags();
            std::string raw;
            // Parts of the text under codes 3 and 1 before the extended data are joined in tag
            // order, then stripped of formatting.
            for (std::size_t i = 0; i < t.xdataStart(); ++i)
                if (t.code(i) == 3 || t.code(i) == 1)
                    raw += t.value(i);
            text = plainMText(raw);
        } else {
            text = plainText(ent->tags().stringOr(1, ""));
        }
        Ring ring = &box.points;
        addItem({&ring, 1}, kText);
        // addItem may skip a degenerate box; the entity check attaches the text only when an item
        // for this entity was just added.
        if (!items_.empty() && entity_.back() == it.entity)
            text_.emplace(static_cast<std::uint32_t>(items_.size() - 1), std::move(text));
        return true;
    }
    // The filled paths of one entity are filled together, so that inner boundaries
    // leave holes; the others are lines of their own.
    std::vector<Ring> filled;
    for (const KtGePath& path : it.shape.paths) {
        if (path.filled) {
            filled.push_back(&path.points);
        } else {
            Ring ring = &path.points;
            addItem({&ring, 1}, path.closed ? kClosed : 0);
        }
    }
    if (!filled.empty())
        addItem(filled, kFilled | kClosed);
    return true;
}

Morv::ErrorStatus BriskoViewCache::build(KtDbObjectId blockRecord) {
    // A block that cannot be read leaves an empty cache marked built, so paint draws nothing and
    // update does work on it.
    if (blockRecord.isNull() || blockRecord.isErased() || !ktdbStubObject(blockRecord)) {
        clear();
        block_ = blockRecord;
        built_ = true;
        return Morv::eNullObjectId;
    }
    beginBuild(blockRecord);
    // No deadline: the whole block is walked in this one call.
    buildSome({});
    return Morv::eOk;
}

void BriskoViewCache::beginBuild(KtDbObjectId blockRecord) {
    clear();
    block_ = blockRecord;
    // Slot 0 of the linetypes is continuous and guard 0 is the empty set, under the empty key that
    // guardIndex never builds.
    linetypes_.push_back({}); // 0: continuous
    guards_.push_back({});
    guardIndex_.emplace(std::string(), 0);

    KtDbDatabase* db = blockRecord.database();
    byLayerLinetype_ = db ? db->byLayerLinetype() : KtDbObjectId();
    byBlockLinetype_ = db ? db->byBlockLinetype() : KtDbObjectId();

    // Growing the arrays item by item would copy them over and over. Room for what a
    // drawing typically has (curves of up to 73 points, references holding a few entities
    // each) is reserved; the pages never written are never taken from the system.
    const std::size_t topLevel = KtGeDrawWalker::topLevelBound(blockRecord);
    // Two items and 80 floats per top-level entity are reserved up front.
    items_.reserve(topLevel * 2);
    entity_.reserve(topLevel * 2);
    top_.reserve(topLevel * 2);
    pts_.reserve(topLevel * 80);
    // building_ makes paint visit every item one by one until the walk completes and the grid
    // exists.
    building_ = true;
    next_ = 0;
}

bool BriskoViewCache::buildSome(std::optional<std::chrono::steady_clock::time_point> until) {
    if (!building_)
        return true;
    KtGeDrawWalker walker;
    walker.setLayerRules(false);
    // The walk resumes where the last part stopped. The stop test is true only with a deadline
    // that has passed, so a call without one runs to the end.
    next_ = walker.walkFrom(
        block_, next_, [this](const KtGeDrawItem& it) { return addDrawItem(it); },
        [&until] { return until && std::chrono::steady_clock::now() >= *until; });
    containerProps_.clear();
    // The block is not finished: false tells the caller to call again, with building_ still set.
    if (next_ < KtGeDrawWalker::topLevelBound(block_))
        return false;
    building_ = false;
    buildGrid();
    built_ = true;
    return true;
}

// Re-walks each changed top-level entity. Its old items stay in place flagged kGone, and its new
// ones are appended and listed in loose_. Calls before a finished build are ignored.
void BriskoViewCache::update(std::vector<KtDbObjectId> ids) {
    if (!built_)
        return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto bySlot = [](const std::pair<const KtDbSlot*, std::uint32_t>& a, const KtDbSlot* b) {
        return std::less<const KtDbSlot*>()(a.first, b);
    };
    // Built lazily once, as sorted (slot, first item) pairs, one per run of a top-level entity's
    // items. Entities updated since are found through moved_ instead, which holds their latest
    // run.
    if (firstItem_.empty()) {
        // A build adds the items of one top-level entity one after the other.
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (i == 0 || top_[i] != top_[i - 1])
                firstItem_.emplace_back(top_[i].slot(), static_cast<std::uint32_t>(i));
        std::sort(firstItem_.begin(), firstItem_.end());
    }
    KtGeDrawWalker walker;
    walker.setLayerRules(false);
    for (KtDbObjectId id : ids) {
        std::uint32_t first = kNone, count = 0;
        if (auto m = moved_.find(id); m != moved_.end()) {
            std::tie(first, count) = m->second;
        } else {
            auto f = std::lower_bound(firstItem_.begin(), firstItem_.end(), id.slot(), bySlot);
            if (f != firstItem_.end() && f->first == id.slot()) {
                first = f->second;
                while (first + count < items_.size() && top_[first + count] == id)
                    ++count;
            }
        }
        for (std::uint32_t k = 0; k < count; ++k)
            items_[first + k].flags |= kGone;
        const auto before = static_cast<std::uint32_t>(items_.size());
        // An erased entity shows nothing: the walk does not go into it.
        walker.walkEntity(id, [this](const KtGeDrawItem& it) { return addDrawItem(it); });
        const auto after = static_cast<std::uint32_t>(items_.size());
        for (std::uint32_t k = before; k < after; ++k)
            loose_.push_back(k);
        // Records the new run, which may be empty for an erased entity, so a later update retires
        // exactly these items.
        moved_[id] = {before, after - before};
    }
    containerProps_.clear();
    linetypeByName_.clear();
    // Items outside the grid are looked at on every paint: past a point, a new grid pays.
    if (loose_.size() > 4096 && loose_.size() > items_.size() / 16)
        buildGrid();
}

// After any update the items of an entity are no longer consecutive, so an empty list is returned.
// Consecutive items with the same top-level entity are merged into one entry.
std::vector<KtGeSpatialIndex::Entry> BriskoViewCache::topLevelExtents() const {
    std::vector<KtGeSpatialIndex::Entry> out;
    if (!built_ || !moved_.empty())
        return out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        KtGeExtents3d ext;
        ext.addPoint({it.x, it.y, 0});
        ext.addPoint({it.x + double(it.w), it.y + double(it.h), 0});
        // The sizes are floats: a little room keeps the true corners inside. The pick looks
        // at each candidate's own geometry, so the room adds no false hits.
        ext.expandBy(std::max(double(it.w), double(it.h)) * 1e-6 +
                     std::max(std::abs(it.x), std::abs(it.y)) * 1e-12);
        if (!out.empty() && out.back().id == top_[i])
            out.back().ext.addExtents(ext);
        else
            out.push_back({top_[i], ext});
    }
    return out;
}

// Items that are gone are left out. Items wider or taller than a cell go to huge_, and each other
// item goes to the one cell of its centre. The cell lists are a counting sort: counts is shifted
// by one so its prefix sums are start offsets, and it is then reused as the write cursors.
void BriskoViewCache::buildGrid() {
    nx_ = ny_ = 0;
    cellStart_.clear();
    cellItems_.clear();
    huge_.clear();
    // With no items loose_ is kept and nx_ stays 0, so paint looks at no grid cells.
    if (items_.empty())
        return;
    loose_.clear();
    gridX0_ = bounds_.minPoint.x;
    gridY0_ = bounds_.minPoint.y;
    double w = std::max(bounds_.maxPoint.x - bounds_.minPoint.x, 1e-9);
    double h = std::max(bounds_.maxPoint.y - bounds_.minPoint.y, 1e-9);
    // About four items a cell, at most four million cells.
    double cells = std::clamp(double(items_.size()) / 4, 1.0, 4e6);
    // Example: 40,000 items over 200 × 100 give 10,000 cells, nx = ceil(√20000) = 142 and ny =
    // ceil(10000/142) = 71, i.e. cells of about 1.41 × 1.41.
    nx_ = std::clamp(static_cast<long>(std::ceil(std::sqrt(cells * w / h))), 1L, 4096L);
    ny_ = std::clamp(static_cast<long>(std::ceil(cells / double(nx_))), 1L, 4096L);
    cellW_ = w / double(nx_);
    cellH_ = h / double(ny_);
    std::vector<std::uint32_t> cellOf(items_.size(), kNone);
    std::vector<std::uint32_t> counts(std::size_t(nx_ * ny_) + 1, 0);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (it.flags & kGone)
            continue;
        if (it.w > cellW_ || it.h > cellH_) {
            huge_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        long cx = std::clamp(static_cast<long>((it.x + it.w / 2 - gridX0_) / cellW_), 0L, nx_ - 1);
        long cy = std::clamp(static_cast<long>((it.y + it.h / 2 - gridY0_) / cellH_), 0L, ny_ - 1);
        cellOf[i] = static_cast<std::uint32_t>(cy * nx_ + cx);
        ++counts[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < counts.size(); ++c)
        counts[c] += counts[c - 1];
    // Copied before the fill loop below advances counts; cellStart_[c] to cellStart_[c+1] is cell
    // c's range.
    cellStart_ = counts;
    cellItems_.resize(counts.back());
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (cellOf[i] != kNone)
            cellItems_[counts[cellOf[i]]++] = static_cast<std::uint32_t>(i);
}

// Mark 1 hides an item and 2 highlights it, matched by its top-level entity or its own. Hiding
// wins over highlighting.
void BriskoViewCache::setMarks(const std::unordered_set<KtDbObjectId>& hidden,
                               const std::unordered_set<KtDbObjectId>& highlighted) {
    anyMarks_ = !hidden.empty() || !highlighted.empty();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::uint16_t m = 0;
        if (anyMarks_) {
            if (hidden.count(top_[i]) || hidden.count(entity_[i]))
                m = 1;
            else if (highlighted.count(top_[i]) || highlighted.count(entity_[i]))
                m = 2;
        }
        items_[i].mark = m;
    }
}

// A null viewport gets the plain layers. A viewport's copy is made only when some layer has
// overrides and is then cached until refreshLayers. Without overrides the plain layers are
// returned each time and nothing is cached.
const std::vector<BriskoViewCache::Layer>& BriskoViewCache::layersFor(KtDbObjectId vp) const {
    if (vp.isNull())
        return layers_;
    auto found = viewportLayers_.find(vp);
    if (found != viewportLayers_.end())
        return found->second;
    bool any =
        std::any_of(layers_.begin(), layers_.end(), [](const Layer& l) { return l.overrides; });
    if (!any)
        return layers_;
    std::vector<Layer> seen = layers_;
    for (Layer& l : seen) {
        if (!l.overrides)
            continue;
        const auto* rec = KtDbLayerTableRecord::cast(ktdbStubObject(l.id));
        if (!rec)
            continue;
        l.color = colorCode(rec->color(vp));
        l.linetype = linetypeIndex(rec->linetypeObjectId(vp));
        l.lineweight = rec->lineWeight(vp);
    }
    return viewportLayers_.emplace(vp, std::move(seen)).first->second;
}

// A layer is frozen by its own flag or by the viewport's frozen list, and hidden when frozen or
// off. A guard hides its items only when one of its container layers is frozen; an off container
// layer does not hide them. Layers whose ids no longer lead to an object are never hidden.
void BriskoViewCache::visibility(KtDbObjectId viewport, std::vector<char>& layerHidden,
                                 std::vector<char>& guardHidden) const {
    std::vector<KtDbObjectId> vpFrozen;
    if (const auto* vp = KtDbViewport::cast(ktdbStubObject(viewport)))
        vp->getFrozenLayerList(vpFrozen);
    std::vector<char> frozen(layers_.size(), 0);
    layerHidden.assign(layers_.size(), 0);
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const Layer& l = layers_[i];
        bool live = !l.id.isNull() && !l.id.isErased() && ktdbStubObject(l.id);
        if (!live)
            continue;
        frozen[i] = l.frozen || std::find(vpFrozen.begin(), vpFrozen.end(), l.id) != vpFrozen.end();
        layerHidden[i] = frozen[i] || l.off;
    }
    guardHidden.assign(guards_.size(), 0);
    for (std::size_t g = 0; g < guards_.size(); ++g)
        for (std::uint32_t l : guards_[g])
            if (frozen[l])
                guardHidden[g] = 1;
}

// Applies layer, guard and kGone tests only; marks and the clip are not looked at.
template <class F> void BriskoViewCache::forEachShown(KtDbObjectId viewport, F&& f) const {
    std::vector<char> layerHidden, guardHidden;
    visibility(viewport, layerHidden, guardHidden);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!layerHidden[items_[i].layer] && !guardHidden[items_[i].guard] &&
            !(items_[i].flags & kGone))
            f(i);
}

KtGeExtents3d BriskoViewCache::visibleExtents(KtDbObjectId viewport) const {
    KtGeExtents3d ext;
    forEachShown(viewport, [&](std::size_t i) {
        const Item& it = items_[i];
        ext.addPoint({it.x, it.y, 0});
        ext.addPoint({it.x + it.w, it.y + it.h, 0});
    });
    return ext;
}

// Each entity appears once, in the order of its first shown item.
std::vector<KtDbObjectId> BriskoViewCache::shownEntities(KtDbObjectId viewport) const {
    std::vector<KtDbObjectId> out;
    std::unordered_set<KtDbObjectId> seen;
    forEachShown(viewport, [&](std::size_t i) {
        if (seen.insert(entity_[i]).second)
            out.push_back(entity_[i]);
    });
    return out;
}

void BriskoViewCache::paint(QPainter& painter, const BriskoViewXform& xf,
                            const BriskoViewPaintOptions& opt) const {
    // Nothing to draw, or nothing to draw into.
    if (items_.empty() || opt.clip.isEmpty())
        return;
    const double scale = xf.scale();
    if (!(scale > 0) || !std::isfinite(scale))
        return;

    // The part of the drawing under the clip rectangle.
    const BriskoViewXform inv = xf.inverted();
    // The four clip corners are mapped back into the drawing and their bounding box taken, which
    // covers rotated views.
    double wx0 = std::numeric_limits<double>::max(), wy0 = wx0, wx1 = -wx0, wy1 = -wx0;
    for (QPointF c :
         {opt.clip.topLeft(), opt.clip.topRight(), opt.clip.bottomLeft(), opt.clip.bottomRight()}) {
        QPointF w = inv.map(c.x(), c.y());
        wx0 = std::min(wx0, w.x());
        wx1 = std::max(wx1, w.x());
        wy0 = std::min(wy0, w.y());
        wy1 = std::max(wy1, w.y());
    }

    std::vector<char> layerHidden, guardHidden;
    visibility(opt.viewport, layerHidden, guardHidden);
    const std::vector<Layer>& layers = layersFor(opt.viewport);

    const QRgb foreground = opt.dark ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    // Colour 7 follows the background: white on dark, black on light.
    auto rgbOf = [&](std::uint32_t code) -> QRgb {
        if (code & kTrueColor)
            return 0xFF000000u | (code & 0xFFFFFFu);
        if (code == 7)
            return foreground;
        return 0xFF000000u | (ktcmIndexToRGB(int(code)) & 0xFFFFFFu);
    };

    // Each style the paint meets is resolved once: its bucket (colour and width) and its
    // dash pattern in pixels (empty: solid).
    struct Resolved {
        int bucket = -1;
        int fadedBucket = -1; // on a locked layer
        std::vector<double> pattern;
    };
    std::vector<Resolved> resolved(styles_.size());
    std::vector<Bucket> buckets;
    std::unordered_map<std::uint64_t, int> bucketOf;
    auto bucketFor = [&](QRgb rgb, int width) {
        // The width is at most 32, so its low byte is enough and the key never mixes two pens.
        std::uint64_t key = (std::uint64_t(rgb) << 8) | std::uint64_t(width & 0xFF);
        auto [it, added] = bucketOf.try_emplace(key, int(buckets.size()));
        if (added)
            buckets.push_back({rgb, width, {}, {}});
        return it->second;
    };
    // A style is resolved on first use and kept for the rest of this paint.
    auto resolve = [&](std::uint32_t s) -> Resolved& {
        Resolved& r = resolved[s];
        if (r.bucket >= 0)
            return r;
        const Style& st = styles_[s];
        std::uint32_t color = st.colorLayer == kNone ? st.color : layers[st.colorLayer].color;
        std::uint32_t lt =
            st.linetypeLayer == kNone ? st.linetype : layers[st.linetypeLayer].linetype;
        int lw =
            st.lineweightLayer == kNone ? st.lineweight : layers[st.lineweightLayer].lineweight;
        if (lw < 0)
            lw = opt.defaultLineweight;
        int width = 0;
        if (opt.lineweights)
            width = std::clamp(static_cast<int>(std::lround(lw / 100.0 * kPixelsPerMm)), 0, 32);
        if (width <= 1)
            width = 0; // a hairline
        const QRgb rgb = rgbOf(color);
        r.bucket = bucketFor(rgb, width);
        // Objects on locked layers fade towards the background by the chosen share.
        const int fade = std::clamp(opt.lockFade, 0, 90);
        auto towards = [&](int c, int bg) { return c + (bg - c) * fade / 100; };
        const int bg = opt.dark ? 0 : 255;
        // Example: fade 50 moves a channel of 200 towards 255 to 200 + 55·50/100 = 227. With no
        // fade, a locked layer uses the ordinary bucket.
        r.fadedBucket = fade == 0 ? r.bucket
                                  : bucketFor(qRgb(towards(qRed(rgb), bg), towards(qGreen(rgb), bg),
                                                   towards(qBlue(rgb), bg)),
                                              width);
        // An index past the table falls back to continuous.
        const Linetype& l = linetypes_[lt < linetypes_.size() ? lt : 0];
        if (!l.dashes.empty()) {
            double k = opt.ltscale * st.ltscale * scale;
            double shortest = std::numeric_limits<double>::max();
            for (double d : l.dashes)
                if (d != 0)
                    shortest = std::min(shortest, std::abs(d) * k);
            // Example: dashes {0.5, −0.25} at k = 4 give a shortest dash of 2 px and a total of 3
            // px, so the pattern becomes {2, −4/... } scaled to {2, −1}. At k = 1 the 0.5 px dash
            // is too short and the line is drawn solid.
            if (shortest >= kShortestDash && l.length * k > 2 * kShortestDash)
                for (double d : l.dashes)
                    r.pattern.push_back(d * k);
        }
        return r;
    };
    auto bucketOfItem = [&](const Item& it) {
        const Resolved& r = resolve(it.style);
        return it.layer < layers.size() && layers[it.layer].locked ? r.fadedBucket : r.bucket;
    };

    // Points closer than a pixel to one drawn already are left out. Painting into an image
    // without a transformation, hairline points go straight into its pixels: a painter call
    // per point would cost more than all the rest of a frame of a large drawing.
    const int imgW = std::max(1, static_cast<int>(std::ceil(opt.clip.right())) + 1);
    const int imgH = std::max(1, static_cast<int>(std::ceil(opt.clip.bottom())) + 1);
    std::vector<std::uint64_t> taken((std::size_t(imgW) * std::size_t(imgH) + 63) / 64, 0);
    auto takePixel = [&](long x, long y) {
        if (x < 0 || y < 0 || x >= imgW || y >= imgH)
            return false;
        std::size_t bit = std::size_t(y) * std::size_t(imgW) + std::size_t(x);
        std::uint64_t& word = taken[bit / 64];
        std::uint64_t m = std::uint64_t(1) << (bit % 64);
        if (word & m)
            return false;
        word |= m;
        return true;
    };
    QImage* target = painter.device() && painter.device()->devType() == QInternal::Image
                         ? static_cast<QImage*>(painter.device())
                         : nullptr;
    // Direct pixel writes need a 32-bit image that this painter owns alone and paints without any
    // transformation; every other target goes through the painter.
    const bool direct =
        target && target->isDetached() && painter.deviceTransform().isIdentity() &&
        (target->format() == QImage::Format_ARGB32_Premultiplied ||
         target->format() == QImage::Format_ARGB32 || target->format() == QImage::Format_RGB32);
    uchar* const pixels = direct ? target->bits() : nullptr;
    const qsizetype stride = direct ? target->bytesPerLine() : 0;
    // The pixels whose centres lie inside the clip, limited to the image, so direct writes respect
    // the clip as the painter would.
    const QRect clipPixels = direct ? QRect(QPoint(int(std::ceil(opt.clip.left() - 0.5)),
                                                   int(std::ceil(opt.clip.top() - 0.5))),
                                            QPoint(int(std::floor(opt.clip.right() - 0.5)),
                                                   int(std::floor(opt.clip.bottom() - 0.5))))
                                          .intersected(target->rect())
                                    : QRect();

    std::vector<std::uint32_t> fills, texts, highlighted;
    std::vector<QPointF> screen;

    auto polyline = [&](const Item& it, std::vector<QPointF>& out) {
        out.clear();
        const float* p = &pts_[std::size_t(it.first) * 2];
        // A curve a few pixels across needs only a few of its points; the last one always
        // comes, so that open paths end where they should.
        const double size = std::max(double(it.w), double(it.h)) * scale;
        // Example: an item 10 px across with 100 points takes every 10th point (100 / max(4, 10)),
        // and min() makes sure the last point comes. Items 16 px or larger, or with at most 8
        // points, keep every point.
        const std::uint32_t stride =
            size < 16 && it.count > 8
                ? std::max<std::uint32_t>(1, it.count /
                                                 std::max<std::uint32_t>(4, std::uint32_t(size)))
                : 1;
        QPointF last;
        for (std::uint32_t k = 0;; k = std::min(k + stride, it.count - 1)) {
            QPointF q = xf.map(it.x + double(p[2 * k]), it.y + double(p[2 * k + 1]));
            bool end = k + 1 == it.count;
            // A point is kept when it is the first, the last, or at least 0.7 px from the last
            // kept point along either axis.
            if (out.empty() || end || std::abs(q.x() - last.x()) >= kShortestSegment ||
                std::abs(q.y() - last.y()) >= kShortestSegment) {
                out.push_back(q);
                last = q;
            }
            if (end)
                break;
        }
        // A closed path with more than two points is closed by repeating its first point.
        if ((it.flags & kClosed) && it.count > 2)
            out.push_back(xf.map(it.x + double(p[0]), it.y + double(p[1])));
    };

    auto visit = [&](std::uint32_t i) {
        const Item& it = items_[i];
        // Hidden by layer, guard, mark 1 or a later update.
        if (layerHidden[it.layer] || guardHidden[it.guard] || it.mark == 1 || (it.flags & kGone))
            return;
        // Culls against the drawing-space box of the clip.
        if (it.x > wx1 || it.y > wy1 || it.x + it.w < wx0 || it.y + it.h < wy0)
            return;
        // A highlighted item is also drawn normally; its dashed outline comes last.
        if (it.mark == 2)
            highlighted.push_back(i);
        Resolved& r = resolve(it.style);
        Bucket& b = buckets[std::size_t(bucketOfItem(it))];
        double size = std::max(double(it.w), double(it.h)) * scale;
        // An item smaller than a pixel becomes one pixel at its centre. Only the first such item
        // for a pixel is drawn.
        if (size < 1.0) {
            QPointF c = xf.map(it.x + it.w / 2, it.y + it.h / 2);
            long x = static_cast<long>(std::floor(c.x())), y = static_cast<long>(std::floor(c.y()));
            if (!takePixel(x, y))
                return;
            // Hairline pixels go straight into the image. Pixels outside the clip are dropped,
            // having already been taken.
            if (direct && b.width == 0) {
                if (clipPixels.contains(int(x), int(y)))
                    reinterpret_cast<QRgb*>(pixels + y * stride)[x] = b.rgb;
            } else {
                b.points.emplace_back(double(x) + 0.5, double(y) + 0.5);
            }
            return;
        }
        if (it.flags & kText) {
            texts.push_back(i);
            return;
        }
        if (it.flags & kFilled) {
            fills.push_back(i);
            return;
        }
        polyline(it, screen);
        // A polyline that collapsed to one point is drawn as a point.
        if (screen.size() == 1) {
            b.points.push_back(screen[0]);
            return;
        }
        if (!r.pattern.empty()) {
            double length = 0;
            for (std::size_t k = 1; k < screen.size(); ++k)
                length += QLineF(screen[k - 1], screen[k]).length();
            double patternLength = 0;
            for (double d : r.pattern)
                patternLength += std::abs(d);
            // The pattern is used only when the line holds fewer than 20,000 repeats of it; denser
            // lines are drawn solid.
            if (length / patternLength < kMostDashes) {
                dash(screen, r.pattern, b.lines, b.points);
                return;
            }
        }
        for (std::size_t k = 1; k < screen.size(); ++k)
            b.lines.emplace_back(screen[k - 1], screen[k]);
    };

    if (building_) {
        // No grid yet: the few items a part of the build made are looked at one by one.
        for (std::uint32_t i = 0; i < items_.size(); ++i)
            visit(i);
    } else if (nx_ > 0) {
        auto cellX = [&](double x) {
            // Clamping to −1 and nx keeps a far-off view from producing huge loop bounds.
            return std::clamp(static_cast<long>(std::floor((x - gridX0_) / cellW_)), -1L, nx_);
        };
        auto cellY = [&](double y) {
            return std::clamp(static_cast<long>(std::floor((y - gridY0_) / cellH_)), -1L, ny_);
        };
        // An item sits in the cell of its centre and is no larger than a cell: it reaches
        // at most one cell beyond.
        long x0 = std::max(0L, cellX(wx0) - 1), x1 = std::min(nx_ - 1, cellX(wx1) + 1);
        long y0 = std::max(0L, cellY(wy0) - 1), y1 = std::min(ny_ - 1, cellY(wy1) + 1);
        for (long cy = y0; cy <= y1; ++cy)
            for (long cx = x0; cx <= x1; ++cx) {
                std::size_t c = std::size_t(cy * nx_ + cx);
                for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
                    visit(cellItems_[k]);
            }
    }
    // Items too big for a cell and items added by update are not in the grid, so they are looked
    // at on every paint.
    if (!building_) {
        for (std::uint32_t i : huge_)
            visit(i);
        for (std::uint32_t i : loose_)
            visit(i);
    }

    painter.save();
    painter.setClipRect(opt.clip, Qt::IntersectClip);
    // Antialiasing off keeps one-pixel lines and the directly written pixels alike.
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Fills first, in drawing order, then the lines and points over them, then text.
    std::sort(fills.begin(), fills.end());
    painter.setPen(Qt::NoPen);
    for (std::uint32_t i : fills) {
        const Item& it = items_[i];
        QPainterPath path;
        // Odd-even filling turns inner rings into holes.
        path.setFillRule(Qt::OddEvenFill);
        const float* p = &pts_[std::size_t(it.first) * 2];
        auto ringsIt = rings_.find(i);
        std::vector<std::uint32_t> sizes =
            ringsIt == rings_.end() ? std::vector<std::uint32_t>{it.count} : ringsIt->second;
        std::size_t k = 0;
        for (std::uint32_t n : sizes) {
            QPolygonF ring;
            ring.reserve(n);
            for (std::uint32_t j = 0; j < n; ++j, ++k)
                ring << xf.map(it.x + double(p[2 * k]), it.y + double(p[2 * k + 1]));
            path.addPolygon(ring);
            path.closeSubpath();
        }
        // The fill takes its bucket's colour, faded on a locked layer.
        painter.setBrush(QColor::fromRgb(buckets[std::size_t(bucketOfItem(it))].rgb));
        painter.drawPath(path);
    }
    painter.setBrush(Qt::NoBrush);
    for (const Bucket& b : buckets) {
        QPen pen{QColor::fromRgb(b.rgb)};
        // Width 0 is Qt's cosmetic one-pixel pen at any zoom. Round caps are used only for wide
        // pens.
        pen.setWidth(b.width);
        pen.setCapStyle(b.width > 1 ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        if (!b.lines.empty())
            painter.drawLines(b.lines.data(), static_cast<int>(b.lines.size()));
        if (!b.points.empty()) {
            QPen dot = pen;
            // Square caps make a point a filled pixel square rather than a round dot.
            dot.setCapStyle(Qt::SquareCap);
            painter.setPen(dot);
            painter.drawPoints(b.points.data(), static_cast<int>(b.points.size()));
        }
    }

    if (!texts.empty()) {
        static const double kRefSize = 100.0;
        // Text is laid out at a 100 px reference font; a per-line transform then scales it into
        // the box.
        QFont font;
        font.setPixelSize(static_cast<int>(kRefSize));
        font.setStyleHint(QFont::SansSerif);
        QFontMetricsF fm(font);
        // Some fonts report no cap height; 70% of the ascent stands in.
        const double cap = fm.capHeight() > 0 ? fm.capHeight() : fm.ascent() * 0.7;
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        std::sort(texts.begin(), texts.end());
        for (std::uint32_t i : texts) {
            const Item& it = items_[i];
            const float* p = &pts_[std::size_t(it.first) * 2];
            auto at = [&](int k) {
                return xf.map(it.x + double(p[2 * k]), it.y + double(p[2 * k + 1]));
            };
            QPointF p0 = at(0), p1 = at(1), p3 = at(3);
            QPointF across = p1 - p0, up = p3 - p0;
            double heightPx = std::hypot(up.x(), up.y());
            const Bucket& b = buckets[std::size_t(bucketOfItem(it))];
            auto found = text_.find(i);
            QString text = found == text_.end() ? QString() : QString::fromStdString(found->second);
            QStringList lines = text.split(QLatin1Char('\n'));
            // Multi-line text: each line is 5/3 of the text height below the one before.
            double n = double(lines.size());
            // Example: three lines give 1 / (1 + 2·5/3) = 3/13 of the box height per text height.
            double unit = 1.0 / (1.0 + (n - 1) * 5.0 / 3.0); // of the box height
            // Lines this small are drawn as their baselines in a hairline pen.
            if (heightPx * unit < kSmallestText) {
                painter.setPen(QPen(QColor::fromRgb(b.rgb), 0));
                for (int l = 0; l < lines.size(); ++l) {
                    // p3 is the box's top-left corner (p0 + up). Line l's baseline lies one text
                    // height below the top plus 5/3 text height per line before it.
                    QPointF base = p3 - up * (unit + l * unit * 5.0 / 3.0);
                    painter.drawLine(base, base + across);
                }
                continue;
            }
            painter.setPen(QColor::fromRgb(b.rgb));
            qsizetype longest = 1;
            // longest starts at 1, so an empty text never divides by zero.
            for (const QString& l : lines)
                longest = std::max(longest, l.size());
            for (int l = 0; l < lines.size(); ++l) {
                if (lines[l].isEmpty())
                    continue;
                double advance = fm.horizontalAdvance(lines[l]);
                if (advance <= 0)
                    continue;
                // The box was sized at a fixed width per character; the line takes its share.
                QPointF lineAcross = across * (double(lines[l].size()) / double(longest));
                QPointF base = p3 - up * (unit + l * unit * 5.0 / 3.0);
                QPointF lineUp = up * unit;
                // Maps the font's advance onto the line's share of the box width and its cap
                // height onto one text height. The up vector is negated because font y grows
                // downward.
                QTransform t(lineAcross.x() / advance, lineAcross.y() / advance, -lineUp.x() / cap,
                             -lineUp.y() / cap, base.x(), base.y());
                painter.save();
                painter.setWorldTransform(t, true);
                painter.drawText(QPointF(0, 0), lines[l]);
                painter.restore();
            }
        }
    }

    if (!highlighted.empty()) {
        // A dashed cosmetic outline: yellow on dark backgrounds, blue on light ones.
        QPen pen(QColor::fromRgb(opt.dark ? qRgb(255, 255, 0) : qRgb(0, 90, 255)), 0, Qt::DashLine);
        painter.setPen(pen);
        for (std::uint32_t i : highlighted) {
            polyline(items_[i], screen);
            // Outlines that collapse to a single point are not drawn.
            if (screen.size() > 1)
                painter.drawPolyline(screen.data(), static_cast<int>(screen.size()));
        }
    }
    // Restores the clip, pen, brush, font and render hints the caller had.
    painter.restore();
}
