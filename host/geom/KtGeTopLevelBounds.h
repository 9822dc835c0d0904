#pragma once

// Boxes that hold what each top-level entity of a block shows, found without walking what
// references hold: a reference takes the box of its block's contents (found once per block)
// under its placement, a circle or an arc its circle's square. A box may be larger than what
// shows (a turned reference, an arc): good enough to find candidates for a pick, which looks
// at their own geometry then. Every entity counts as shown (the layer rules are not applied),
// so the boxes stay right when layers are turned off, frozen or thawed.

#include "KtGePicker.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KtDbDatabase;

class KtGeTopLevelBounds {
public:
    // The walker resolves external references and walks what has no quicker box.
    KtGeTopLevelBounds(KtDbObjectId blockRecord, KtGeDrawWalker walker);

    // Goes on until enough() says so (it is asked every few entities; without one, to the
    // end); true once every entity of the block has its box. The drawing must not change
    // between the parts.
    bool findSome(const std::function<bool()>& enough = {});
    bool isDone() const { return done_; }
    KtDbObjectId block() const { return block_; }
    // eNullObjectId when there is no such block.
    Morv::ErrorStatus status() const { return status_; }
    // The boxes found so far, in drawing order; entities that show nothing have none.
    std::vector<KtGeSpatialIndex::Entry> take();

private:
    struct Block {
        KtDbObjectId id;
        bool plain = false; // found, and not an external reference
        KtGePoint3d base;
        KtGeExtents3d ext; // of its contents, in its own coordinates
    };
    const Block& blockNamed(KtDbDatabase* db, std::string_view name);
    KtGeExtents3d boxOf(KtDbObjectId id, const std::vector<KtDbSlot*>* seq, std::size_t pos);

    KtDbObjectId block_;
    KtGeDrawWalker walker_;
    Morv::ErrorStatus status_ = Morv::eOk;
    bool done_ = false;
    std::size_t next_ = 0; // where the next part goes on in the block's entity sequence
    std::unordered_map<std::string, Block> blocks_; // by the name references give
    std::vector<KtGeSpatialIndex::Entry> entries_;
    KtGeShape shape_; // reused
};
