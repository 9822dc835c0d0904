/*
 * Reads linetype definition files and loads one definition into a drawing's linetype table. parse
 * never fails. Each definition is a '*' header line followed by its pattern line, and anything
 * unusable becomes a line-numbered note while reading goes on. read only adds opening the file.
 * briskoLoadLinetype writes one BriskoLinetypeDef into a database, either creating the record or,
 * when replace is set, rewriting the existing one.
 */
#include "BriskoLinetypeFile.h"

#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string_view trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool readReal(std::string_view text, double& value) {
    text = trim(text);
    // from_chars does not accept a leading '+', so one is stripped here.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Infinite and NaN results are refused as lengths.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string note(int line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// Reads "A,d1,d2,..." into def; false with why when it cannot be used.
bool readPattern(std::string_view line, BriskoLinetypeDef& def, std::string& why) {
    // A '[' anywhere in the line rejects the whole pattern.
    if (line.find('[') != std::string_view::npos) {
        why = "shapes and text in a pattern are not supported";
        return false;
    }
    std::size_t comma = line.find(',');
    // A pattern of only "A" gives no dashes and is accepted.
    std::string_view align = trim(line.substr(0, comma));
    if (align != "A" && align != "a") {
        why = "the pattern must start with \"A,\"";
        return false;
    }
    // Example: "A,0.5,-0.25" adds the dashes 0.5 and -0.25, in that order, to pending's list.
    while (comma != std::string_view::npos) {
        line.remove_prefix(comma + 1);
        comma = line.find(',');
        std::string_view item = trim(line.substr(0, comma));
        // A trailing comma ends the list.
        if (item.empty() && comma == std::string_view::npos)
            break;
        double length = 0;
        if (!readReal(item, length)) {
            why = "\"" + std::string(item) + "\" is not a length";
            return false;
        }
        def.dashes.push_back(length);
    }
    // The limit is checked only after every length has been read.
    if (def.dashes.size() > static_cast<std::size_t>(kBriskoMaxLinetypeDashes)) {
        why = "more than " + std::to_string(kBriskoMaxLinetypeDashes) + " dashes";
        return false;
    }
    return true;
}

bool isStandardName(std::string_view name) {
    return ktdbEqualNoCase(name, "ByLayer") || ktdbEqualNoCase(name, "ByBlock") ||
           ktdbEqualNoCase(name, "Continuous");
}

} // namespace

// Absolute values are summed, so the dashes 0.5 and -0.25 give 0.75.
double BriskoLinetypeDef::patternLength() const {
    double total = 0;
    for (double d : dashes)
        total += std::fabs(d);
    return total;
}

const BriskoLinetypeDef* BriskoLinetypeFile::find(std::string_view name) const {
    for (const BriskoLinetypeDef& def : linetypes)
        if (ktdbEqualNoCase(def.name, name))
            return &def;
    return nullptr;
}

BriskoLinetypeFile BriskoLinetypeFile::parse(std::string_view text) {
    BriskoLinetypeFile file;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // pending holds fields only while havePending is true. dropPending notes pending's header line
    // and clears the flag.
    BriskoLinetypeDef pending; // a header waiting for its pattern line
    bool havePending = false;
    auto dropPending = [&](std::string_view why) {
        file.notes.push_back(note(pending.line, pending.name + ": " + std::string(why)));
        havePending = false;
    };
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        // A ";;" anywhere starts a comment that runs to the end of the line.
        std::size_t comment = line.find(";;");
        line = trim(line.substr(0, comment));
        if (line.empty())
            continue;
        if (line[0] == '*') {
            // A header still waiting when the next one arrives is dropped with a note.
            if (havePending)
                dropPending("the definition has no pattern line; skipped");
            std::size_t comma = line.find(',');
            pending = BriskoLinetypeDef();
            pending.line = lineNo;
            pending.name =
                trim(line.substr(1, comma == std::string_view::npos ? line.npos : comma - 1));
            if (comma != std::string_view::npos)
                pending.description = trim(line.substr(comma + 1));
            // An unnamed header is not kept pending, so the pattern line after it is noted as
            // outside any definition.
            if (pending.name.empty()) {
                file.notes.push_back(note(lineNo, "a definition without a name; skipped"));
                continue;
            }
            havePending = true;
            continue;
        }
        if (!havePending) {
            file.notes.push_back(note(lineNo, "not part of a definition; ignored"));
            continue;
        }
        std::string why;
        if (!readPattern(line, pending, why)) {
            dropPending(why + "; skipped");
            continue;
        }
        havePending = false;
        // The duplicate test ignores case. The note gives the header's line, not the pattern
        // line's.
        if (file.find(pending.name)) {
            file.notes.push_back(
                note(pending.line, pending.name + ": defined again; the first definition is kept"));
            continue;
        }
        file.linetypes.push_back(std::move(pending));
    }
    // A header on the last line used is also dropped.
    if (havePending)
        dropPending("the definition has no pattern line; skipped");
    return file;
}

bool BriskoLinetypeFile::read(const std::string& path, BriskoLinetypeFile& file,
                              std::string& error) {
    std::ifstream in{std::filesystem::path(path), std::ios::binary};
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Once the file opens, read always succeeds, and any problems are left in file.notes.
    file = parse(text.str());
    return true;
}

Morv::ErrorStatus briskoLoadLinetype(KtDbDatabase* db, const BriskoLinetypeDef& def, bool replace,
                                     KtDbObjectId* id) {
    if (!db)
        return Morv::eNoDatabase;
    // ByLayer, ByBlock and Continuous are refused in any case.
    if (isStandardName(def.name))
        return Morv::eRefused;
    if (def.dashes.size() > static_cast<std::size_t>(kBriskoMaxLinetypeDashes))
        return Morv::eInvalidInput;
    KtDbLinetypeTable* table = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(table, db->linetypeTableId(), KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    KtDbObjectId recId;
    KtDbLinetypeTableRecord* rec = nullptr;
    // An existing record is rewritten only when replace is set.
    if (table->getAt(def.name, recId) == Morv::eOk) {
        if (!replace) {
            table->close();
            return Morv::eDuplicateKey;
        }
        es = ktdbOpenObject(rec, recId, KtDb::kForWrite);
        // A dependent record is closed unchanged. The error status then keeps rec from being used
        // again.
        if (es == Morv::eOk && rec->isDependent()) {
            rec->close();
            es = Morv::eRefused;
        }
    } else {
        // The new record is owned by the table once add succeeds. If add fails, the record is
        // deleted here.
        rec = new KtDbLinetypeTableRecord();
        es = rec->setName(def.name);
        if (es == Morv::eOk)
            es = table->add(recId, rec);
        if (es != Morv::eOk)
            delete rec;
    }
    // The table is closed before the record is filled. rec stays open for write until its own
    // close below.
    table->close();
    if (es != Morv::eOk)
        return es;
    // Dropping every dash first also drops shape data left from an earlier definition.
    int count = static_cast<int>(def.dashes.size());
    // Each step runs only if every earlier one succeeded, and the record is closed whatever
    // happens.
    es = rec->setComments(def.description);
    if (es == Morv::eOk)
        es = rec->setNumDashes(0);
    if (es == Morv::eOk)
        es = rec->setNumDashes(count);
    for (int i = 0; es == Morv::eOk && i < count; ++i)
        es = rec->setDashLengthAt(i, def.dashes[static_cast<std::size_t>(i)]);
    if (es == Morv::eOk)
        es = rec->setPatternLength(def.patternLength());
    rec->close();
    // id is written only when every step succeeded.
    if (es == Morv::eOk && id)
        *id = recId;
    return es;
}
