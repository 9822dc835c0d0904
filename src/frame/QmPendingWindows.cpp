// The windows and operations whose subsystems are not part of the module yet. Each says
// so in one line and changes nothing; the subsystem that builds one takes its definition
// out of this file.

#include "KtEdInput.h"
#include "QmLayerWindows.h"
