#pragma once

// Picking in the current drawing: what ktedNEntSelP finds at a point.

#include "KtGePicker.h"
#include "MorvErrorStatus.h"

class KtDbDatabase;

// How far from the pick point, in drawing units, an entity may lie and still be picked. A
// user setting (configuration value "PickAperture" below the current profile's "General");
// 0.5 when it is not set. The batch runner has no screen, so the aperture is not in pixels.
double ktedPickAperture();
// eInvalidInput for a negative or non-finite value.
Morv::ErrorStatus ktedSetPickAperture(double drawingUnits);

// Picks at a point of the current drawing, as ktedNEntSelP does once it has the point: in the
// current floating viewport (model space, without the layers frozen in that viewport), else
// in the current layout's block (model space when TILEMODE is 1). External references are
// seen through the databases kept when the drawing was opened. False when nothing shown is
// within the aperture, or there is no drawing.
bool ktedPickAt(const KtGePoint3d& p, KtGePickResult& result);
// The same within the given aperture (drawing units) instead of the user's.
bool ktedPickAt(const KtGePoint3d& p, double aperture, KtGePickResult& result);

// Whether the picker would take an index of this block of db: db is the current document's
// and the picker holds no index of that block yet.
bool ktedPickIndexWanted(const KtDbDatabase* db, KtDbObjectId block);
// Hands the picker an index of a block of db, made from the drawing as it is at this moment
// (the drawing view makes one from its cache, so that the first pick after opening a large
// drawing does not walk it again). Later changes reach the picker through db's reactors.
void ktedOfferPickIndex(KtDbDatabase* db, KtDbObjectId block, KtGeSpatialIndex index);
