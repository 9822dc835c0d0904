// The layer states stored in the drawing: one xrecord per state in the layer states
// dictionary, read into the listed and the hidden map and written back from them, and the
// legacy states that older versions kept as extended data of the layers.
//
// A drawing may hold 100,000 layers and dozens of states that each list every layer, so
// nothing here looks a name up by walking: layers, linetypes and plot styles are found by
// handle through tables made once per read, and by name through the host's table indexes
// when writing. A record is read straight from the xrecord's groups.

#include "CQmLayerStateManDlg.h"

#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtDbReservedString.h"
#include "KtDbSymbolTable.h"
#include "KtDbTransactionManager.h"
#include "KtEdSysVar.h"
#include "QmResourceIds.h"
#include "frame/QmMessageBox.h"
#include "layers/QmNameCheck.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view kXrecordMarker = "AcDbXrecord";
// The application under which older versions kept layer states as extended data.
constexpr const char* kLegacyApp = "RAK";
constexpr std::string_view kLegacyPrefix = "LMAN_";

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Names compare without regard to case; plain ASCII names (nearly all of them) without
// the cost of full case folding, which a state of 100,000 layers would feel.
bool sameName(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (asciiLower(a[i]) != asciiLower(b[i]))
                return false;
        return true;
    }
    return ktdbEqualNoCase(a, b);
}

std::int64_t toIntSlow(std::string_view text, std::int64_t fallback) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() ? v : fallback;
}

