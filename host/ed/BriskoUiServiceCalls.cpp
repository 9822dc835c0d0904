// The host calls that ask the user through the installed user-interface service: the
// colour dialog, the IO manager's file dialog and the linetype chooser.

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdColorDialog.h"
#include "NoriInterfaces.h"

#include <cstring>

namespace {

// Only ByLayer and ByBlock count here; a None colour is not meta.
bool isMeta(const KtCmColor& c) {
    return c.isByLayer() || c.isByBlock();
}

// A save dialog adds the default extension to a name typed without one.
std::string withDefaultExtension(std::string path, const char* extension, int flags) {
    if (!(flags & kBriskoFileSave) || !extension || !*extension)
        return path;
    // Only the last path part is checked for a dot, so a dot in a folder name does not count:
    // "dir.v2/plan" with ".dxf" becomes "dir.v2/plan.dxf". Only '/' separates folders.
    std::size_t slash = path.find_last_of('/');
    std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.find('.') == std::string_view::npos) {
        path += '.';
        path += extension[0] == '.' ? extension + 1 : extension;
    }
    return path;
}

} // namespace

bool ktedSetColorDialogTrueColor(KtCmColor& color, bool allowMetaColor,
                                 const KtCmColor& currentLayerColor, int tabs) {
    // A mask with none of the known tab bits means all tabs; bits outside kKtedColorTabAll are
    // dropped either way.
    if ((tabs & kKtedColorTabAll) == 0)
        tabs = kKtedColorTabAll;
    tabs &= kKtedColorTabAll;
    KtCmColor chosen = color;
    // When meta colours are not allowed but the starting colour is one, the dialog starts from the
    // current layer colour. If that colour is meta or None as well, it starts from the foreground
    // index.
    if (!allowMetaColor && isMeta(chosen)) {
        chosen = currentLayerColor;
        if (isMeta(chosen) || chosen.isNone())
            chosen.setColorIndex(KtCm::kACIforeground);
    }
    if (!briskoUiService()->colorDialog(chosen, allowMetaColor, currentLayerColor, tabs))
        return false;
    // A meta colour where none may stand would reach a layer as a colour it cannot have.
    if (!allowMetaColor && isMeta(chosen))
        return false;
    // color is written only after a successful choice, so a cancel leaves the caller's colour as
    // it was.
    color = chosen;
    return true;
}

// ---- The IO manager --------------------------------------------------------------------

int NoriIOManagerInterface::fileDialog(const char* title, const char* defaultName,
                                       const char* defaultExtension, int flags, const char* filter,
                                       resbuf** result, const char* initialFolder,
                                       int* filterIndex) {
    if (!result)
        return kRtError;
    *result = nullptr;
    BriskoFileRequest request;
    request.title = title ? title : "";
    request.defaultName = defaultName ? defaultName : "";
    request.defaultExtension = defaultExtension ? defaultExtension : "";
    // The request holds the extension without its dot, e.g. ".dxf" becomes "dxf".
    if (!request.defaultExtension.empty() && request.defaultExtension[0] == '.')
        request.defaultExtension.erase(0, 1);
    request.flags = flags;
    request.filter = filter ? filter : "";
    request.initialFolder = initialFolder ? initialFolder : "";
    request.filterIndex = filterIndex ? *filterIndex : 0;
    std::string path;
    int rc = briskoUiService()->fileDialog(request, path);
    // The service may change the selected filter, and the change is written back even when the
    // dialog was cancelled.
    if (filterIndex)
        *filterIndex = request.filterIndex;
    // Every code other than normal or cancel is reported as an error.
    if (rc != kRtNorm)
        return rc == kRtCan ? kRtCan : kRtError;
    // An accepted but empty path counts as a cancel.
    if (path.empty())
        return kRtCan;
    // The raw defaultExtension is passed here, and withDefaultExtension strips a leading dot
    // itself and ignores null.
    path = withDefaultExtension(std::move(path), defaultExtension, flags);
    resbuf* rb = ktutNewRb(kRtStr);
    if (!rb)
        return kRtError;
    // The path is copied with its terminating null.
    rb->resval.rstring = new char[path.size() + 1];
    std::memcpy(rb->resval.rstring, path.c_str(), path.size() + 1);
    *result = rb;
    return kRtNorm;
}

NoriIOManagerInterface* NoriInterfaces::getIOManagerInterface() {
    // A single function-local instance, made on the first call.
    static NoriIOManagerInterface io;
    return &io;
}

NoriInterfaces* getNoriInterfaces() {
    static NoriInterfaces interfaces;
    return &interfaces;
}

// ---- The linetype chooser --------------------------------------------------------------

int BriskoHostServices::chooseLinetype(KtDbDatabase* db, KtDbObjectId current,
                                       KtDbObjectId& chosen) const {
    if (!db)
        return kRtError;
    KtDbObjectId picked;
    if (!briskoUiService()->chooseLinetype(db, current, picked))
        return kRtCan;
    // Whatever the service gives back must be a linetype of this drawing.
    KtDbLinetypeTableRecord* rec = nullptr;
    // An id from another database, or one that does not open as a linetype record, is an error
    // rather than a cancel.
    if (picked.database() != db || ktdbOpenObject(rec, picked, KtDb::kForRead) != Morv::eOk)
        return kRtError;
    rec->close();
    chosen = picked;
    return kRtNorm;
}

int BriskoHostServices::chooseLinetype(const char* preset, std::string& result) const {
    KtApDocManager* docs = ktDocManagerPtr();
    KtApDocument* doc = docs ? docs->curDocument() : nullptr;
    // With no current document, the working database is used.
    KtDbDatabase* db = doc ? doc->database() : ktdbWorkingDatabase();
    if (!db)
        return kRtError;
    KtDbObjectId current;
    // A null or empty preset leaves current default-constructed.
    if (preset && *preset) {
        KtDbLinetypeTable* table = nullptr;
        if (ktdbOpenObject(table, db->linetypeTableId(), KtDb::kForRead) == Morv::eOk) {
            table->getAt(preset, current);
            table->close();
        }
    }
    KtDbObjectId chosen;
    int rc = chooseLinetype(db, current, chosen);
    if (rc != kRtNorm)
        return rc;
    KtDbLinetypeTableRecord* rec = nullptr;
    if (ktdbOpenObject(rec, chosen, KtDb::kForRead) != Morv::eOk)
        return kRtError;
    // The answer is "HANDLE,NAME": the record's handle as text, a comma, then its name.
    result = chosen.handle().ascii() + "," + rec->name();
    rec->close();
    return kRtNorm;
}

BriskoHostServices* briskoMainAppService() {
    return briskoHostServices();
}
