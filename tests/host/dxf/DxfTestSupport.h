/*
 * Shared helpers for the DXF tests: they find fixture files, build DXF text from compact "code
 * value" strings, read a file's raw bytes, load and save databases through the buffer reader and
 * writer, and print a database's groups as text. loadDxf and saveDxf turn failure into a null
 * pointer or a "save failed: " string instead of a status, so a test sees a failed step as a null
 * check or a string mismatch. dumpGroups produces the text that round-trip checks compare, walking
 * sections in stored order and skipping erased objects the way a save leaves them out.
 */
#pragma once

#include "DxfFiler.h"
#include "KtDbDatabaseImpl.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

// Joins the fixture root macro with the "dxf" folder; nothing checks that the file exists, so a
// bad name only shows up later as empty bytes.
inline std::string fixturePath(const std::string& name) {
    return std::string(BRISKO_FIXTURES) + "/dxf/" + name;
}

// "code value|code value|..." as DXF text: group k has its code on line 2k+1.
inline std::string dxfGroups(std::string_view groups) {
    // Example: "0 SECTION|2 HEADER|0 ENDSEC" becomes "0\nSECTION\n2\nHEADER\n0\nENDSEC\n". Only
    // the first space splits code from value, so a value may hold spaces, and a group with no
    // space gets an empty value line.
    std::string out;
    while (!groups.empty()) {
        std::size_t bar = groups.find('|');
        std::string_view g = groups.substr(0, bar);
        std::size_t space = g.find(' ');
        out.append(g.substr(0, space)).append("\n");
        out.append(space == std::string_view::npos ? "" : g.substr(space + 1)).append("\n");
        // When no bar is left, the group just written was the last one and the loop ends; a
        // trailing bar also ends it, without adding an empty group.
        groups = bar == std::string_view::npos ? "" : groups.substr(bar + 1);
    }
    return out;
}

// Reads in binary mode so CR LF pairs and binary DXF bytes arrive unchanged; a path that cannot be
// opened yields an empty string.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A database loaded from DXF text; fails the test when the load does.
inline std::unique_ptr<KtDbDatabase> loadDxf(std::string_view bytes,
                                             KtDbFileReport* report = nullptr) {
    auto db = std::make_unique<KtDbDatabase>(false);
    KtDbFileReport local;
    // A local report is used when the caller passes none, so the reader always has somewhere to
    // put warnings; any status other than eOk discards the database.
    Morv::ErrorStatus es = ktdxfReadBuffer(*db, bytes, "test.dxf", report ? report : &local);
    return es == Morv::eOk ? std::move(db) : nullptr;
}

inline std::string saveDxf(KtDbDatabase& db) {
    std::string out;
    KtDbFileReport report;
    // On failure the error text is returned in place of file bytes, so a later load of it fails
    // and comparisons show the reason.
    if (ktdxfWriteBuffer(db, out, &report) != Morv::eOk)
        return "save failed: " + report.error;
    return out;
}

// Every group the database holds, in the order a writer walks them, one per line: what
// "the same groups in the same order" means for a round trip.
// With canonicalNumbers, numbers are given in one text form (a binary file has no other).
inline std::string dumpGroups(const KtDbDatabase& db, bool canonicalNumbers = false) {
    const KtDbDatabase::Impl& impl = db.impl();
    std::string s;
    // Prints each group as "code|value", for example "8|0"; with canonicalNumbers, reals go
    // through ktdbFormatReal and integer-typed groups through ktdbFormatInt, but only when they
    // parse, so a misfit value stays as read. Strings, handles and binary data are never
    // reformatted.
    auto list = [&](const KtDbTagList& t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            std::string v(t.value(i));
            KtDbValueType type = ktdbValueTypeOf(t.code(i));
            if (canonicalNumbers && type == KtDbValueType::kReal && t.real(i))
                v = ktdbFormatReal(*t.real(i));
            else if (canonicalNumbers && type != KtDbValueType::kString &&
                     type != KtDbValueType::kHandle && type != KtDbValueType::kBinary &&
                     t.integer(i))
                v = ktdbFormatInt(*t.integer(i));
            s += std::to_string(t.code(i)) + "|" + v + "\n";
        }
    };
    // Null slots, slots without an object and erased slots print nothing, matching a save that
    // leaves erased objects out.
    auto object = [&](const KtDbSlot* slot) {
        if (!slot || !slot->object || slot->erased)
            return;
        s += "0|" + slot->object->dxfName() + " #" + KtDbHandle(slot->handle).ascii() + "\n";
        list(slot->object->tags());
    };
    // Version and prologue come first, so two files that differ only there still give different
    // dumps.
    s += "version " + impl.version + "\n";
    list(impl.prologue);
    // Any section without its own branch prints its raw groups, so unknown sections are compared
    // as well.
    for (const KtDbSectionInfo& sec : impl.sections) {
        s += "== " + sec.name + "\n";
        if (sec.name == "HEADER")
            list(impl.header);
        else if (sec.name == "CLASSES")
            list(impl.classes);
        else if (sec.name == "TABLES")
            for (const KtDbTableInfo& t : impl.tables) {
                object(t.table);
                for (const KtDbSlot* r : t.records)
                    object(r);
            }
        else if (sec.name == "BLOCKS")
            for (const KtDbBlockInfo& b : impl.blocks) {
                // Each block starts with the handle of its record, or "-" when it has none, then
                // its begin, entities and end in that order.
                s += "block of #" + (b.record ? KtDbHandle(b.record->handle).ascii() : "-") + "\n";
                object(b.begin);
                for (const KtDbSlot* e : b.entities)
                    object(e);
                object(b.end);
            }
        else if (sec.name == "ENTITIES")
            for (const KtDbSlot* e : impl.entities)
                object(e);
        else if (sec.name == "OBJECTS")
            for (const KtDbSlot* o : impl.objects)
                object(o);
        else
            list(sec.raw);
    }
    return s;
}
