#pragma once

#include <QPointer>

class CMorvLayerPaletteSet;

// What the module keeps of its palette set. The palette set is a child of the host's main
// frame, which may destroy it first when the application quits; the holder then finds it
// gone instead of deleting it a second time.
class QmLayerPaletteHolder {
public:
    explicit QmLayerPaletteHolder(CMorvLayerPaletteSet* set);
    ~QmLayerPaletteHolder();
    QmLayerPaletteHolder(const QmLayerPaletteHolder&) = delete;
    QmLayerPaletteHolder& operator=(const QmLayerPaletteHolder&) = delete;

    CMorvLayerPaletteSet* paletteSet() const;

private:
    QPointer<CMorvLayerPaletteSet> set_;
};
