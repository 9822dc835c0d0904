#pragma once

#include "KtApDocManager.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbObjectReactor.h"
#include "KtEdEditorReactor.h"
#include "palette/QmLayerPaletteBusyMap.h"
#include "palette/QmLayerPaletteCore.h"

#include <memory>
#include <unordered_set>

class KtDbDatabase;
class KtDbObject;
class QmLayerPaletteDocReactor;

// The palette as the reactors reach it: present only while the palette set exists.
class QmLayerPaletteSite {
public:
    virtual ~QmLayerPaletteSite() = default;
    virtual QmLayerPaletteCore& paletteCore() = 0;
    virtual QmPaletteVisibility paletteVisibility() const = 0;
    // The drawing the manager window shows; null for none.
    virtual KtDbDatabase* shownDatabase() const = 0;
    // The document is closing: the window lets go of everything it holds of it, at once
    // (its records are about to go, so this cannot wait for the idle update).
    virtual void dropDocument(KtApDocument* doc) = 0;
};

// How the reactors find the palette and each other. The module's own links look in the
// module's owner of long-lived objects; tests give their own.
struct QmLayerPaletteLinks {
    QmLayerPaletteSite* (*site)() = nullptr;
    QmLayerPaletteDocReactor* (*documentReactor)() = nullptr;
    static QmLayerPaletteLinks module();
};

// Where an object stands for the palette: a layer, the layer table, a viewport, or part of
// the layer filters kept below the layer table's extension dictionary.
QmPaletteObjectKind qmPaletteObjectKind(const KtDbDatabase* db, const KtDbObject* obj);

// Hears objects of the drawings the palette follows.
class QmLayerPaletteObjectReactor : public KtDbObjectReactor {
public:
    explicit QmLayerPaletteObjectReactor(const QmLayerPaletteLinks& links) : links_(links) {}
    void openedForModify(const KtDbObject* obj) override;
    void objectClosed(const KtDbObject* obj) override;
    void modified(const KtDbObject* obj) override;

private:
    QmLayerPaletteLinks links_;
};

class QmLayerPaletteDbReactor : public KtDbDatabaseReactor {
public:
    QmLayerPaletteDbReactor(const QmLayerPaletteLinks& links, QmLayerPaletteObjectReactor* objects,
                            std::unordered_set<const KtDbDatabase*>* attached)
        : links_(links), objects_(objects), attached_(attached) {}
    void objectAppended(const KtDbDatabase* db, const KtDbObject* obj) override;
    void objectUnAppended(const KtDbDatabase* db, const KtDbObject* obj) override;
    void objectReAppended(const KtDbDatabase* db, const KtDbObject* obj) override;
    void objectModified(const KtDbDatabase* db, const KtDbObject* obj) override;
    void objectErased(const KtDbDatabase* db, const KtDbObject* obj, bool erased) override;
    void layerTableChanged(const KtDbDatabase* db) override;
    void goodbye(const KtDbDatabase* db) override;

private:
    void appeared(const KtDbDatabase* db, const KtDbObject* obj);
    void went(const KtDbDatabase* db, const KtDbObject* obj);

    QmLayerPaletteLinks links_;
    QmLayerPaletteObjectReactor* objects_;
    std::unordered_set<const KtDbDatabase*>* attached_;
};

// Hears documents come, become current and go; keeps the drawing reactors (one pair for
// all drawings) and the busy map.
class QmLayerPaletteDocReactor : public KtApDocManagerReactor {
public:
    // Registers with the document manager and follows every open drawing (doc, the one
    // current at creation, among them).
    explicit QmLayerPaletteDocReactor(
        KtApDocument* doc, const QmLayerPaletteLinks& links = QmLayerPaletteLinks::module());
    // Unregisters, lets go of every drawing and empties the busy map.
    ~QmLayerPaletteDocReactor() override;
    QmLayerPaletteDocReactor(const QmLayerPaletteDocReactor&) = delete;
    QmLayerPaletteDocReactor& operator=(const QmLayerPaletteDocReactor&) = delete;

    void documentCreated(KtApDocument* doc) override;
    void documentActivated(KtApDocument* doc) override;
    void documentToBeDestroyed(KtApDocument* doc) override;

    QmLayerPaletteBusyMap& busyMap() { return busy_; }
    const QmLayerPaletteBusyMap& busyMap() const { return busy_; }
    bool isAttached(const KtDbDatabase* db) const { return attached_.count(db) > 0; }

    void attach(KtDbDatabase* db);
    void detach(KtDbDatabase* db);

private:
    QmLayerPaletteLinks links_;
    std::unique_ptr<QmLayerPaletteObjectReactor> objects_;
    std::unique_ptr<QmLayerPaletteDbReactor> database_;
    std::unordered_set<const KtDbDatabase*> attached_;
    QmLayerPaletteBusyMap busy_;
};

// Hears commands and system variables.
class QmLayerPaletteEditorReactor : public KtEdEditorReactor {
public:
    explicit QmLayerPaletteEditorReactor(
        const QmLayerPaletteLinks& links = QmLayerPaletteLinks::module());
    ~QmLayerPaletteEditorReactor() override;
    QmLayerPaletteEditorReactor(const QmLayerPaletteEditorReactor&) = delete;
    QmLayerPaletteEditorReactor& operator=(const QmLayerPaletteEditorReactor&) = delete;

    void commandWillStart(const char* globalName) override;
    void commandEnded(const char* globalName) override;
    void commandCancelled(const char* globalName) override;
    void commandFailed(const char* globalName) override;
    void sysVarChanged(const char* varName, bool success) override;

private:
    void finished(const char* globalName);
    QmLayerPaletteLinks links_;
};

// Whether the palette must refuse changes to the document's layers now (a command of the
// busy list runs in it).
bool qmIsDocumentBusy(const KtApDocument* doc);
