/*
 * Runs a command loop that asks the user to pick objects and freezes the layer each pick resolves
 * to, with keywords to exit, undo the last freeze or change settings. The settings prompts write
 * the viewport mode and the nested-block selection mode into the shared qmLayFrzSettings object,
 * which pickedLayer later reads. For each pick, the list of containing references decides whether
 * the object's own layer, the innermost reference's layer or an xref-qualified name is frozen. An
 * undo mark is placed before each freeze so that Undo reverts one pick at a time. Cancel at the
 * pick prompt or in any settings prompt ends the command.
 */
#include "KtDbNames.h"
#include "KtEdInput.h"
#include "KtEdSysVar.h"
#include "MorvUndoController.h"
#include "QmLayerFreezer.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "frame/QmResourceScope.h"
#include "ktds.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kObjectKeywords = QmRes::kFrzObjectKeywords;
constexpr int kObjectPrompt = QmRes::kFrzObjectPrompt;
constexpr int kNothingToUndo = QmRes::kFrzNothingToUndo;
constexpr int kUnknownKeyword = QmRes::kFrzUnknownKeyword;
constexpr int kExpectsPoint = QmRes::kFrzExpectsPoint;
constexpr int kViewportsPrompt = QmRes::kFrzViewportsPrompt;
constexpr int kViewportsKeywords = QmRes::kFrzViewportsKeywords;
constexpr int kSettingsPrompt = QmRes::kFrzSettingsPrompt;
constexpr int kSettingsKeywords = QmRes::kFrzSettingsKeywords;
constexpr int kBlockPromptNo = QmRes::kFrzBlockPromptNo;
constexpr int kBlockPromptBlock = QmRes::kFrzBlockPromptBlock;
constexpr int kBlockPromptEntity = QmRes::kFrzBlockPromptEntity;
constexpr int kBlockKeywords = QmRes::kFrzBlockKeywords;
constexpr int kViewportsDefaultFreeze = QmRes::kFrzViewportsDefaultFreeze;
constexpr int kViewportsDefaultVpfreeze = QmRes::kFrzViewportsDefaultVpfreeze;

// Falls back to builtIn when the resource string is missing or empty. Keyword lists are loaded
// with the default empty fallback.
std::string text(int id, const char* builtIn = "") {
    std::string s = LoadModuleString(id);
    return s.empty() ? std::string(builtIn) : s;
}

void print(int id, const char* builtIn) {
    ktutPrintf("%s", text(id, builtIn).c_str());
}

bool is(const std::string& a, const char* b) {
    return ktdbEqualNoCase(a, b);
}

// ---- Settings ----------------------------------------------------------------------------

enum class Next { Objects, End };

// Arms the next input with the keyword list for the given id, then reads one keyword and returns
// the input status code.
int askKeyword(int keywordsId, const std::string& prompt, std::string& answer) {
    ktedInitGet(kKtedArbitrary, text(keywordsId).c_str());
    return ktedGetKword(prompt.c_str(), answer);
}

// Repeats until it gets a usable answer. Empty input keeps the current mode and returns to
// picking, and a cancel ends the command.
Next viewportsPrompt() {
    QmLayFrzSettings& settings = qmLayFrzSettings();
    for (;;) {
        std::string current = is(settings.viewports, "Freeze")
                                  ? text(kViewportsDefaultFreeze, "Freeze")
                                  : text(kViewportsDefaultVpfreeze, "Vpfreeze");
        std::string format =
            text(kViewportsPrompt, "\nIn paper space viewport use [Freeze/Vpfreeze] <%s>:");
        // Sized for the format plus the current value, which always covers the output because %s
        // is replaced. For example, a 50-character format with "Freeze" gives 57 bytes, and the
        // output needs 55.
        std::vector<char> prompt(format.size() + current.size() + 1);
        std::snprintf(prompt.data(), prompt.size(), format.c_str(), current.c_str());
        std::string answer;
        int rc = askKeyword(kViewportsKeywords, prompt.data(), answer);
        if (rc == kRtNone)
            return Next::Objects;
        if (rc == kRtCan)
            return Next::End;
        // Any other status code, such as an input error, asks again.
        if (rc != kRtNorm)
            continue;
        if (is(answer, "Freeze") || is(answer, "Vpfreeze")) {
            // The stored mode is capped at 255 characters.
            settings.viewports = answer.substr(0, 255);
            return Next::Objects;
        }
        print(kUnknownKeyword, kQmInvalidKeywordText);
    }
}

