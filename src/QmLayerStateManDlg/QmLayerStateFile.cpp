// Layer state files (.las): one state per file, written by Export and read by Import, and
// the import of states from another drawing.
//
// The file is text of CR LF lines in pairs: a group code right-aligned in three columns,
// then its value. It is written in the drawing's code page ($DWGCODEPAGE, ANSI_1252 when
// the drawing names none), byte for byte as other programs of this kind write it; a text
// holding a character that code page cannot represent is written as UTF-8 with its
// byte-order mark instead, so that no name is lost. The reader takes a byte-order mark
// (UTF-8, UTF-16 and UTF-32 in either byte order) and reads a file without one in the
// drawing's code page.

#include "CQmLayerStateManDlg.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbFileText.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"
#include "KtDbReservedString.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "layers/QmNameCheck.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Where the file dialogs keep the folder and the file type of the last import.
constexpr const char* kSettingsPath = "UserInterfaceSettings\\QmLayerStateManDlg";
constexpr const char* kInitialDirectory = "InitialDirectory";
constexpr const char* kInitialFilterIndex = "InitialFilterIndex";
// The caption of the questions and warnings about imported states.
constexpr const char* kCaption = "BRISKO";
constexpr int kExportDialogFlags = 0x8080001;
constexpr int kImportDialogFlags = 0x18080002;

// The file types of the import dialog, in the order of its filter. Our drawings are DXF
// files; a DXF drawing kept as a template for new drawings carries ".dxt" (DXF template),
// so that it is told apart from the drawings made from it. Both are read the same way.
enum ImportFilter : int { kFilterDrawing = 0, kFilterTemplate = 1, kFilterStateFile = 2 };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr const char* kDefaultCodePage = "ANSI_1252";

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) & 0x80)
            return false;
    return true;
}

std::string drawingCodePage(KtDbDatabase* db) {
    std::optional<std::string> name = db ? db->headerVar("$DWGCODEPAGE") : std::nullopt;
    return name && !name->empty() ? *name : kDefaultCodePage;
}

// ---- Writing ----------------------------------------------------------------------------

class StateFileText {
public:
    void header() { out_ += "  0\r\nLAYERSTATEDICTIONARY\r\n  0\r\nLAYERSTATE\r\n"; }
    void text(int code, std::string_view value) {
        putCode(code);
        // A line break would end the value early and make the rest of the file unreadable.
        const std::size_t at = out_.size();
        out_ += value;
        for (std::size_t i = at; i < out_.size(); ++i)
            if (out_[i] == '\r' || out_[i] == '\n')
                out_[i] = ' ';
        out_ += "\r\n";
    }
    void integer(int code, int value) {
        putCode(code);
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        out_.append(buf, r.ptr);
        out_ += "\r\n";
    }
    std::string& result() { return out_; }

private:
    // "%3d": right-aligned in three columns.
    void putCode(int code) {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, code);
        for (auto n = r.ptr - buf; n < 3; ++n)
            out_ += ' ';
        out_.append(buf, r.ptr);
        out_ += "\r\n";
    }
    std::string out_;
};

// ---- Reading ----------------------------------------------------------------------------

