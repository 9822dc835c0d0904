/*
 * Holds the process-wide list of editor reactors and sends command and system-variable events to
 * them. notify works through a copy of the list. removeReactor nulls the removed reactor in every
 * copy still being sent, so reactors can be removed during a callback without being called
 * afterwards.
 */
#include "KtEdEditorReactor.h"

#include <algorithm>

KTRX_DEFINE_MEMBERS(KtEdEditorReactor, KtRxObject)

void KtEdEditor::addReactor(KtEdEditorReactor* reactor) {
    // Null and already registered reactors are ignored, so each reactor is called once per event.
    if (reactor && !hasReactor(reactor))
        reactors_.push_back(reactor);
}

void KtEdEditor::removeReactor(KtEdEditorReactor* reactor) {
    std::erase(reactors_, reactor);
    // A reactor that goes away during a notification (often by deleting itself) must not
    // be called from the copy that is being worked through.
    for (std::vector<KtEdEditorReactor*>* copy : sending_)
        std::replace(copy->begin(), copy->end(), reactor, static_cast<KtEdEditorReactor*>(nullptr));
}

bool KtEdEditor::hasReactor(const KtEdEditorReactor* reactor) const {
    return std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end();
}

template <class F> void KtEdEditor::notify(F&& f) {
    std::vector<KtEdEditorReactor*> copy = reactors_;
    // The copy's address is kept while the loop runs so that removeReactor can reach it; nested
    // notifications stack further copies.
    sending_.push_back(&copy);
    // Reactors added during a notification are not in the copy and first hear the next event.
    for (std::size_t i = 0; i < copy.size(); ++i)
        if (copy[i])
            f(copy[i]);
    sending_.pop_back();
}

void KtEdEditor::fireCommandWillStart(const char* globalName) {
    notify([&](KtEdEditorReactor* r) { r->commandWillStart(globalName); });
}
void KtEdEditor::fireCommandEnded(const char* globalName) {
    notify([&](KtEdEditorReactor* r) { r->commandEnded(globalName); });
}
void KtEdEditor::fireCommandCancelled(const char* globalName) {
    notify([&](KtEdEditorReactor* r) { r->commandCancelled(globalName); });
}
void KtEdEditor::fireCommandFailed(const char* globalName) {
    notify([&](KtEdEditorReactor* r) { r->commandFailed(globalName); });
}
void KtEdEditor::fireSysVarWillChange(const char* varName) {
    notify([&](KtEdEditorReactor* r) { r->sysVarWillChange(varName); });
}
void KtEdEditor::fireSysVarChanged(const char* varName, bool success) {
    notify([&](KtEdEditorReactor* r) { r->sysVarChanged(varName, success); });
}

KtEdEditor* ktedEditor() {
    static KtEdEditor editor;
    return &editor;
}