// The prompt text shows the current mode. Unlike the other prompts, a non-normal status other than
// cancel or error, such as empty input, keeps the mode and returns to picking.
Next blockPrompt() {
    QmLayFrzSettings& settings = qmLayFrzSettings();
    for (;;) {
        int promptId = settings.blockSelection == QmBlockSelection::Entity  ? kBlockPromptEntity
                       : settings.blockSelection == QmBlockSelection::Block ? kBlockPromptBlock
                                                                            : kBlockPromptNo;
        std::string answer;
        int rc = askKeyword(kBlockKeywords, text(promptId), answer);
        if (rc == kRtCan)
            return Next::End;
        if (rc == kRtError)
            continue;
        if (rc != kRtNorm)
            return Next::Objects;
        if (is(answer, "Entity"))
            settings.blockSelection = QmBlockSelection::Entity;
        else if (is(answer, "Block"))
            settings.blockSelection = QmBlockSelection::Block;
        else if (is(answer, "No"))
            settings.blockSelection = QmBlockSelection::No;
        else {
            // An unrecognised word asks again without changing the setting.
            print(kUnknownKeyword, kQmInvalidKeywordText);
            continue;
        }
        return Next::Objects;
    }
}

// Returns whatever the chosen sub-prompt returns, so after one setting is changed, control goes
// back to object picking rather than to this menu.
Next settingsPrompt() {
    for (;;) {
        std::string answer;
        int rc = askKeyword(kSettingsKeywords, text(kSettingsPrompt), answer);
        if (rc == kRtNone)
            return Next::Objects;
        if (rc == kRtCan)
            return Next::End;
        if (rc != kRtNorm)
            continue;
        if (is(answer, "Viewports"))
            return viewportsPrompt();
        if (is(answer, "Block"))
            return blockPrompt();
        print(kUnknownKeyword, kQmInvalidKeywordText);
    }
}

// ---- The layer of a pick -------------------------------------------------------------------

std::string groupText(const resbuf* list, short code) {
    // Returns the first entry with the code and a non-null string, or an empty string when there
    // is none, including for a null list.
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code && rb->resval.rstring)
            return rb->resval.rstring;
    return {};
}

// Returns the first matching entry's integer, or 0 when there is none.
int groupInt(const resbuf* list, short code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code)
            return rb->resval.rint;
    return 0;
}

std::string layerOf(const ktds_name name) {
    // Reads group 8 from the entity's data. The list is released before returning, and the name is
    // capped at 499 characters.
    resbuf* data = ktdbEntGet(name);
    std::string layer = groupText(data, 8);
    ktutRelRb(data);
    return layer.substr(0, 499);
}

// The block table entry of a reference, null when the drawing has no such block. The
// caller frees it.
resbuf* blockOf(const ktds_name reference) {
    resbuf* data = ktdbEntGet(reference);
    std::string blockName = groupText(data, 2);
    ktutRelRb(data);
    if (blockName.empty())
        return nullptr;
    // The block name is read from group 2 of the reference and capped at 255 characters before the
    // table lookup.
    return ktdbTblSearch("BLOCK", blockName.substr(0, 255).c_str(), 0);
}

bool isXref(const resbuf* block) {
    // Tests the 4 bit of the group 70 flags. For example, flags 36 give 36 & 4 = 4, so the block
    // counts as an external reference.
    return (groupInt(block, 70) & 4) != 0;
}

std::string withXrefPrefix(const std::string& layer, const resbuf* xrefBlock) {
    // Names that already contain '|', and layer "0", are kept as they are. Otherwise the block
    // name is prepended, so "WALLS" in "SITE" becomes "SITE|WALLS".
    if (layer.find('|') != std::string::npos || layer == "0")
        return layer;
    return (groupText(xrefBlock, 2).substr(0, 255) + "|" + layer).substr(0, 499);
}