bool parseInt(std::string_view s, int& value) {
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The lines of the text, each trimmed of surrounding white space.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = qmTrimmed(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }
    bool expect(std::string_view wanted) {
        std::string_view line;
        return next(line) && ktdbEqualNoCase(line, wanted);
    }
    bool nextInt(int& value) {
        std::string_view line;
        return next(line) && parseInt(line, value);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The file's bytes as UTF-8: by its byte-order mark, else in the drawing's code page.
bool decodeFileText(std::string_view bytes, const std::string& codePage, std::string& text) {
    struct Mark {
        std::string_view bytes;
        const char* form;
    };
    // UTF-32 before UTF-16: the little-endian marks begin alike.
    static constexpr Mark kMarks[] = {
        {{"\x00\x00\xFE\xFF", 4}, "UTF-32BE"},
        {{"\xFF\xFE\x00\x00", 4}, "UTF-32LE"},
        {kUtf8Mark, "UTF-8"},
        {{"\xFF\xFE", 2}, "UTF-16LE"},
        {{"\xFE\xFF", 2}, "UTF-16BE"},
    };
    for (const Mark& mark : kMarks)
        if (bytes.substr(0, mark.bytes.size()) == mark.bytes)
            return ktdbCodePageToUtf8(mark.form, bytes.substr(mark.bytes.size()), text);
    return ktdbCodePageToUtf8(codePage, bytes, text) ||
           ktdbCodePageToUtf8(kDefaultCodePage, bytes, text);
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    return in.gcount() == size;
}

// A state as the file holds it, before its linetypes, plot styles and layer names are
// checked against the drawing.
struct FileState {
    std::unique_ptr<CQmLayerState> state;
    QmLayerStateInfos infos;
};

// Reads the header and the layer entries; false for a file that is not a layer state file
// or is damaged (a code or a number that is not one, a code without its value).
bool parseStateFile(std::string_view text, const std::string& initialPlotStyle, FileState& out) {
    Lines lines(text);
    std::string_view name, description, current;
    int mask = 0, space = 0;
    if (!lines.expect("0") || !lines.expect("LAYERSTATEDICTIONARY") || !lines.expect("0") ||
        !lines.expect("LAYERSTATE") || !lines.expect("1") || !lines.next(name) ||
        !lines.expect("91") || !lines.nextInt(mask) || !lines.expect("301") ||
        !lines.next(description) || !lines.expect("290") || !lines.nextInt(space) ||
        !lines.expect("302") || !lines.next(current) || name.empty())
        return false;

    auto state = std::make_unique<CQmLayerState>();
    state->setStateName(std::string(name));
    state->setRestoreMask(mask);
    state->setDescription(std::string(description));
    state->setSpaceKind(space);
    state->setCurrentLayer(std::string(current));
    const bool colors = (mask & QmRestoreMask::kColor) != 0;

    QmLayerStateInfos infos;
    CQmLayerStateInfo* info = nullptr;
    std::string_view codeLine, value;
    while (lines.next(codeLine)) {
        if (codeLine.empty())
            continue; // blank lines at the end
        int code = 0, number = 0;
        if (!parseInt(codeLine, code) || !lines.next(value))
            return false;
        const bool numeric = code == 90 || code == 62 || code == 370 || code == 92 || code == 440;
        if (numeric && !parseInt(value, number))
            return false;
        if (code == 8) {
            infos.push_back(std::make_unique<CQmLayerStateInfo>(initialPlotStyle));
            info = infos.back().get();
            info->setLayerName(std::string(value));
            info->setWasCurrent(ktdbEqualNoCase(value, current) ? 1 : 0);
            continue;
        }
        if (!info)
            continue; // pairs before the first layer entry carry nothing of ours
        switch (code) {
        case 90:
            info->setFlags(number);
            break;
        case 370:
            info->setLineWeight(number);
            break;
        case 62:
            info->setColorIndex(colors ? number : 7);
            break;
        case 92:
            info->setTrueColor(colors ? number : 0xFFFFFF);
            break;
        case 300:
            info->setColorBookName(colors ? std::string(value) : std::string());
            break;
        case 440:
            info->setTransparency(number);
            break;
        case 6:
            info->setLinetypeName(std::string(value));
            break;
        case 2:
            info->setPlotStyleName(std::string(value));
            break;
        default:
            break;
        }
    }
    out.state = std::move(state);
    out.infos = std::move(infos);
    return true;
}

// ---- Configuration ----------------------------------------------------------------------

std::string configString(const char* name) {
    resbuf value{};
    std::string text;
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kSettingsPath, name, &value) ==
            kRtNorm &&
        value.restype == kRtStr && value.resval.rstring) {
        text = value.resval.rstring;
        delete[] value.resval.rstring;
    }
    return text;
}

int configFilterIndex() {
    resbuf value{};
    value.restype = kRtShort;
    value.resval.rint = 0;
    morvConfig()->addValue(BriskoConfig::kCurrentProfile, kSettingsPath, kInitialFilterIndex,
                           &value);
    value = resbuf{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kSettingsPath, kInitialFilterIndex,
                               &value) != kRtNorm)
        return 0;
    if (value.restype == kRtShort)
        return value.resval.rint;
    if (value.restype == kRtLong)
        return value.resval.rlong;
    if (value.restype == kRtStr)
        delete[] value.resval.rstring;
    return 0;
}

