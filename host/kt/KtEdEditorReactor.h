#pragma once

#include "KtRxObject.h"

#include <vector>

// Hears of commands and system variables. Callbacks may add or remove reactors; a reactor
// removed during a notification hears nothing more of it.
class KtEdEditorReactor : public KtRxObject {
    KTRX_DECLARE_MEMBERS(KtEdEditorReactor)
public:
    // Commands, by the global name under which the command was registered.
    virtual void commandWillStart(const char* /*globalName*/) {}
    virtual void commandEnded(const char* /*globalName*/) {}
    virtual void commandCancelled(const char* /*globalName*/) {}
    virtual void commandFailed(const char* /*globalName*/) {}
    // Expression evaluation: the host has none, so these are never sent.
    virtual void lispWillStart(const char* /*firstLine*/) {}
    virtual void lispEnded() {}
    virtual void lispCancelled() {}
    // A system variable, by its name as the variable table spells it; success is false
    // when the value could not be stored after sysVarWillChange was sent.
    virtual void sysVarWillChange(const char* /*varName*/) {}
    virtual void sysVarChanged(const char* /*varName*/, bool /*success*/) {}
};

// The editor: keeps the editor reactors and sends them their events. The command
// dispatcher sends the command events; ktedSetVar sends the variable events.
class KtEdEditor {
public:
    void addReactor(KtEdEditorReactor* reactor);
    void removeReactor(KtEdEditorReactor* reactor);
    bool hasReactor(const KtEdEditorReactor* reactor) const;

    void fireCommandWillStart(const char* globalName);
    void fireCommandEnded(const char* globalName);
    void fireCommandCancelled(const char* globalName);
    void fireCommandFailed(const char* globalName);
    void fireSysVarWillChange(const char* varName);
    void fireSysVarChanged(const char* varName, bool success);

private:
    template <class F> void notify(F&& f);
    std::vector<KtEdEditorReactor*> reactors_;
    std::vector<std::vector<KtEdEditorReactor*>*> sending_; // the copies being notified
};

KtEdEditor* ktedEditor();
