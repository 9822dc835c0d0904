#pragma once

// The typed variable calls are part of the host interface now (KtEdSysVar.h).
#include "KtEdSysVar.h"
