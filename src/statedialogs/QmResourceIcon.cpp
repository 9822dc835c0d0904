/*
 * Gets a resource image as an icon by looking up the function qmResourceImage in the loaded
 * resource library. The SVG bytes it returns are decoded into a pixmap.
 */
#include "statedialogs/QmResourceIcon.h"

#include "frame/QmLayerAppsModule.h"

#include <QPixmap>

#include <dlfcn.h>

QIcon qmResourceIcon(int imageId) {
    void* resources = QmLayerAppsModule::instance().resourceHandle();
    if (!resources)
        return {};
    using ById = const char* (*)(int, int*);
    auto byId = reinterpret_cast<ById>(dlsym(resources, "qmResourceImage"));
    int size = 0;
    // A missing symbol, a null result or a size of zero or less all give a null icon.
    const char* svg = byId ? byId(imageId, &size) : nullptr;
    QPixmap pixmap;
    if (!svg || size <= 0 ||
        !pixmap.loadFromData(reinterpret_cast<const uchar*>(svg), static_cast<uint>(size), "SVG"))
        return {};
    return QIcon(pixmap);
}
