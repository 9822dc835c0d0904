// The registry of the user-interface service, the batch service and the scripted one.

#include "BriskoUiService.h"

#include "BriskoSettings.h"
#include "KtCmColor.h"
#include "KtEdCommandLine.h"
#include "KtEdInput.h"

namespace {

// A function-local static is built on first use, whatever order globals are set up in. It answers
// whenever no service is installed.
BriskoBatchUiService& batchService() {
    static BriskoBatchUiService service;
    return service;
}

// Null means the batch service answers. The pointer is only stored here and never deleted.
BriskoUiService* installed = nullptr;

// Strips spaces and tabs at both ends; blank or empty input gives an empty string, e.g. "
// *.dxf\t" gives "*.dxf".
std::string trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

BriskoUiService* briskoUiService() {
    return installed ? installed : &batchService();
}

// Returns what briskoUiService() answered before the change, so the batch service when none was
// installed. Passing null falls back to the batch service, and passing the returned pointer back
// restores the earlier answer.
BriskoUiService* briskoSetUiService(BriskoUiService* service) {
    BriskoUiService* previous = briskoUiService();
    installed = service;
    return previous;
}

// Reads "description|pattern|description|pattern", e.g. "Drawings|*.dxf|All|*.*" gives the pairs
// (Drawings, *.dxf) and (All, *.*).
std::vector<std::pair<std::string, std::string>> briskoSplitFileFilter(const std::string& filter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The <= also takes the piece after the last bar, even an empty one: "a|b|" gives a, b and an
    // empty piece. start then passes the size and the loop stops. An empty filter gives one empty
    // piece and no pairs.
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        pieces.push_back(trimmed(std::string_view(filter).substr(start, bar - start)));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // A trailing piece with no partner is dropped. A pair with an empty pattern is skipped, but
    // the pairs after it still count.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        // An empty description ends the text ("...|*.las||").
        if (pieces[i].empty())
            break;
        if (!pieces[i + 1].empty())
            pairs.emplace_back(pieces[i], pieces[i + 1]);
    }
    return pairs;
}

// ---- BriskoBatchUiService --------------------------------------------------------------

int BriskoBatchUiService::safeAnswer(int type) {
    // Only the button-set bits of type count, so icon or default-button flags mixed in do not
    // change the answer. It gives cancel where cancel is offered, otherwise No, otherwise OK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

int BriskoBatchUiService::messageBox(const std::string& text, const std::string& caption,
                                     int type) {
    std::string shown = caption.empty() ? briskoHostServices()->productName() : caption;
    // A message box is no command-line chatter: CMDECHO 0 does not hold it back.
    KtEdCommandLine::instance().writeError(shown + ": " + text + "\n");
    return safeAnswer(type);
}

// A batch run shows no dialog, so every file request ends as a cancel with an empty path.
int BriskoBatchUiService::fileDialog(BriskoFileRequest&, std::string& path) {
    path.clear();
    return kRtCan;
}

// Returning false leaves the colour and linetype unchanged, as a cancelled dialog would.
bool BriskoBatchUiService::colorDialog(KtCmColor&, bool, const KtCmColor&, int) {
    return false;
}

bool BriskoBatchUiService::chooseLinetype(KtDbDatabase*, KtDbObjectId, KtDbObjectId&) {
    return false;
}

// Only prints the page name on the command line; true reports the page as handled.
bool BriskoUiService::showHelpPage(const std::string& page) {
    ktutPrintf("\nHelp: %s\n", page.c_str());
    return true;
}

// ---- BriskoScriptedUiService -----------------------------------------------------------

bool BriskoScriptedUiService::showHelpPage(const std::string& page) {
    // Pages are recorded instead of printed.
    helpPages_.push_back(page);
    return true;
}

void BriskoScriptedUiService::answerMessage(int button) {
    Answer a{Kind::MessageBox};
    a.button = button;
    answers_.push_back(a);
}

// An empty path is queued as a refusal, so the next file dialog cancels.
void BriskoScriptedUiService::answerFile(std::string path) {
    Answer a{Kind::FileDialog};
    a.accepted = !path.empty();
    a.path = std::move(path);
    answers_.push_back(a);
}

// Keeps the raw colour value and, only when the colour has a colour-book name, its dictionary key,
// so colorDialog can rebuild both.
void BriskoScriptedUiService::answerColor(const KtCmColor& color) {
    Answer a{Kind::ColorDialog};
    a.accepted = true;
    a.color = color.color();
    a.colorBookKey = color.hasColorName() ? color.getDictionaryKey() : std::string();
    answers_.push_back(a);
}

void BriskoScriptedUiService::answerLinetype(KtDbObjectId id) {
    Answer a{Kind::Linetype};
    a.accepted = true;
    a.linetypeId = id;
    answers_.push_back(a);
}

// button is IDCANCEL, so a message box answered this way returns cancel.
void BriskoScriptedUiService::answerCancel(Kind kind) {
    Answer a{kind};
    a.button = IDCANCEL;
    answers_.push_back(a);
}

void BriskoScriptedUiService::clear() {
    requests_.clear();
    answers_.clear();
    helpPages_.clear();
}

// Takes the oldest queued answer of that kind and leaves the others in order, e.g. [File a,
// Message 1, File b] with MessageBox gives 1 and leaves [File a, File b].
bool BriskoScriptedUiService::take(Kind kind, Answer& answer) {
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->kind == kind) {
            answer = *it;
            answers_.erase(it);
            return true;
        }
    }
    return false;
}

