#pragma once

// The lineweights a drawing may store, in hundredths of a millimetre. Internal.
bool ktdbIsStandardLineWeight(int weight);
