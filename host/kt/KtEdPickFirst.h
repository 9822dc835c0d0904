#pragma once

// The pick-first selection: the objects the user chose in the drawing before starting a
// command, which the next command that asks for objects takes as its selection. Each
// document keeps its own (KtApDocument::pickFirst).

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <vector>

// The current document's pick-first selection in the order chosen, without the objects
// erased since; empty without a document.
std::vector<KtDbObjectId> ktedGetPickFirst();
// Replaces the current document's pick-first selection; an id given twice is kept once.
// eNoDatabase without a document; eInvalidInput (nothing changed) when an id is null or
// belongs to another drawing.
Morv::ErrorStatus ktedSetPickFirst(const std::vector<KtDbObjectId>& ids);

// The actions the pick-first service carries out for modules, by number.
enum KtEdPickFirstAction : int {
    // A layer was turned off or frozen: the objects on it leave the selection, since the
    // user no longer sees them. The layer is given; with a null id every layer that is off
    // or frozen counts.
    kKtEdPickFirstDropHiddenLayer = 9,
};

// Carries out an action on the current document's pick-first selection. eOk also when the
// selection did not change; eNoDatabase without a document; eInvalidInput for an action
// the service does not know.
Morv::ErrorStatus ktedPickFirstAction(int action, KtDbObjectId layer = KtDbObjectId());
