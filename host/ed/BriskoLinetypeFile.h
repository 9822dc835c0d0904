#pragma once

// Linetype definition files (.lin): each definition is a header line "*NAME,description"
// followed by its pattern line "A,dash,gap,dot,..." (a positive length draws, a negative
// one skips, 0 is a dot). Text after ";;" is a comment. Definitions that embed shapes or
// text ("[...]" items) are not supported: they are skipped with a note, as is any
// definition that cannot be read. A file never fails as a whole once it can be read.

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

struct BriskoLinetypeDef {
    std::string name;
    std::string description;
    std::vector<double> dashes;
    int line = 0; // of the header in its file

    // The sum of the dashes' lengths, gaps counted as positive.
    double patternLength() const;
};

class BriskoLinetypeFile {
public:
    std::vector<BriskoLinetypeDef> linetypes;
    // "line N: what was skipped and why", in file order.
    std::vector<std::string> notes;

    // The definition of that name (without regard to case), or null.
    const BriskoLinetypeDef* find(std::string_view name) const;

    static BriskoLinetypeFile parse(std::string_view text);
    // False with error when the file cannot be read.
    static bool read(const std::string& path, BriskoLinetypeFile& file, std::string& error);
};

// At most this many dashes in a pattern (what a drawing's linetype can hold).
constexpr int kBriskoMaxLinetypeDashes = 12;

// Makes the linetype of def in db: a new record, or with replace the record of that name
// rewritten (its description and pattern). eDuplicateKey when the name is taken and
// replace is false; eRefused for the standard linetypes (ByLayer, ByBlock, Continuous) and
// for linetypes of external references, which a file cannot redefine. id receives the
// record's id on success.
Morv::ErrorStatus briskoLoadLinetype(KtDbDatabase* db, const BriskoLinetypeDef& def, bool replace,
                                     KtDbObjectId* id = nullptr);
