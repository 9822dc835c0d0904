#pragma once

// The host's user-interface service: message boxes, file dialogs, the colour dialog and
// the linetype chooser. Everything that asks the user something goes through the one
// installed service, so that the same code runs in the desktop application (windows), in
// the batch runner (no display) and in tests (a script of answers).
//
// No window system here: the desktop application installs its own service
// (briskoInstallQtUiService() in host/ui/BriskoQtUiService.h).

#include "KtDbObjectId.h"
#include "ktds.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class KtCmColor;
class KtDbDatabase;

// ---- Message boxes ---------------------------------------------------------------------

// Buttons of a message box (the low four bits of its type).
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_TYPEMASK = 0xF;
// Its icon (the next four bits).
constexpr int MB_ICONSTOP = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_ICONMASK = 0xF0;

// The button that closed a message box or dialog.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---- File dialogs ----------------------------------------------------------------------

// Flags of a file dialog. Bits not named here are accepted and have no effect.
constexpr int kBriskoFileSave = 0x1; // a file to write; replacing one asks first
constexpr int kBriskoFileOpen = 0x2; // an existing file to read (also when neither is set)

struct BriskoFileRequest {
    std::string title;
    // The file name the dialog starts with; it may carry a folder.
    std::string defaultName;
    // Without the dot ("las"); added to a typed name that has no extension.
    std::string defaultExtension;
    int flags = 0;
    // Pairs of description and patterns, all separated by '|':
    // "Layer states (*.las)|*.las|Drawings (*.dxf;*.dwg)|*.dxf;*.dwg". A trailing '|' (or
    // "||") ends the text. Empty: every file.
    std::string filter;
    // Where the dialog starts when defaultName names no folder; empty: the working folder.
    std::string initialFolder;
    // The filter pair shown first, counted from 0; the dialog sets it to the pair in use.
    int filterIndex = 0;
};

// The filter of the host's drawing file dialogs.
constexpr const char* kBriskoDrawingFilter = "Drawings (*.dxf)|*.dxf|All files (*)|*|";

// Splits filter text into (description, patterns) pairs; a description without patterns
// is dropped.
std::vector<std::pair<std::string, std::string>> briskoSplitFileFilter(const std::string& filter);

// ---- The service -----------------------------------------------------------------------

class BriskoUiService {
public:
    virtual ~BriskoUiService() = default;

    // Whether the service puts windows in front of the user. Where it does not, a command
    // asks at the command line for what a dialog would ask.
    virtual bool showsWindows() const { return true; }

    // Shows text with the buttons and icon of type; an empty caption means the product
    // name. Returns the IDxxx of the button pressed; closing the box counts as Cancel
    // where there is one, else as the box's only or negative answer (OK, No).
    virtual int messageBox(const std::string& text, const std::string& caption, int type) = 0;
    // kRtNorm with the chosen path (absolute), kRtCan when the user gave none.
    virtual int fileDialog(BriskoFileRequest& request, std::string& path) = 0;
    // Lets the user choose a colour starting from color; true with color set on OK, false
    // on cancel (color unchanged). allowMetaColor offers ByLayer and ByBlock;
    // currentLayerColor is what ByLayer stands for. tabs: 1 index colours, 2 true colour,
    // 4 colour books (at least one tab is shown).
    virtual bool colorDialog(KtCmColor& color, bool allowMetaColor,
                             const KtCmColor& currentLayerColor, int tabs) = 0;
    // Lets the user choose one of db's linetypes (and load more into db). current is the
    // one selected at the start (may be null). True with chosen set; false on cancel.
    virtual bool chooseLinetype(KtDbDatabase* db, KtDbObjectId current, KtDbObjectId& chosen) = 0;
    // Shows a page of the user guide (an absolute path, perhaps with "#anchor"). Without
    // windows the editor's output says where the page is. True when it was shown or told.
    virtual bool showHelpPage(const std::string& page);
};