// The first external reference from the second containing reference outward; its block
// entry (to be freed by the caller) or null.
resbuf* outerXrefBlock(const resbuf* containers) {
    if (!containers)
        return nullptr;
    // Starts after the first element, because the caller has already found that the innermost
    // reference has no block entry. Entries that are not entity names are skipped, and each
    // non-xref block is freed before the search moves on.
    for (const resbuf* rb = containers->rbnext; rb; rb = rb->rbnext) {
        if (rb->restype != kRtEname)
            continue;
        resbuf* block = blockOf(rb->resval.rlname);
        if (block && isXref(block))
            return block;
        ktutRelRb(block);
    }
    return nullptr;
}

std::string pickedLayer(const ktds_name entity, const resbuf* containers) {
    std::string own = layerOf(entity);
    // No containers, or a list that does not start with an entity name, means the pick was a
    // top-level object, so its own layer is used.
    if (!containers || containers->restype != kRtEname)
        return own;
    const ktds_name& innermost = containers->resval.rlname;
    bool entitySetting = qmLayFrzSettings().blockSelection == QmBlockSelection::Entity;
    std::string layer = own;
    resbuf* block = blockOf(innermost);
    // Inside an xref, the own layer is qualified with the xref's name. Inside a plain block, the
    // reference's layer is used under both the Block and the No settings, and only Entity keeps
    // the object's own layer.
    if (block) {
        if (isXref(block))
            layer = withXrefPrefix(own, block);
        else if (!entitySetting)
            layer = layerOf(innermost);
        ktutRelRb(block);
        return layer;
    }
    // A block defined inside an external reference: the drawing knows only the reference
    // that holds it. Without such a reference the picked object's own layer is used.
    if (resbuf* xref = outerXrefBlock(containers)) {
        // The same setting decides which layer is taken, and that layer is then qualified with the
        // outer xref's name.
        layer = withXrefPrefix(entitySetting ? own : layerOf(innermost), xref);
        ktutRelRb(xref);
    }
    return layer;
}

} // namespace

// Loops over picks until the user exits or cancels, or until a pick fails for any reason other
// than missing everything.
void qmLayFrz() {
    QmResourceScope resources;
    MorvUndoController* undo = curDocUndoController();
    for (;;) {
        ktedInitGet(kKtedArbitrary, text(kObjectKeywords).c_str());
        // The pick outputs and the container list are reset on every pass, so a failed pick cannot
        // reuse the previous pick's data.
        ktds_name entity{0, 0};
        ktds_point point{0, 0, 0};
        ktds_matrix xform{};
        resbuf* containers = nullptr;
        int rc = ktedNEntSelP(text(kObjectPrompt).c_str(), entity, point, 0, xform, &containers);
        if (rc == kRtKword) {
            std::string input;
            ktedGetInput(input);
            // Both the full keyword and its one-letter short form are accepted.
            if (is(input, "eXit") || is(input, "X")) {
                ktedRetVoid();
                return;
            }
            if (is(input, "Undo") || is(input, "U")) {
                // Undo only runs when this command has placed marks. Otherwise the user is told
                // that nothing is left to undo.
                if (undo && undo->subCommandKnoteCount() > 0)
                    undo->undoInCommand(-1, true);
                else
                    print(kNothingToUndo, "\nEverything has been undone.");
                continue;
            }
            if (is(input, "Settings") || is(input, "S")) {
                // Continues picking unless a settings prompt was cancelled.
                if (settingsPrompt() == Next::End)
                    return;
                continue;
            }
            print(kExpectsPoint, "Expects a point or Settings");
            continue;
        }
        if (rc == kRtNorm) {
            // The mark is placed before the freeze, so a later Undo reverts exactly this pick.
            if (undo)
                undo->putSubCommandKnote();
            std::string layer = pickedLayer(entity, containers);
            ktutRelRb(containers);
            // A cancel returned from the freeze ends the whole command.
            if (qmFreezeLayer(layer) == kRtCan)
                return;
            continue;
        }
        // Released on the failure path as well, because the selection may have allocated the list.
        ktutRelRb(containers);
        if (rc == kRtCan)
            return;
        int err = 0;
        // An empty pick asks again. Any other failure, or an unreadable ERRNO, ends the command.
        if (ktedGetVarInt("ERRNO", err) == kRtNorm && err == 7) // the pick found nothing
            continue;
        return;
    }
}

// Delegates directly to qmLayFrz.
void qmFreezePickedLayers() {
    qmLayFrz();
}
