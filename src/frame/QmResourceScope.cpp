/*
 * Swaps the current resource handle for the module's library for a scope. Restores only a non-null
 * saved handle.
 */
#include "QmResourceScope.h"

#include "KtRxModule.h"
#include "QmLayerAppsModule.h"

QmResourceScope::QmResourceScope() : saved_(ktrxCurrentResourceHandle()) {
    if (void* resources = QmLayerAppsModule::instance().resourceHandle())
        ktrxSetCurrentResourceHandle(resources);
}

QmResourceScope::~QmResourceScope() {
    // A null saved handle leaves the module's library current after the scope ends.
    if (saved_)
        ktrxSetCurrentResourceHandle(saved_);
}
