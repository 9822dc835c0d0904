#include "KtEdRedraw.h"

#include "KtDbListValues.h"

#include <utility>
#include <vector>

namespace {

struct Listener {
    int handle;
    KtEdRedrawListener call;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> all;
    return all;
}

bool isNull(const ktds_name entity) {
    return entity == nullptr || (entity[0] == 0 && entity[1] == 0);
}

} // namespace

int ktedRedraw(const ktds_name entity, int mode) {
    if (mode < kKtedRedrawShow || mode > kKtedRedrawUnhighlight)
        return kRtError;
    if (isNull(entity)) {
        if (mode != kKtedRedrawShow)
            return kRtError;
    } else {
        if (!ktdbLiveObjectOfName(entity))
            return kRtError;
    }
    // A listener may add or remove listeners while it is called: walk a copy.
    const std::vector<Listener> now = listeners();
    for (const Listener& l : now)
        l.call(isNull(entity) ? nullptr : entity, mode);
    return kRtNorm;
}

int ktedAddRedrawListener(KtEdRedrawListener listener) {
    static int next = 0;
    listeners().push_back({++next, std::move(listener)});
    return next;
}

void ktedRemoveRedrawListener(int handle) {
    auto& all = listeners();
    std::erase_if(all, [handle](const Listener& l) { return l.handle == handle; });
}