void storeImportSettings(const std::string& folder, int filterIndex) {
    resbuf text{};
    text.restype = kRtStr;
    text.resval.rstring = const_cast<char*>(folder.c_str());
    morvConfig()->setValue(BriskoConfig::kCurrentProfile, kSettingsPath, kInitialDirectory, &text);
    resbuf index{};
    index.restype = kRtShort;
    index.resval.rint = static_cast<short>(filterIndex);
    morvConfig()->setValue(BriskoConfig::kCurrentProfile, kSettingsPath, kInitialFilterIndex,
                           &index);
}

} // namespace

// ---- Export -------------------------------------------------------------------------------

int CQmLayerStateManDlg::writeStateFile(const std::string& path, const Entry& entry) const {
    if (!entry.state)
        return 0;
    for (const auto& info : entry.infos)
        if (!info)
            return 0;
    const CQmLayerState& state = *entry.state;
    StateFileText file;
    file.header();
    file.text(1, state.name());
    file.integer(91, state.restoreMask());
    file.text(301, state.description());
    file.integer(290, state.spaceKind());
    file.text(302, state.currentLayer());
    for (const auto& info : entry.infos) {
        file.text(8, info->name());
        file.integer(90, info->flags());
        file.integer(62, info->colorIndex());
        file.integer(370, info->lineWeight());
        file.text(6, info->linetype());
        file.text(2, info->plotStyle());
        if (info->trueColor() != -1) {
            file.integer(92, info->trueColor());
            if (!info->colorBook().empty())
                file.text(300, info->colorBook());
        }
        file.integer(440, info->transparency());
    }

    std::string& text = file.result();
    std::string bytes;
    if (!isAscii(text)) {
        bool lossless = false;
        if (!ktdbCodePageFromUtf8(drawingCodePage(db_), text, bytes, &lossless) &&
            !ktdbCodePageFromUtf8(kDefaultCodePage, text, bytes, &lossless))
            lossless = false;
        if (!lossless)
            bytes = std::string(kUtf8Mark) + text;
    }
    std::string why;
    if (!ktdbWriteFileSafely(path, bytes.empty() ? text : bytes, why)) {
        std::string message = LoadModuleString(QmRes::kStateExportFailed);
        message += "\n" + path + ": " + why;
        qmMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

int CQmLayerStateManDlg::exportSelected() {
    Entry* entry = selectedEntry();
    if (!entry)
        return 0;
    BriskoFileRequest request;
    request.title = LoadModuleString(QmRes::kStateExportTitle);
    request.defaultName = entry->state->name() + ".las";
    request.defaultExtension = "las";
    request.flags = kExportDialogFlags;
    request.filter = LoadModuleString(QmRes::kStateFileFilter);
    std::string path;
    if (briskoUiService()->fileDialog(request, path) != kRtNorm || path.empty())
        return 0;
    return writeStateFile(path, *entry);
}

// ---- Import of a state file -----------------------------------------------------------------

int CQmLayerStateManDlg::readStateFile(const std::string& path) {
    return importStateFile(path) ? 1 : 0;
}

CQmLayerStateManDlg::Entry* CQmLayerStateManDlg::importStateFile(const std::string& path) {
    if (!db_)
        return nullptr;
    std::string bytes, text;
    if (!readWholeFile(path, bytes) || !decodeFileText(bytes, drawingCodePage(db_), text))
        return nullptr;
    bytes = std::string();
    FileState file;
    if (!parseStateFile(text, initialPlotStyleName(), file))
        return nullptr;

    const std::string name = file.state->name();
    if (listed_.find(name)) {
        replace_ = true;
        if (qmMessageBox(LoadModuleStringFormatted(QmRes::kStateAskReplace, name),
                         MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return nullptr;
    }
    checkImportedLayers(file.state->restoreMask(), file.infos);

    const bool hidden = (file.state->restoreMask() & QmRestoreMask::kHidden) != 0;
    Entry* entry = nullptr;
    if (hidden) {
        // A hidden state is never listed: one of that name that was listed gives way to it.
        const int row = listed_.indexOf(name);
        if (row >= 0) {
            listed_.remove(name);
            if (selectedRow_ == row)
                selectedRow_ = -1;
            else if (selectedRow_ > row)
                --selectedRow_;
            renumberRows();
        }
        entry = &hidden_.add(std::move(file.state), std::move(file.infos));
        return entry;
    }
    const bool replacing = listed_.find(name) != nullptr;
    entry = &listed_.add(std::move(file.state), std::move(file.infos));
    renumberRows();
    if (!replacing) {
        selectedRow_ = listed_.indexOf(entry);
        setRestoreOptions(entry->state->restoreMask() & QmRestoreMask::kAll);
    }
    computeMatches(*entry);
    return entry;
}

void CQmLayerStateManDlg::checkImportedLayers(int mask, QmLayerStateInfos& infos) const {
    // Linetypes the drawing lacks become "Continuous", with a warning once per file when the
    // state restores linetypes, else once per missing linetype.
    KtDbLinetypeTable* linetypes = nullptr;
    if (ktdbOpenObject(linetypes, db_->linetypeTableId(), KtDb::kForRead) != Morv::eOk)
        linetypes = nullptr;
    const bool oncePerFile = (mask & QmRestoreMask::kLinetype) != 0;
    bool warned = false;
    std::unordered_set<std::string> warnedLinetypes;
    // Each name is looked up once: a state of many layers names a few linetypes.
    std::unordered_map<std::string, bool> linetypeKnown;
    for (const auto& info : infos) {
        auto [known, added] = linetypeKnown.try_emplace(info->linetype());
        if (added)
            known->second = linetypes && linetypes->has(info->linetype());
        if (known->second)
            continue;
        const bool tell =
            oncePerFile ? !warned : warnedLinetypes.insert(ktdbFoldCase(info->linetype())).second;
        info->setLinetypeName("Continuous");
        if (tell) {
            qmMessageBoxId(QmRes::kStateLinetypeMissing, MB_OK | MB_ICONEXCLAMATION);
            warned = true;
        }
    }
    if (linetypes)
        linetypes->close();

    if (colorDependentPlotStyles()) {
        // The plot style follows the colour; the format is read once, not per layer.
        std::array<std::string, 257> byColor;
        for (const auto& info : infos) {
            const int color = std::abs(info->colorIndex());
            if (color > 256) {
                info->setPlotStyleName(colorPlotStyleName(color));
                continue;
            }
            std::string& style = byColor[static_cast<std::size_t>(color)];
            if (style.empty())
                style = colorPlotStyleName(color);
            info->setPlotStyleName(style);
        }
    } else {
        // Named plot styles must be in the drawing; a missing one is told once per name and
        // the layer keeps the one it starts with.
        KtDbDictionaryWithDefault* styles = nullptr;
        if (db_->getPlotStyleNameDictionary(styles, KtDb::kForRead) != Morv::eOk)
            styles = nullptr;
        const char* localNormal = ktdbGetReservedString(5, true);
        const std::string initial = initialPlotStyleName();
        std::unordered_set<std::string> warnedStyles;
        std::unordered_map<std::string, bool> styleKnown;
        for (const auto& info : infos) {
            const std::string& style = info->plotStyle();
            auto [known, added] = styleKnown.try_emplace(style);
            if (added) {
                const bool normal = localNormal && ktdbEqualNoCase(style, localNormal);
                known->second =
                    styles && styles->has(normal ? std::string_view("Normal") : style);
            }
            if (known->second)
                continue;
            if (warnedStyles.insert(ktdbFoldCase(style)).second)
                qmMessageBox(LoadModuleString(QmRes::kStatePlotStyleMissing),
                             MB_OK | MB_ICONEXCLAMATION, kCaption);
            info->setPlotStyleName(initial);
        }
        if (styles)
            styles->close();
    }

    // Records of layers whose names no layer may carry are left out.
    const QmNameCheckBatch batch;
    std::erase_if(infos, [](const std::unique_ptr<CQmLayerStateInfo>& info) {
        return !qmIsValidSymbolName(info->name());
    });
}

int CQmLayerStateManDlg::importState() {
    importedFromDrawing_ = false;
    replace_ = false;
    BriskoFileRequest request;
    request.title = LoadModuleString(QmRes::kStateImportTitle);
    request.flags = kImportDialogFlags;
    request.filter = LoadModuleString(QmRes::kStateImportFilterDrawings) +
                     LoadModuleString(QmRes::kStateImportFilterStates);
    request.initialFolder = configString(kInitialDirectory);
    request.filterIndex = configFilterIndex();
    std::string path;
    if (briskoUiService()->fileDialog(request, path) != kRtNorm)
        return 0;
    const std::string fileName = std::filesystem::path(path).filename().string();
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return 0;
    const std::string extension = fileName.substr(dot + 1);
    int filter = -1;
    if (ktdbEqualNoCase(extension, "dxf"))
        filter = kFilterDrawing;
    else if (ktdbEqualNoCase(extension, "dxt"))
        filter = kFilterTemplate;
    else if (ktdbEqualNoCase(extension, "las"))
        filter = kFilterStateFile;
    storeImportSettings(std::filesystem::path(path).parent_path().string(),
                        filter >= 0 ? filter : request.filterIndex);
    qmLayerStateSession().importPattern = "*." + extension;

    if (filter == kFilterDrawing || filter == kFilterTemplate) {
        importedFromDrawing_ = true;
        return importFromDrawing(path, importChooser_);
    }
    if (filter != kFilterStateFile)
        return 0;
    Entry* entry = importStateFile(path);
    if (!entry) {
        if (!replace_)
            qmMessageBoxId(QmRes::kStateImportFailed, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // A state that replaced another was asked about already; a hidden one is never offered.
    const int row = listed_.indexOf(entry);
    if (replace_ || row < 0)
        return 1;
    if (qmMessageBox(
            LoadModuleStringFormatted(QmRes::kStateAskRestoreImported, entry->state->name()),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 1;
    restoreState(*entry, entry->state->restoreMask(), false);
    computeAllMatches();
    QmLayerStateSession& session = qmLayerStateSession();
    session.restored = true;
    session.lastRestoredRow = row;
    session.lastRestoredName = entry->state->name();
    return kQmLayerStateImported;
}

// ---- Import from another drawing ------------------------------------------------------------

int CQmLayerStateManDlg::importFromDrawing(const std::string& path, const ImportChooser& choose) {
    auto other = std::make_unique<KtDbDatabase>(false);
    bool found = other->readDwgFile(path, 64, false, nullptr) == Morv::eOk;
    if (found) {
        KtDbLayerStateManager* states = other->getLayerStateManager();
        found = states && !states->layerStatesDictionaryId(false).isNull();
    }
    QmLayerStateMap candidates, hiddenCandidates;
    if (found)
        found = readStatesOf(other.get(), candidates, hiddenCandidates);
    if (!found) {
        qmMessageBoxId(QmRes::kStateImportNoStates, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Hidden states are never offered.
    hiddenCandidates.clear();
    int row = 0;
    for (auto& entry : candidates) {
        entry->state->setImportChecked(1);
        entry->state->setRowIndex(row++);
    }
    if (choose && !choose(candidates))
        return 0;
    const int taken = takeOverStates(candidates);
    renumberRows();
    computeAllMatches();
    return taken > 0 ? 1 : 0;
}

int CQmLayerStateManDlg::takeOverStates(QmLayerStateMap& candidates) {
    bool anyTicked = false;
    for (const auto& entry : candidates)
        anyTicked = anyTicked || entry->state->importChecked();
    if (!anyTicked) {
        qmMessageBox(LoadModuleString(QmRes::kStateImportNoneTicked), MB_OK | MB_ICONQUESTION,
                     kCaption);
        return 0;
    }
    int taken = 0;
    for (auto& entry : candidates) {
        if (!entry->state->importChecked())
            continue;
        const std::string name = entry->state->name();
        if (listed_.find(name) &&
            qmMessageBox(LoadModuleStringFormatted(QmRes::kStateAskReplace, name),
                         MB_OKCANCEL | MB_ICONQUESTION, kCaption) != IDOK)
            continue;
        // A state of that name keeps its place in the list and takes the imported values.
        listed_.add(std::move(entry->state), std::move(entry->infos));
        ++taken;
    }
    // What was not taken goes with the candidates.
    candidates.clear();
    renumberRows();
    return taken;
}
