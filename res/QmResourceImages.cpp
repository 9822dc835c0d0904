// The images of the layer list and the filter tree, reachable by their number in the
// image strip or by file name.
#include "QmEmbeddedImages.h"
#include "QmResourceIds.h"

#include <cstring>
#include <iterator>

using namespace QmRes;

namespace {

// Links an image number to the file name its bytes are embedded under; a lookup by number goes
// through this name.
struct Numbered {
    int id;
    const char* name;
};

constexpr Numbered kNumbered[] = {
    {kImgFrozen, "layer-frozen"},
    {kImgOff, "layer-off"},
    {kImgFilterAll, "filter-all"},
    {kImgLocked, "layer-locked"},
    {kImgThawed, "layer-thawed"},
    {kImgUnlocked, "layer-unlocked"},
    {kImgOn, "layer-on"},
    {kImgVpFrozen, "vp-frozen"},
    {kImgVpThawed, "vp-thawed"},
    {kImgInUse, "status-in-use"},
    {kImgFilterXref, "filter-xref"},
    {kImgNotInUse, "status-not-in-use"},
    {kImgCurrent, "status-current"},
    {kImgFilterGroup, "filter-group"},
    {kImgFilterAllUsed, "filter-all-used"},
    {kImgFilterProperty, "filter-property"},
    {kImgPlottable, "plot-on"},
    {kImgNotPlottable, "plot-off"},
};

// Every named image number has a file, and every file entry a name.
constexpr bool everyNamedImageHasAFile() {
    // Runs at compile time: each named image number must turn up among the kNumbered ids, found by
    // a linear scan.
    for (const NamedId& named : kImageIds) {
        bool found = false;
        for (const Numbered& n : kNumbered)
            found = found || n.id == named.id;
        if (!found)
            return false;
    }
    // Besides every named number being found, both tables must have the same length, so an extra
    // kNumbered entry fails the build.
    return std::size(kImageIds) == std::size(kNumbered);
}
static_assert(everyNamedImageHasAFile(), "a named image has no file, or a file has no name");

// A linear strcmp scan of the embedded images: the first match wins, and a null name, an empty
// list or no match gives null.
const QmEmbeddedImage* findByName(const char* name) {
    if (!name)
        return nullptr;
    int count = 0;
    const QmEmbeddedImage* images = qmEmbeddedImages(&count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(images[i].name, name) == 0)
            return &images[i];
    return nullptr;
}

// The common return of both lookups: no image gives null and, when size is not null, a size of 0.
const char* answer(const QmEmbeddedImage* image, int* size) {
    if (size)
        *size = image ? image->size : 0;
    return image ? reinterpret_cast<const char*>(image->bytes) : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const char*
qmResourceImageByName(const char* name, int* size) {
    return answer(findByName(name), size);
}

// An unknown number, or a number whose file is not embedded, gets the same null and zero size as a
// failed name lookup.
extern "C" __attribute__((visibility("default"))) const char* qmResourceImage(int id, int* size) {
    for (const Numbered& n : kNumbered)
        if (n.id == id)
            return answer(findByName(n.name), size);
    return answer(nullptr, size);
}