// A record holds millions of short numbers: plain ones (digits only, at most 18 of them,
// a minus sign before) are read here, anything else as above, with the same result.
[[gnu::always_inline]] inline std::int64_t toInt(std::string_view text, std::int64_t fallback = 0) {
    const char* p = text.data();
    std::size_t n = text.size();
    const bool negative = n > 0 && *p == '-';
    if (negative) {
        ++p;
        --n;
    }
    if (n == 0 || n > 18)
        return toIntSlow(text, fallback);
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - static_cast<unsigned>('0');
        if (d > 9)
            return toIntSlow(text, fallback);
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

// Handles as writers put them (hexadecimal digits only) are read here; anything else as
// the host reads a handle.
[[gnu::always_inline]] inline std::uint64_t toHandle(std::string_view text) {
    std::uint64_t h = 0;
    if (!text.empty() && text.size() <= 16) {
        bool plain = true;
        for (char c : text) {
            const unsigned lower = static_cast<unsigned char>(c) | 0x20u;
            unsigned d = 0;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (lower >= 'a' && lower <= 'f')
                d = lower - 'a' + 10;
            else {
                plain = false;
                break;
            }
            h = (h << 4) | d;
        }
        if (plain)
            return h;
    }
    h = 0;
    return KtDbHandle::parse(text, h) ? h : 0;
}

constexpr std::string_view kContinuous = "Continuous";

// A name as a reader meets it in record after record, with its part of a state's
// fingerprint.
struct DigestedText {
    DigestedText() = default;
    DigestedText(std::string name, QmStateFingerprint::Text field)
        : text(std::move(name)), digest(QmStateFingerprint::textDigest(text, field)) {}
    std::string text;
    std::uint64_t digest = 0;
};

// One layer entry of a record while it is read: the values its groups gave so far. The
// entry's record is made when the entry ends, with every text set once.
struct PendingLayer {
    std::string_view name;
    long layer = -1; // in the layer table; -1 for a layer given by name
    bool wasCurrent = false;
    int flags = QmLayerFlag::kPlottable;
    int colorIndex = 0;
    int trueColor = -1;
    int lineWeight = -3;
    int transparency = 0;
    bool hasTrue92 = false;
    bool hasBook300 = false;
    std::string_view linetype = kContinuous;
    const std::uint64_t* linetypeDigest = nullptr; // null: to be taken from the text
    std::string_view book;
    bool hasStyle = false; // else the initial plot style
    std::string_view style;
    const std::uint64_t* styleDigest = nullptr;
};

// Every read shares what it needs to know of the drawing: the names of layers, linetypes
// and plot styles by handle, the plot style mode and the plot style names of colours.
class StateReader {
public:
    StateReader(const CQmLayerStateManDlg& manager, KtDbDatabase* db)
        : manager_(manager), colorDependent_(db->plotStyleMode()) {
        colorStyles_.reserve(257);
        for (int i = 0; i <= 256; ++i)
            colorStyles_.emplace_back(manager.colorPlotStyleName(i),
                                      QmStateFingerprint::kPlotStyle);
        const char* normal = ktdbGetReservedString(5, true);
        normalPlotStyle_ = DigestedText(normal ? normal : "Normal", QmStateFingerprint::kPlotStyle);
        initialPlotStyle_ = colorDependent_ ? colorStyles_[7] : normalPlotStyle_;
        continuousDigest_ =
            QmStateFingerprint::textDigest(kContinuous, QmStateFingerprint::kLinetype);
        noBookDigest_ = QmStateFingerprint::textDigest({}, QmStateFingerprint::kColorBook);
        indexLayers(db);
        indexLinetypes(db);
        if (!colorDependent_)
            indexPlotStyles(db);
    }

    // The state of one record; the key is the state's name. Hidden tells whether its mask
    // marks it hidden.
    std::unique_ptr<QmLayerStateMap::Entry> read(const KtDbXrecord& record, std::string key,
                                                 bool& hidden) {
        std::uint64_t fingerprint = 0;
        return read(record, std::move(key), hidden, fingerprint);
    }
    // The same, and the fingerprint (qmStateFingerprint) of the state read, taken while
    // its layer records are at hand.
    std::unique_ptr<QmLayerStateMap::Entry> read(const KtDbXrecord& record, std::string key,
                                                 bool& hidden, std::uint64_t& fingerprint) {
        auto entry = std::make_unique<QmLayerStateMap::Entry>();
        QmLayerStateInfos& infos = entry->infos;
        QmStateFingerprint digest;
        entry->state = parse(record, std::move(key), &infos, &digest, [&](auto info) {
            infos.push_back(std::move(info));
            return true;
        });
        hidden = entry->state->restoreMask() < 0;
        fingerprint = digest.of(*entry->state);
        return entry;
    }
    // Whether the record reads back as exactly this state (name, header and every layer).
    bool readsAs(const KtDbXrecord& record, const CQmLayerState& state,
                 const QmLayerStateInfos& infos) {
        std::size_t n = 0;
        bool same = true;
        auto got = parse(record, state.name(), nullptr, nullptr, [&](auto info) {
            same = n < infos.size() && sameInfo(*info, *infos[n]);
            ++n;
            return same;
        });
        return same && n == infos.size() && got->restoreMask() == state.restoreMask() &&
               got->description() == state.description() && got->spaceKind() == state.spaceKind() &&
               got->currentLayer() == state.currentLayer();
    }

private:
    // Reads the record's state; each layer record that passes the name check goes to sink
    // (bool(std::unique_ptr<CQmLayerStateInfo>)), which returns false to stop, and first to
    // fingerprint when given. infos, when given, is made room for every entry.
    template <class Sink>
    std::unique_ptr<CQmLayerState> parse(const KtDbXrecord& record, std::string key,
                                         QmLayerStateInfos* infos, QmStateFingerprint* fingerprint,
                                         Sink&& sink);
    void startLayer(PendingLayer& p, std::string_view name, long index,
                    const std::string& currentRef, bool currentAscii) const;
    static bool sameInfo(const CQmLayerStateInfo& a, const CQmLayerStateInfo& b) {
        return a.name() == b.name() && a.flags() == b.flags() && a.colorIndex() == b.colorIndex() &&
               a.trueColor() == b.trueColor() && a.lineWeight() == b.lineWeight() &&
               a.transparency() == b.transparency() && a.linetype() == b.linetype() &&
               a.plotStyle() == b.plotStyle() && a.colorBook() == b.colorBook();
    }

    void indexLayers(KtDbDatabase* db);
    void indexLinetypes(KtDbDatabase* db);
    void indexPlotStyles(KtDbDatabase* db);
    bool validLayerName(long layer, std::string_view name);
    const DigestedText& colorStyle(int colorIndex);

    // Every layer name of a read is checked; the locale is switched once for all of them.
    const QmNameCheckBatch nameChecks_;
    const CQmLayerStateManDlg& manager_;
    bool colorDependent_;
    DigestedText initialPlotStyle_;
    std::vector<DigestedText> colorStyles_;
    std::unordered_map<std::uint64_t, long> layerByHandle_;
    std::vector<std::uint64_t> layerHandles_; // in table order, as states list the layers
    std::vector<std::string> layerNames_;
    std::vector<std::uint64_t> layerNameDigests_;
    std::vector<char> layerNameAscii_;
    std::vector<signed char> layerNameValid_; // -1 not checked yet
    std::unordered_map<std::string, bool> otherNameValid_;
    std::unordered_map<std::uint64_t, DigestedText> linetypeByHandle_;
    std::unordered_map<std::uint64_t, DigestedText> plotStyleByHandle_;
    bool plotStylesOpened_ = false;
    DigestedText defaultPlotStyle_;
    DigestedText normalPlotStyle_; // the local name of the reserved "Normal"
    DigestedText spareStyle_;
    std::uint64_t continuousDigest_ = 0;
    std::uint64_t noBookDigest_ = 0;
};

template <class Visit> void forEachRecord(KtDbObjectId tableId, Visit visit) {
    KtDbSymbolTable* table = nullptr;
    if (tableId.isNull() || ktdbOpenObject(table, tableId, KtDb::kForRead) != Morv::eOk)
        return;
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Morv::eOk) {
        for (; !it->done(); it->step()) {
            KtDbSymbolTableRecord* rec = nullptr;
            if (it->getRecord(rec, KtDb::kForRead) != Morv::eOk)
                continue;
            visit(*rec);
            rec->close();
        }
        delete it;
    }
    table->close();
}

void StateReader::indexLayers(KtDbDatabase* db) {
    forEachRecord(db->layerTableId(), [this](const KtDbSymbolTableRecord& rec) {
        layerByHandle_.emplace(rec.objectId().handle().value(),
                               static_cast<long>(layerNames_.size()));
        layerHandles_.push_back(rec.objectId().handle().value());
        layerNames_.push_back(rec.name());
        layerNameAscii_.push_back(isAscii(layerNames_.back()) ? 1 : 0);
        layerNameDigests_.push_back(
            QmStateFingerprint::textDigest(layerNames_.back(), QmStateFingerprint::kLayerName));
    });
    layerNameValid_.assign(layerNames_.size(), -1);
}

