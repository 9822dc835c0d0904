#pragma once

// Picking in the current drawing: what ktedNEntSelP finds at a point.

#include "KtGePicker.h"
#include "MorvErrorStatus.h"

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