// Each request is logged before an answer is looked up, even when none is queued. With none
// queued, it answers as the batch service would.
int BriskoScriptedUiService::messageBox(const std::string& text, const std::string& caption,
                                        int type) {
    Request r{Kind::MessageBox};
    r.text = text;
    r.caption = caption;
    r.type = type;
    requests_.push_back(r);
    Answer a;
    return take(Kind::MessageBox, a) ? a.button : BriskoBatchUiService::safeAnswer(type);
}

int BriskoScriptedUiService::fileDialog(BriskoFileRequest& request, std::string& path) {
    Request r{Kind::FileDialog};
    r.text = request.title;
    r.type = request.flags;
    r.file = request;
    requests_.push_back(r);
    Answer a;
    // A missing answer and a refused one both end as a cancel with the path cleared.
    if (!take(Kind::FileDialog, a) || !a.accepted) {
        path.clear();
        return kRtCan;
    }
    path = a.path;
    return kRtNorm;
}

bool BriskoScriptedUiService::colorDialog(KtCmColor& color, bool allowMetaColor, const KtCmColor&,
                                          int tabs) {
    Request r{Kind::ColorDialog};
    r.type = tabs;
    r.allowMetaColor = allowMetaColor;
    r.color = color.colorNameForDisplay();
    requests_.push_back(r);
    Answer a;
    if (!take(Kind::ColorDialog, a) || !a.accepted)
        return false;
    // The colour is rebuilt in a fresh object and copied to the caller only after every step
    // worked, so a failed step leaves color as it was.
    KtCmColor answer;
    if (answer.setColor(a.color) != Morv::eOk)
        return false;
    if (!a.colorBookKey.empty() && answer.setNamesFromDictionaryKey(a.colorBookKey) != Morv::eOk)
        return false;
    color = answer;
    return true;
}

bool BriskoScriptedUiService::chooseLinetype(KtDbDatabase*, KtDbObjectId current,
                                             KtDbObjectId& chosen) {
    Request r{Kind::Linetype};
    r.linetypeId = current;
    requests_.push_back(r);
    Answer a;
    // chosen is left untouched unless an accepted linetype answer is queued.
    if (!take(Kind::Linetype, a) || !a.accepted)
        return false;
    chosen = a.linetypeId;
    return true;
}