void StateReader::indexLinetypes(KtDbDatabase* db) {
    forEachRecord(db->linetypeTableId(), [this](const KtDbSymbolTableRecord& rec) {
        linetypeByHandle_.emplace(rec.objectId().handle().value(),
                                  DigestedText(rec.name(), QmStateFingerprint::kLinetype));
    });
}

void StateReader::indexPlotStyles(KtDbDatabase* db) {
    KtDbDictionaryWithDefault* dict = nullptr;
    if (db->getPlotStyleNameDictionary(dict, KtDb::kForRead) != Morv::eOk || !dict)
        return;
    plotStylesOpened_ = true;
    for (const KtDbDictionary::Entry& e : dict->entries())
        if (!e.id.isErased())
            plotStyleByHandle_.emplace(e.id.handle().value(),
                                       DigestedText(e.key, QmStateFingerprint::kPlotStyle));
    const KtDbObjectId def = dict->defaultId();
    std::string defaultName;
    if (!def.isNull())
        dict->nameAt(def, defaultName);
    defaultPlotStyle_ = DigestedText(std::move(defaultName), QmStateFingerprint::kPlotStyle);
    dict->close();
}

bool StateReader::validLayerName(long layer, std::string_view name) {
    if (layer >= 0) {
        signed char& valid = layerNameValid_[static_cast<std::size_t>(layer)];
        if (valid < 0)
            valid = qmIsValidSymbolName(name) ? 1 : 0;
        return valid == 1;
    }
    auto [it, added] = otherNameValid_.try_emplace(std::string(name), false);
    if (added)
        it->second = qmIsValidSymbolName(name);
    return it->second;
}

const DigestedText& StateReader::colorStyle(int colorIndex) {
    const int c = std::abs(colorIndex);
    if (c <= 256)
        return colorStyles_[static_cast<std::size_t>(c)];
    spareStyle_ = DigestedText(manager_.colorPlotStyleName(c), QmStateFingerprint::kPlotStyle);
    return spareStyle_;
}

void StateReader::startLayer(PendingLayer& p, std::string_view name, long index,
                             const std::string& currentRef, bool currentAscii) const {
    p = PendingLayer();
    p.linetypeDigest = &continuousDigest_;
    p.name = name;
    p.layer = index;
    // Nearly every name is plain ASCII, and then a name of another length is another name.
    if (currentAscii && index >= 0 && layerNameAscii_[static_cast<std::size_t>(index)])
        p.wasCurrent = name.size() == currentRef.size() && sameName(name, currentRef);
    else
        p.wasCurrent = sameName(name, currentRef);
}