// The installed service; never null. Without one installed, the batch service below.
BriskoUiService* briskoUiService();
// Installs service (null: back to the batch service) and returns the previous one; the
// caller keeps the service alive while it is installed.
BriskoUiService* briskoSetUiService(BriskoUiService* service);

// The service when there is no display: a message box is printed to the editor's output
// as "caption: text" and gets the safe answer: OK for an OK box, Cancel where Cancel is
// offered, No for a Yes/No box. Dialogs are cancelled.
class BriskoBatchUiService : public BriskoUiService {
public:
    bool showsWindows() const override { return false; }
    int messageBox(const std::string& text, const std::string& caption, int type) override;
    int fileDialog(BriskoFileRequest& request, std::string& path) override;
    bool colorDialog(KtCmColor& color, bool allowMetaColor, const KtCmColor& currentLayerColor,
                     int tabs) override;
    bool chooseLinetype(KtDbDatabase* db, KtDbObjectId current, KtDbObjectId& chosen) override;

    // The safe answer to a box of the given type.
    static int safeAnswer(int type);
};

// A service for tests: records every request and answers from a script. When the script
// has no answer of the right kind, it answers as the batch service does (and prints
// nothing).
class BriskoScriptedUiService : public BriskoUiService {
public:
    enum class Kind { MessageBox, FileDialog, ColorDialog, Linetype };

    // One request as the service saw it.
    struct Request {
        Kind kind;
        std::string text;    // message text; file dialog title
        std::string caption; // message caption as given (empty: product name)
        int type = 0;        // message type; file dialog flags; colour dialog tabs
        BriskoFileRequest file;
        bool allowMetaColor = false;
        std::string color;       // the colour the dialog started with (display form)
        KtDbObjectId linetypeId; // the linetype selected at the start
    };

    // One answer. Message boxes take button; file dialogs take path (empty: cancel);
    // colour dialogs take color when accepted; the linetype chooser takes linetypeId when
    // accepted.
    struct Answer {
        Kind kind;
        int button = IDCANCEL;
        std::string path;
        bool accepted = false;
        std::uint32_t color = 0;  // packed KtCmColor value
        std::string colorBookKey; // "BOOK$NAME" for a book colour
        KtDbObjectId linetypeId;
    };

    void answerMessage(int button);
    void answerFile(std::string path);
    void answerColor(const KtCmColor& color);
    void answerLinetype(KtDbObjectId id);
    // Cancels the next request of that kind.
    void answerCancel(Kind kind);

    const std::vector<Request>& requests() const { return requests_; }
    // Answers not used yet.
    std::size_t pendingAnswers() const { return answers_.size(); }
    void clear();

    int messageBox(const std::string& text, const std::string& caption, int type) override;
    int fileDialog(BriskoFileRequest& request, std::string& path) override;
    bool colorDialog(KtCmColor& color, bool allowMetaColor, const KtCmColor& currentLayerColor,
                     int tabs) override;
    bool chooseLinetype(KtDbDatabase* db, KtDbObjectId current, KtDbObjectId& chosen) override;
    // Records the page (helpPages) instead of showing it.
    bool showHelpPage(const std::string& page) override;
    const std::vector<std::string>& helpPages() const { return helpPages_; }

private:
    // Takes the first answer of that kind, if any.
    bool take(Kind kind, Answer& answer);

    std::vector<Request> requests_;
    std::deque<Answer> answers_;
    std::vector<std::string> helpPages_;
};

// Installs a service for the life of a scope (tests).
class BriskoUiServiceScope {
public:
    explicit BriskoUiServiceScope(BriskoUiService* service)
        : previous_(briskoSetUiService(service)) {}
    ~BriskoUiServiceScope() { briskoSetUiService(previous_); }
    BriskoUiServiceScope(const BriskoUiServiceScope&) = delete;
    BriskoUiServiceScope& operator=(const BriskoUiServiceScope&) = delete;

private:
    BriskoUiService* previous_;
};
