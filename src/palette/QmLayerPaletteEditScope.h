#pragma once

// The frame around each change made in the palette: the host opens an undo group for it (so
// that UNDO takes the change back as one step), with a mark inside when asked, and the view
// is brought up to date at the end. In the modal dialog, whose changes are one transaction
// committed or discarded together, the scope does nothing.
class QmLayerPaletteEditScope {
public:
    // paletteMode false: nothing at all. withMark: also take the host's mark (the filter
    // tree's selection change after a click or key in the tree).
    explicit QmLayerPaletteEditScope(bool paletteMode, bool withMark = false);
    ~QmLayerPaletteEditScope();
    QmLayerPaletteEditScope(const QmLayerPaletteEditScope&) = delete;
    QmLayerPaletteEditScope& operator=(const QmLayerPaletteEditScope&) = delete;

    bool began() const { return began_; }
    long mark() const { return mark_; }

private:
    bool active_ = false;
    bool began_ = false;
    long mark_ = 0;
};