template <class Sink>
std::unique_ptr<CQmLayerState> StateReader::parse(const KtDbXrecord& record, std::string key,
                                                  QmLayerStateInfos* infos,
                                                  QmStateFingerprint* fingerprint, Sink&& sink) {
    const KtDbTagList& t = record.tags();
    // One walk over the codes alone finds where the data begins (after the class marker
    // and the cloning flag) and ends (at the extended data), how many layer items there are
    // and the mask: it comes before the layers, and a colour is kept only when it restores
    // colours.
    std::size_t end = t.size();
    std::size_t marker = end;
    std::size_t layerItems = 0;
    std::size_t maskAt = end;
    for (std::size_t k = 0; k < end; ++k) {
        switch (t.code(k)) {
        case 1001:
            end = k;
            break;
        case 100:
            if (marker == t.size() && t.value(k) == kXrecordMarker) {
                marker = k;
                layerItems = 0;
                maskAt = t.size();
            }
            break;
        case 90:
            ++layerItems;
            break;
        case 91:
            if (maskAt == t.size())
                maskAt = k;
            break;
        default:
            break;
        }
    }
    std::size_t begin = marker < end ? marker + 1 : 0;
    if (begin > 0 && begin < end && t.code(begin) == 280)
        ++begin; // the cloning flag
    const bool colorsKept =
        maskAt < end ? (toInt(t.value(maskAt)) & QmRestoreMask::kColor) != 0 : true;

    auto result = std::make_unique<CQmLayerState>();
    CQmLayerState& state = *result;
    state.setStateName(std::move(key));
    if (infos)
        infos->reserve(layerItems);
    bool going = true;

    PendingLayer p;
    bool inEntry = false; // false also while the entry of a layer no longer there is skipped
    bool currentKnown = false;
    std::string currentRef;
    bool currentAscii = false;
    long nextLayer = 0; // where the next layer is expected in the table
    // The linetype and plot style of the previous entry: most entries repeat them.
    std::uint64_t lastLinetype = 0, lastStyle = 0;
    const DigestedText* lastLinetypeName = nullptr;
    const DigestedText* lastStyleName = nullptr;
    auto finish = [&] {
        if (!inEntry)
            return;
        inEntry = false;
        if (!validLayerName(p.layer, p.name))
            return;
        const DigestedText* known = colorDependent_ ? &colorStyle(p.colorIndex)
                                    : p.hasStyle    ? nullptr
                                                    : &initialPlotStyle_;
        const std::string_view style = known ? std::string_view(known->text) : p.style;
        auto info = std::make_unique<CQmLayerStateInfo>(p.name, p.linetype, style, p.book);
        info->setWasCurrent(p.wasCurrent ? 1 : 0);
        info->setFlags(p.flags);
        info->setColorIndex(p.colorIndex);
        info->setTrueColor(p.trueColor);
        info->setLineWeight(p.lineWeight);
        info->setTransparency(p.transparency);
        if (fingerprint) {
            using F = QmStateFingerprint;
            const std::uint64_t* styleDigest = known ? &known->digest : p.styleDigest;
            fingerprint->addLayer(
                *info,
                p.layer >= 0 ? layerNameDigests_[static_cast<std::size_t>(p.layer)]
                             : F::textDigest(p.name, F::kLayerName),
                p.linetypeDigest ? *p.linetypeDigest : F::textDigest(p.linetype, F::kLinetype),
                styleDigest ? *styleDigest : F::textDigest(style, F::kPlotStyle),
                p.book.empty() ? noBookDigest_ : F::textDigest(p.book, F::kColorBook));
        }
        going = sink(std::move(info));
    };
    auto start = [&](std::string_view name, long index) {
        if (!currentKnown) {
            // The state's own current layer when the drawing has it, else the manager's.
            currentKnown = true;
            currentRef = manager_.layerMap().contains(state.currentLayer())
                             ? state.currentLayer()
                             : manager_.currentLayerName();
            currentAscii = isAscii(currentRef);
        }
        startLayer(p, name, index, currentRef, currentAscii);
        inEntry = true;
    };

    for (std::size_t k = begin; k < end && going; ++k) {
        const int code = t.code(k);
        const std::string_view v = t.value(k);
        // A layer entry starts at 8 (a name) or at 330 followed by 90 (a layer of the
        // drawing).
        if (code == 8) {
            finish();
            start(v, -1);
            continue;
        }
        if (code == 330 && k + 1 < end && t.code(k + 1) == 90) {
            finish();
            const std::uint64_t h = toHandle(v);
            long index = -1;
            if (static_cast<std::size_t>(nextLayer) < layerHandles_.size() &&
                layerHandles_[static_cast<std::size_t>(nextLayer)] == h) {
                index = nextLayer;
            } else if (auto it = layerByHandle_.find(h); it != layerByHandle_.end()) {
                index = it->second;
            }
            if (index >= 0) { // else a layer that is no longer there
                nextLayer = index + 1;
                start(layerNames_[static_cast<std::size_t>(index)], index);
            }
            continue;
        }
        switch (code) {
        case 91:
            state.setRestoreMask(static_cast<std::int16_t>(toInt(v) & 0xFFFF));
            continue;
        case 301:
            state.setDescription(std::string(v));
            continue;
        case 290:
            state.setSpaceKind(static_cast<int>(toInt(v)));
            continue;
        case 302:
            state.setCurrentLayer(std::string(v));
            continue;
        default:
            break;
        }
        if (!inEntry)
            continue;
        switch (code) {
        case 90:
            p.flags = static_cast<int>(toInt(v));
            break;
        case 62: {
            const int color = static_cast<int>(toInt(v));
            p.colorIndex = std::abs(color);
            if (color < 0) // off, as a layer record says it
                p.flags |= QmLayerFlag::kOff;
            break;
        }
        case 370:
            p.lineWeight = static_cast<int>(toInt(v, -3));
            break;
        case 6:
            p.linetype = v;
            p.linetypeDigest = nullptr;
            break;
        case 331: {
            const std::uint64_t h = toHandle(v);
            if (!lastLinetypeName || h != lastLinetype) {
                auto it = linetypeByHandle_.find(h);
                if (it == linetypeByHandle_.end())
                    break;
                lastLinetype = h;
                lastLinetypeName = &it->second;
            }
            p.linetype = lastLinetypeName->text;
            p.linetypeDigest = &lastLinetypeName->digest;
            break;
        }
        case 92:
            p.trueColor = colorsKept ? static_cast<int>(toInt(v)) : 0xFFFFFF;
            p.hasTrue92 = true;
            break;
        case 420: // a true colour as a layer record holds it (0x00RRGGBB)
            if (!p.hasTrue92)
                p.trueColor = colorsKept ? qmSwapRedBlue(static_cast<int>(toInt(v))) : 0xFFFFFF;
            break;
        case 300:
            p.book = v;
            p.hasBook300 = true;
            break;
        case 430:
            if (!p.hasBook300)
                p.book = v;
            break;
        case 440:
            p.transparency = static_cast<int>(toInt(v));
            break;
        case 1: // a plot style by name
            p.style = v;
            p.styleDigest = nullptr;
            p.hasStyle = true;
            break;
        case 390: {
            const std::uint64_t h = toHandle(v);
            const DigestedText* style = nullptr;
            if (!plotStylesOpened_) {
                style = &normalPlotStyle_;
            } else if (h == 0) {
                if (!defaultPlotStyle_.text.empty())
                    style = &defaultPlotStyle_;
            } else if (lastStyleName && h == lastStyle) {
                style = lastStyleName;
            } else if (auto it = plotStyleByHandle_.find(h); it != plotStyleByHandle_.end()) {
                lastStyle = h;
                lastStyleName = style = &it->second;
            }
            if (style) {
                p.style = style->text;
                p.styleDigest = &style->digest;
                p.hasStyle = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (going)
        finish();
    return result;
}

// Calls visit(key, record) for each live xrecord of the layer states dictionary.
template <class Visit> bool forEachStateRecord(KtDbObjectId dictId, Visit visit) {
    KtDbDictionary* dict = nullptr;
    if (dictId.isNull() || ktdbOpenObject(dict, dictId, KtDb::kForRead) != Morv::eOk)
        return false;
    const std::vector<KtDbDictionary::Entry> entries = dict->entries();
    dict->close();
    for (const KtDbDictionary::Entry& e : entries) {
        if (e.id.isNull() || e.id.isErased())
            continue;
        KtDbXrecord* record = nullptr;
        // Other objects under the dictionary are not states; they stay as they are.
        if (ktdbOpenObject(record, e.id, KtDb::kForRead) != Morv::eOk)
            continue;
        visit(e.key, e.id, *record);
        record->close();
    }
    return true;
}

KtDbObjectId statesDictionaryId(KtDbDatabase* db, bool create) {
    KtDbLayerStateManager* lsm = db ? db->getLayerStateManager() : nullptr;
    return lsm ? lsm->layerStatesDictionaryId(create) : KtDbObjectId();
}

} // namespace

int CQmLayerStateManDlg::loadStates() {
    if (!listed_.empty()) {
        renumberRows();
        computeAllMatches();
        return 1;
    }
    if (loaded_)
        return 1;
    const KtDbObjectId dictId = statesDictionaryId(db_, true);
    if (dictId.isNull())
        return 0;
    StateReader reader(*this, db_);
    const bool read = forEachStateRecord(
        dictId, [&](const std::string& key, KtDbObjectId id, const KtDbXrecord& record) {
            bool hidden = false;
            std::uint64_t fingerprint = 0;
            std::unique_ptr<Entry> entry = reader.read(record, key, hidden, fingerprint);
            QmLayerStateMap& map = hidden ? hidden_ : listed_;
            if (hidden && hidden_.find(key))
                return;
            // The state as its record reads now: a write that finds it unchanged keeps the
            // record without reading it again.
            entry->state->setRecord(id.handle().value(), fingerprint);
            map.add(std::move(entry->state), std::move(entry->infos));
        });
    if (!read)
        return 0;
    renumberRows();
    loaded_ = true;
    convertLegacyStates();
    // Every listed state is compared with the layers in one pass over them.
    computeAllMatches();
    return 1;
}

bool CQmLayerStateManDlg::readStatesOf(KtDbDatabase* db, QmLayerStateMap& listed,
                                       QmLayerStateMap& hidden) const {
    const KtDbObjectId dictId = statesDictionaryId(db, false);
    if (dictId.isNull())
        return false;
    StateReader reader(*this, db);
    const bool read = forEachStateRecord(
        dictId, [&](const std::string& key, KtDbObjectId, const KtDbXrecord& record) {
            bool isHidden = false;
            std::unique_ptr<Entry> entry = reader.read(record, key, isHidden);
            if (isHidden && hidden.find(key))
                return;
            (isHidden ? hidden : listed).add(std::move(entry->state), std::move(entry->infos));
        });
    int row = 0;
    for (auto& entry : listed)
        entry->state->setRowIndex(row++);
    return read;
}

// ---- Legacy states ---------------------------------------------------------------------

namespace {

bool hasExtendedDataOf(const KtDbTagList& t, std::string_view app) {
    for (std::size_t i = t.xdataStart(); i < t.size(); ++i)
        if (t.code(i) == 1001 && sameName(t.value(i), app))
            return true;
    return false;
}

const char* textOf(const resbuf* rb) {
    return rb && rb->resval.rstring ? rb->resval.rstring : "";
}

bool isLegacyStart(const resbuf* rb) {
    return rb && rb->restype == 1000 &&
           std::string_view(textOf(rb)).find('{') != std::string_view::npos;
}

} // namespace

void CQmLayerStateManDlg::convertLegacyStates() {
    if (!db_)
        return;
    // Only the few layers that carry such data are read as lists.
    std::vector<std::pair<std::string, KtDbObjectId>> carriers;
    forEachRecord(db_->layerTableId(), [&](const KtDbSymbolTableRecord& rec) {
        if (hasExtendedDataOf(rec.tags(), kLegacyApp))
            carriers.emplace_back(rec.name(), rec.objectId());
    });
    if (carriers.empty())
        return;
    QmLayerStateMap legacy; // the "LMAN_" states, in the order they were made
    const std::string current = currentLayer_;
    resbuf* apps = ktutBuildList(kRtStr, kLegacyApp, 0);
    for (const auto& [layerName, layerId] : carriers) {
        if (!layers_.contains(layerName))
            continue;
        ktds_name en{};
        if (ktdbGetJdsName(en, layerId) != Morv::eOk)
            continue;
        QmRbList list(ktdbEntGetX(en, apps));
        const resbuf* rb = list.get();
        while (rb && !(rb->restype == 1001 && sameName(textOf(rb), kLegacyApp)))
            rb = rb->rbnext;
        bool converted = false;
        while (rb && !isLegacyStart(rb))
            rb = rb->rbnext;
        while (rb && rb->restype != 1001) {
            if (!isLegacyStart(rb)) {
                rb = rb->rbnext;
                continue;
            }
            std::string_view start = textOf(rb);
            const std::string oldName(start.substr(start.find('{') + 1));
            rb = rb->rbnext;
            if (!rb || rb->restype != 1070)
                continue;
            const int oldFlags = rb->resval.rint;
            rb = rb->rbnext;
            if (!rb || rb->restype != 1070)
                continue;
            const int color = rb->resval.rint;
            rb = rb->rbnext;
            if (!rb || rb->restype != 1000)
                continue;
            auto info = std::make_unique<CQmLayerStateInfo>(initialPlotStyleName());
            info->setLayerName(layerName);
            info->setWasCurrent(sameName(layerName, current) ? 1 : 0);
            int flags = 0;
            if (oldFlags & 4)
                flags |= QmLayerFlag::kLocked;
            if (oldFlags & 1)
                flags |= QmLayerFlag::kFrozen;
            if (color < 0)
                flags |= QmLayerFlag::kOff;
            info->setColorIndex(std::abs(color));
            info->setLinetypeName(textOf(rb));
            rb = rb->rbnext;
            bool plotGiven = false;
            if (rb && rb->restype == 1070) { // the long form: marks the current layer
                info->setWasCurrent(1);
                rb = rb->rbnext;
                if (rb && rb->restype == 1000 && !isLegacyStart(rb))
                    rb = rb->rbnext;
            }
            if (rb && rb->restype == 1071) {
                info->setLineWeight(rb->resval.rlong);
                info->setPlotStyleName({});
                rb = rb->rbnext;
                if (rb && rb->restype == 1071) {
                    plotGiven = true;
                    if (rb->resval.rlong != 0)
                        flags |= QmLayerFlag::kPlottable;
                    rb = rb->rbnext;
                    if (rb && rb->restype == 1005)
                        rb = rb->rbnext;
                }
            }
            if (!plotGiven)
                flags |= QmLayerFlag::kPlottable;
            info->setFlags(flags);
            const std::string name = std::string(kLegacyPrefix) + oldName;
            Entry* entry = legacy.find(name);
            if (!entry) {
                auto state = std::make_unique<CQmLayerState>();
                state->setStateName(name);
                state->setRestoreMask(QmRestoreMask::kAll);
                state->setSpaceKind(QmSpaceKind::kModel);
                state->setCurrentLayer(current);
                entry = &legacy.add(std::move(state));
            }
            entry->infos.push_back(std::move(info));
            converted = true;
        }
        if (converted)
            convertedLayers_.push_back(layerName);
    }
    ktutRelRb(apps);

    int invalid = 0;
    for (auto& entry : legacy) {
        std::string name = entry->state->name();
        if (!qmIsValidSymbolName(name)) {
            char text[64];
            if (invalid == 0)
                std::snprintf(text, sizeof text, "LMAN_%s", "INVALIDNAME");
            else
                std::snprintf(text, sizeof text, "LMAN_%s(%d)", "INVALIDNAME", invalid);
            ++invalid;
            name = text;
        }
        const std::string base = name;
        for (int k = 1; listed_.find(name); ++k)
            name = base + "(" + std::to_string(k) + ")";
        entry->state->setStateName(name);
        listed_.add(std::move(entry->state), std::move(entry->infos));
    }
    renumberRows();
}

// ---- Writing ---------------------------------------------------------------------------

namespace {

// The calls of the list interface that name no object work on the working database.
class WorkingDatabaseScope {
public:
    explicit WorkingDatabaseScope(KtDbDatabase* db) : saved_(ktdbWorkingDatabase()) {
        ktdbSetWorkingDatabase(db);
    }
    ~WorkingDatabaseScope() { ktdbSetWorkingDatabase(saved_); }
    WorkingDatabaseScope(const WorkingDatabaseScope&) = delete;
    WorkingDatabaseScope& operator=(const WorkingDatabaseScope&) = delete;

private:
    KtDbDatabase* saved_;
};

// Takes the legacy application's extended data off the layers whose states were converted.
bool removeLegacyData(KtDbDatabase* db, const std::vector<std::string>& layers) {
    if (layers.empty())
        return true;
    int regenMode = 0;
    const bool regen = ktedGetVarInt("REGENMODE", regenMode) == kRtNorm && regenMode == 1;
    if (regen)
        ktedSetVarInt("REGENMODE", 0);
    ktdbRegApp(kLegacyApp); // present already, as a rule
    bool ok = true;
    for (const std::string& name : layers) {
        KtDbObjectId id;
        KtDbLayerTable* table = nullptr;
        if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
            ok = false;
            break;
        }
        const bool found = table->getAt(name, id) == Morv::eOk;
        table->close();
        if (!found)
            continue; // the layer went, and its data with it
        ktds_name en{};
        if (ktdbGetJdsName(en, id) != Morv::eOk)
            continue;
        QmRbList list(ktdbEntGet(en));
        if (!list) {
            ok = false;
            break;
        }
        resbuf* last = list.get();
        while (last->rbnext)
            last = last->rbnext;
        last->rbnext = ktutBuildList(-3, 1001, kLegacyApp, 0);
        if (!last->rbnext || ktdbEntMod(list.get()) != kRtNorm) {
            ok = false;
            break;
        }
    }
    if (regen)
        ktedSetVarInt("REGENMODE", 1);
    return ok;
}

std::string_view intText(char (&buf)[24], std::int64_t v) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string_view(buf, static_cast<std::size_t>(end - buf));
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Builds the records: the layers, linetypes and plot styles a record points to are found
// through the host's indexes, each distinct linetype and plot style name once.
class StateWriter {
public:
    StateWriter(KtDbDatabase* db, bool colorDependent) : colorDependent_(colorDependent) {
        ok_ = ktdbOpenObject(layers_, db->layerTableId(), KtDb::kForRead) == Morv::eOk &&
              ktdbOpenObject(linetypes_, db->linetypeTableId(), KtDb::kForRead) == Morv::eOk;
        if (ok_ && linetypes_->getAt("Continuous", continuous_) != Morv::eOk)
            continuous_ = KtDbObjectId();
        if (ok_ && !colorDependent_ &&
            db->getPlotStyleNameDictionary(plotStyles_, KtDb::kForRead) != Morv::eOk)
            plotStyles_ = nullptr;
        if (plotStyles_)
            defaultPlotStyle_ = plotStyles_->defaultId();
        const char* normal = ktdbGetReservedString(5, true);
        localNormal_ = normal ? normal : "Normal";
    }
    ~StateWriter() {
        for (KtDbObject* o :
             {static_cast<KtDbObject*>(layers_), static_cast<KtDbObject*>(linetypes_),
              static_cast<KtDbObject*>(plotStyles_)})
            if (o)
                o->close();
    }
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    bool ok() const { return ok_; }
    // The data groups of a state; false when a value cannot be stored (a line break).
    // exact tells whether every layer record went in as it is: no layer left out, no
    // linetype or plot style replaced by another.
    bool build(const CQmLayerState& state, const QmLayerStateInfos& infos, KtDbTagList& t,
               bool& exact);

private:
    struct Pointer {
        std::string value; // empty for none
        bool exact = true; // the object of the name itself, not a stand-in
    };
    // The linetype's handle text, or Continuous's when the drawing lacks it.
    const Pointer& linetypeHandle(const std::string& name);
    // The plot style as its group (390 or 1) and value.
    struct StyleGroup {
        int code = 1;
        std::string value;
        bool exact = true;
    };
    const StyleGroup& plotStyle(const std::string& name);

    bool colorDependent_;
    bool ok_ = false;
    KtDbLayerTable* layers_ = nullptr;
    KtDbSymbolTable* linetypes_ = nullptr;
    KtDbDictionaryWithDefault* plotStyles_ = nullptr;
    KtDbObjectId continuous_;
    KtDbObjectId defaultPlotStyle_;
    std::string localNormal_;
    std::unordered_map<std::string, Pointer> linetypeHandles_;
    std::unordered_map<std::string, StyleGroup> plotStyleGroups_;
};

const StateWriter::Pointer& StateWriter::linetypeHandle(const std::string& name) {
    auto [it, added] = linetypeHandles_.try_emplace(name);
    if (added) {
        KtDbObjectId id;
        if (linetypes_->getAt(name, id) != Morv::eOk) {
            id = continuous_;
            it->second.exact = false;
        }
        it->second.value = id.isNull() ? std::string() : KtDbObject::handleText(id);
    }
    return it->second;
}

const StateWriter::StyleGroup& StateWriter::plotStyle(const std::string& name) {
    auto [it, added] = plotStyleGroups_.try_emplace(name);
    if (added) {
        const std::string key = ktdbEqualNoCase(name, localNormal_) ? "Normal" : name;
        KtDbObjectId id;
        if (plotStyles_ && plotStyles_->getAt(key, id) != Morv::eOk) {
            id = defaultPlotStyle_; // a name the drawing lacks: its default style
            it->second.exact = false;
        }
        // Without a plot style object to point to, the name is kept as text.
        if (id.isNull()) {
            it->second.code = 1;
            it->second.value = name;
        } else {
            it->second.code = 390;
            it->second.value = KtDbObject::handleText(id);
        }
    }
    return it->second;
}

bool StateWriter::build(const CQmLayerState& state, const QmLayerStateInfos& infos, KtDbTagList& t,
                        bool& exact) {
    exact = true;
    char buf[24];
    if (hasLineBreak(state.description()) || hasLineBreak(state.currentLayer()))
        return false;
    t.reserve(t.size() + 4 + infos.size() * 7, infos.size() * 40);
    t.append(91, intText(buf, state.restoreMask()));
    t.append(301, state.description());
    t.append(290, intText(buf, state.spaceKind()));
    t.append(302, state.currentLayer());
    for (const auto& info : infos) {
        KtDbObjectId layer;
        if (layers_->getAt(info->name(), layer) != Morv::eOk) {
            exact = false;
            continue; // a layer the drawing no longer has
        }
        t.append(330, KtDbObject::handleText(layer));
        t.append(90, intText(buf, info->flags()));
        t.append(62, intText(buf, info->colorIndex()));
        t.append(370, intText(buf, info->lineWeight()));
        const Pointer& linetype = linetypeHandle(info->linetype());
        if (!linetype.value.empty()) {
            exact = exact && linetype.exact;
            t.append(331, linetype.value);
        } else {
            if (hasLineBreak(info->linetype()))
                return false;
            t.append(6, info->linetype());
        }
        if (hasLineBreak(info->plotStyle()))
            return false;
        if (colorDependent_) {
            t.append(1, info->plotStyle());
        } else {
            const StyleGroup& style = plotStyle(info->plotStyle());
            exact = exact && style.exact;
            t.append(style.code, style.value);
        }
        if (info->trueColor() != -1) {
            t.append(92, intText(buf, info->trueColor()));
            if (!info->colorBook().empty()) {
                if (hasLineBreak(info->colorBook()))
                    return false;
                t.append(300, info->colorBook());
            }
        }
    }
    return true;
}

bool eraseObject(KtDbObjectId id) {
    KtDbObject* obj = nullptr;
    if (ktdbOpenObject(obj, id, KtDb::kForWrite, false, nullptr) != Morv::eOk)
        return false;
    const bool erased = obj->erase(true) == Morv::eOk;
    obj->close();
    return erased;
}

bool isXrecord(KtDbObjectId id) {
    KtDbObject* obj = nullptr;
    if (ktdbOpenObject(obj, id, KtDb::kForRead, false, nullptr) != Morv::eOk)
        return false;
    const bool xrecord = obj->isKindOf(KtDbXrecord::desc());
    obj->close();
    return xrecord;
}

// A state's record as a write left it, kept once the write stands.
struct WrittenRecord {
    CQmLayerState* state;
    std::uint64_t handle;
    std::uint64_t fingerprint;
};

// Writes a record for every state of the maps that the drawing does not already hold as
// it is, and removes the records of states the maps no longer hold. A state whose record
// is the one it was read from or last written to, and whose fingerprint is still the one
// taken then, is held as it is; another record is read to tell (the reader is made for
// the first such record only). written receives the new records.
bool writeRecords(KtDbDatabase* db, const CQmLayerStateManDlg& manager,
                  const QmLayerStateMap& listed, const QmLayerStateMap& hidden,
                  std::vector<WrittenRecord>& writtenRecords) {
    const KtDbObjectId dictId = statesDictionaryId(db, true);
    KtDbDictionary* dict = nullptr;
    if (dictId.isNull() || ktdbOpenObject(dict, dictId, KtDb::kForWrite) != Morv::eOk)
        return false;
    // The live entries by folded key.
    std::unordered_map<std::string, KtDbObjectId> present;
    for (const KtDbDictionary::Entry& e : dict->entries())
        if (!e.id.isNull() && !e.id.isErased())
            present.emplace(ktdbFoldCase(e.key), e.id);

    StateWriter writer(db, db->plotStyleMode());
    std::unique_ptr<StateReader> reader;
    std::unordered_set<std::string> written;
    bool ok = writer.ok();
    for (const QmLayerStateMap* map : {&listed, &hidden}) {
        for (const auto& entry : *map) {
            if (!ok)
                break;
            CQmLayerState& state = *entry->state;
            if (state.spaceKind() == QmSpaceKind::kXref)
                continue;
            std::string key = ktdbFoldCase(state.name());
            if (!written.insert(key).second)
                continue; // in both maps: written once
            const std::uint64_t fingerprint = qmStateFingerprint(state, entry->infos);
            auto had = present.find(key);
            if (had != present.end()) {
                // A record that reads back as the state stays as it is, with whatever it
                // holds beyond what a state keeps.
                if (state.recordHandle() != 0 &&
                    had->second.handle().value() == state.recordHandle()) {
                    if (fingerprint == state.recordFingerprint())
                        continue;
                } else {
                    KtDbXrecord* old = nullptr;
                    if (ktdbOpenObject(old, had->second, KtDb::kForRead) == Morv::eOk) {
                        if (!reader)
                            reader = std::make_unique<StateReader>(manager, db);
                        const bool same =
                            old->tags().size() > 0 && reader->readsAs(*old, state, entry->infos);
                        old->close();
                        if (same)
                            continue;
                    }
                }
            }
            auto* record = new KtDbXrecord();
            bool exact = false;
            if (!writer.build(state, entry->infos, record->tagsForWrite(), exact)) {
                delete record;
                ok = false;
                break;
            }
            if (had != present.end()) {
                if (dict->remove(had->second) != Morv::eOk || !eraseObject(had->second)) {
                    delete record;
                    ok = false;
                    break;
                }
                present.erase(had);
            }
            KtDbObjectId id;
            if (state.name().empty() || dict->setAt(state.name(), record, id) != Morv::eOk) {
                if (record->isNewObject())
                    delete record;
                ok = false;
                break;
            }
            record->close();
            // A record that left something out or pointed elsewhere reads back otherwise
            // than the state: the next write reads it again to tell.
            writtenRecords.push_back({&state, id.handle().value(), exact ? fingerprint : 0});
        }
    }
    // The drawing keeps no state that the maps do not hold; other objects stay.
    for (const auto& [key, id] : present) {
        if (!ok)
            break;
        if (written.count(key) || !isXrecord(id))
            continue;
        ok = dict->remove(id) == Morv::eOk && eraseObject(id);
    }
    dict->close();
    return ok;
}

} // namespace

int CQmLayerStateManDlg::writeStates() {
    if (!db_)
        return 0;
    KtDbTransactionManager* tm = db_->transactionManager();
    if (!tm)
        return 0;
    // Everything below is one change: a failure anywhere takes all of it back, so that
    // the drawing keeps the states it had.
    tm->startTransaction();
    bool ok = false;
    std::vector<WrittenRecord> written;
    {
        WorkingDatabaseScope working(db_);
        ok = removeLegacyData(db_, convertedLayers_) &&
             writeRecords(db_, *this, listed_, hidden_, written);
    }
    if (!ok) {
        // The records of before are back, and with them what the states know of them.
        tm->abortTransaction();
        qmMessageBoxId(QmRes::kStateWriteFailed, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    tm->endTransaction();
    for (const WrittenRecord& w : written)
        w.state->setRecord(w.handle, w.fingerprint);
    convertedLayers_.clear();
    return 1;
}
