// Writes a database as DXF: the sections in the order read, every live object with all its
// groups, text in the file's encoding, into one buffer.

#include "DxfCodePage.h"
#include "DxfFileIo.h"
#include "DxfFiler.h"
#include "DxfTagReader.h"
#include "KtDbDatabaseImpl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    return s;
}

template <class T> bool parseNumber(std::string_view s, T& v) {
    s = trimmed(s);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Puts groups into the output in the ASCII or the binary form.
class GroupWriter {
public:
    GroupWriter(std::string& out, bool binary, bool shortCodes, bool crlf, KtDxfCodePage& cp)
        : out_(out), binary_(binary), shortCodes_(shortCodes), eol_(crlf ? "\r\n" : "\n"), cp_(cp) {
        if (!binary)
            for (int c = 0; c < kCodeLines; ++c) {
                CodeLine& line = codeLines_[static_cast<std::size_t>(c)];
                line.size = static_cast<std::uint8_t>(formatCode(c, eol_, line.text));
            }
    }

    // Returns false (and sets error) when the value cannot be written for its code. A value
    // that a binary file cannot hold in its group's width is written as near as it can be,
    // or left out, and altered() says how.
    bool group(int code, std::string_view value) {
        altered_ = nullptr;
        KtDbValueType type = ktdxfTypeOf(code);
        bool text = type == KtDbValueType::kString || type == KtDbValueType::kHandle;
        // A handle read with stray carriage returns after it stood for the handle without
        // them; written escaped, it would no longer read as a handle.
        if (type == KtDbValueType::kHandle)
            while (!value.empty() && value.back() == '\r')
                value.remove_suffix(1);
        if (text && cp_.encode(value, encoded_, binary_))
            value = encoded_;
        return binary_ ? binaryGroup(code, type, value) : asciiGroup(code, text, value);
    }
    // A section's name is structure, not drawing text: the reader compares it as the file
    // has it, so it goes back byte for byte. Through the code page, a character the page
    // lacks and drops would let an unknown section come back under a known name. Only what
    // cannot stand in a value at all is escaped (and then holds a backslash, as no known
    // name does).
    bool nameAsRead(int code, std::string_view value) {
        const bool breaks = std::memchr(value.data(), '\n', value.size()) ||
                            std::memchr(value.data(), '\0', value.size()) ||
                            (!value.empty() && value.back() == '\r');
        if (breaks)
            return group(code, value);
        altered_ = nullptr;
        return binary_ ? binaryGroup(code, KtDbValueType::kString, value)
                       : asciiGroup(code, true, value);
    }
    const std::string& error() const { return error_; }
    // What the last group() did to a value a binary file cannot hold ("left out",
    // "written as -1"), or null when it was written as it is.
    const char* altered() const { return altered_; }

private:
    bool bad(int code, std::string_view value, const char* why) {
        error_ =
            "value " + ktdxfQuote(value) + " of group code " + std::to_string(code) + " " + why;
        return false;
    }

    // The line of a group code, right-aligned to three places as is customary, and its
    // line end.
    static std::size_t formatCode(int code, std::string_view eol, char* buf) {
        char* p = buf;
        if (code >= 0 && code < 100) {
            *p++ = ' ';
            if (code < 10)
                *p++ = ' ';
        }
        p = std::to_chars(p, buf + 8, code).ptr;
        std::memcpy(p, eol.data(), eol.size());
        return static_cast<std::size_t>(p - buf) + eol.size();
    }

    bool asciiGroup(int code, bool text, std::string_view value) {
        if (code >= 0 && code < kCodeLines) {
            const CodeLine& line = codeLines_[static_cast<std::size_t>(code)];
            out_.append(line.text, line.size);
        } else {
            char buf[16];
            out_.append(buf, formatCode(code, eol_, buf));
        }
        // A line break inside a number would end the value early and start a false group.
        if (!text && std::memchr(value.data(), '\n', value.size()))
            return bad(code, value, "holds a line break");
        out_.append(value);
        // The reader takes one carriage return off the end of each line (those of a CR LF
        // file); a value kept as read that ends in one of its own keeps it behind a CR LF.
        if (!text && !value.empty() && value.back() == '\r' && eol_ == "\n")
            out_.append("\r\n");
        else
            out_.append(eol_);
        return true;
    }

    template <class T> void put(T v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        out_.append(b, sizeof v); // little-endian, as the format wants
    }

    // The group is not written: typed reads of the file see no value there, as they saw
    // none in the drawing.
    bool leaveOut(std::size_t mark) {
        out_.resize(mark);
        altered_ = "left out";
        return true;
    }
    // A number beyond the signed width is written as the same bits, which read back signed.
    template <class T> void sameBits(std::int64_t v) {
        put(static_cast<T>(v));
        if (v > std::numeric_limits<T>::max()) {
            std::snprintf(alteredText_, sizeof alteredText_, "written as %lld",
                          static_cast<long long>(static_cast<T>(v)));
            altered_ = alteredText_;
        }
    }

    bool binaryGroup(int code, KtDbValueType type, std::string_view value) {
        const std::size_t mark = out_.size();
        if (shortCodes_ && code >= 0 && code < 255) {
            out_.push_back(static_cast<char>(code));
        } else {
            if (shortCodes_)
                out_.push_back(static_cast<char>(255));
            put(static_cast<std::int16_t>(code));
        }
        std::int64_t i = 0;
        switch (type) {
        case KtDbValueType::kString:
        case KtDbValueType::kHandle:
            out_.append(value);
            out_.push_back('\0');
            return true;
        case KtDbValueType::kReal: {
            // "nan" and "inf" read from a file go back as they came.
            double d = 0;
            if (!parseNumber(value, d))
                return leaveOut(mark);
            put(d);
            return true;
        }
        case KtDbValueType::kInt16:
        case KtDbValueType::kInt32:
        case KtDbValueType::kInt64:
            if (!parseNumber(value, i))
                return leaveOut(mark);
            if (type == KtDbValueType::kInt64)
                put(i);
            else if (type == KtDbValueType::kInt32 && i >= INT32_MIN && i <= UINT32_MAX)
                sameBits<std::int32_t>(i);
            else if (type == KtDbValueType::kInt16 && i >= INT16_MIN && i <= UINT16_MAX)
                sameBits<std::int16_t>(i);
            else
                return leaveOut(mark);
            return true;
        case KtDbValueType::kBool:
            if (!parseNumber(value, i) || i < INT16_MIN || i > UINT16_MAX)
                return leaveOut(mark);
            out_.push_back(static_cast<char>(i >= 0 && i <= 255 ? i : 1));
            if (i < 0 || i > 255)
                altered_ = "written as 1";
            return true;
        case KtDbValueType::kBinary: {
            std::string_view hex = trimmed(value);
            if (hex.size() % 2 != 0 || hex.size() / 2 > 255)
                return leaveOut(mark);
            out_.push_back(static_cast<char>(hex.size() / 2));
            for (std::size_t k = 0; k < hex.size(); k += 2) {
                int hi = hexValue(hex[k]), lo = hexValue(hex[k + 1]);
                if (hi < 0 || lo < 0)
                    return leaveOut(mark);
                out_.push_back(static_cast<char>(hi * 16 + lo));
            }
            return true;
        }
        }
        return true;
    }

    // Every group of a file has its code formatted; the usual codes once per save.
    static constexpr int kCodeLines = 1072;
    struct CodeLine {
        char text[10];
        std::uint8_t size = 0;
    };
    std::array<CodeLine, kCodeLines> codeLines_;

    std::string& out_;
    bool binary_, shortCodes_;
    std::string_view eol_;
    KtDxfCodePage& cp_;
    std::string encoded_, error_;
    const char* altered_ = nullptr;
    char alteredText_[40] = {};
};

class DxfSaver {
public:
    // With a file, the text goes to it in pieces as it is made; without, all into out.
    DxfSaver(KtDbDatabase& db, std::string& out, KtDxfSafeFile* file)
        : impl_(db.impl()), out_(out), file_(file),
          w_(out, impl_.binary, impl_.version <= "AC1009", impl_.crlf, codePage_) {}

    bool run();
    const std::string& error() const { return error_; }
    // What was done to values the binary file could not hold as they are.
    std::vector<std::string>& notes() { return notes_; }

private:
    static constexpr std::size_t kPiece = 8 << 20;
    static constexpr std::size_t kNotesShown = 20;

    bool group(int code, std::string_view value) {
        if (!w_.group(code, value)) {
            error_ = w_.error();
            return false;
        }
        if (w_.altered())
            noteAltered(code, value);
        return out_.size() < kPiece || flush();
    }
    bool nameAsRead(int code, std::string_view value) {
        if (!w_.nameAsRead(code, value)) {
            error_ = w_.error();
            return false;
        }
        return out_.size() < kPiece || flush();
    }
    void noteAltered(int code, std::string_view value) {
        if (++altered_ > kNotesShown)
            return;
        const std::string where =
            place_ ? place_->object->dxfName() + " " + KtDbHandle(place_->handle).ascii() + ": "
                   : std::string();
        notes_.push_back(where + "value " + ktdxfQuote(value) + " of group code " +
                         std::to_string(code) + " does not fit a binary file; " + w_.altered());
    }
    bool flush() {
        if (!file_)
            return true;
        if (!file_->write(out_, error_)) {
            ioFailed_ = true;
            return false;
        }
        out_.clear();
        return true;
    }
    bool list(const KtDbTagList& t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (!group(t.code(i), t.value(i)))
                return false;
        return true;
    }
    bool object(const KtDbSlot* s);
    // A dictionary's entry whose object was erased is not written: the entry would name
    // nothing in the saved file.
    bool groupsOf(const KtDbObject& o) {
        const KtDbTagList& t = o.tags();
        if (o.dxfName() != "DICTIONARY" && o.dxfName() != "ACDBDICTIONARYWDFLT")
            return list(t);
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t.code(i) == 3 && i + 1 < t.size() &&
                (t.code(i + 1) == 350 || t.code(i + 1) == 360)) {
                std::uint64_t h = 0;
                const KtDbSlot* target =
                    KtDbHandle::parse(t.value(i + 1), h) ? impl_.slotOf(h) : nullptr;
                if (target && target->erased) {
                    ++i;
                    continue;
                }
            }
            if (!group(t.code(i), t.value(i)))
                return false;
        }
        return true;
    }
    bool header();
    bool tables();
    bool blocks();
    bool section(const KtDbSectionInfo& sec);

    KtDbDatabase::Impl& impl_;
    std::string& out_;
    KtDxfSafeFile* file_;
    KtDxfCodePage codePage_;
    GroupWriter w_;
    std::string error_;
    bool ioFailed_ = false;           // the error is the file's, not a value's
    const KtDbSlot* place_ = nullptr; // the object being written, for the notes
    std::vector<std::string> notes_;
    std::size_t altered_ = 0;
};

bool DxfSaver::object(const KtDbSlot* s) {
    if (!s || !s->object || s->erased)
        return true;
    place_ = s;
    // An object's type is structure as a section's name is: the reader takes it as the file
    // has it, so it goes back byte for byte.
    const bool ok = nameAsRead(0, s->object->dxfName()) && groupsOf(*s->object);
    place_ = nullptr;
    if (!ok) {
        if (!ioFailed_)
            error_ = s->object->dxfName() + " " + KtDbHandle(s->handle).ascii() + ": " + error_;
        return false;
    }
    return true;
}

bool DxfSaver::header() {
    const KtDbTagList& h = impl_.header;
    const std::string seed = KtDbHandle(impl_.nextHandle).ascii();
    bool seedWritten = false;
    for (std::size_t i = 0; i < h.size(); ++i) {
        std::string_view v = h.value(i);
        // The version written and the next free handle are the writer's to keep right.
        if (i > 0 && h.code(i - 1) == 9 && h.code(i) != 9) {
            std::string_view var = h.value(i - 1);
            if (var == "$ACADVER") {
                v = impl_.version;
            } else if (var == "$HANDSEED") {
                v = seed;
                seedWritten = true;
            }
        }
        if (!group(h.code(i), v))
            return false;
    }
    if (!seedWritten && impl_.version >= "AC1012")
        return group(9, "$HANDSEED") && group(5, seed);
    return true;
}

bool DxfSaver::tables() {
    for (const KtDbTableInfo& t : impl_.tables) {
        if (!t.table || !t.table->object || t.table->erased)
            continue;
        std::size_t live = 0;
        for (const KtDbSlot* r : t.records)
            live += r && r->object && !r->erased;
        // The table's count follows its live records, as far as its 16 bits go. A count
        // that was no 16-bit number in the file stays as read in a text file; a binary one
        // cannot hold it and gets the count instead.
        const KtDbTagList& g = t.table->object->tags();
        long at = g.findData(70);
        const auto stated = static_cast<std::int64_t>(std::min(live, kKtDxfMostTableCount));
        std::string count = ktdbFormatInt(stated);
        if (!group(0, "TABLE"))
            return false;
        for (std::size_t i = 0; i < g.size(); ++i) {
            std::string_view v = g.value(i);
            if (static_cast<long>(i) == at) {
                const std::optional<std::int64_t> read = g.integer(i);
                if (!read && impl_.binary)
                    notes_.push_back("value " + ktdxfQuote(v) + " of the count of table " + t.name +
                                     " does not fit a binary file; written as " + count);
                if (read ? *read != stated : impl_.binary)
                    v = count;
            }
            if (!group(g.code(i), v))
                return false;
        }
        for (const KtDbSlot* r : t.records)
            if (!object(r))
                return false;
        if (!group(0, "ENDTAB"))
            return false;
    }
    return true;
}

bool DxfSaver::blocks() {
    for (const KtDbBlockInfo& b : impl_.blocks) {
        if ((b.record && b.record->erased) || !b.begin || !b.begin->object || b.begin->erased)
            continue;
        if (!object(b.begin))
            return false;
        for (const KtDbSlot* e : b.entities)
            if (!object(e))
                return false;
        if (!object(b.end))
            return false;
    }
    return true;
}

bool DxfSaver::section(const KtDbSectionInfo& sec) {
    if (!group(0, "SECTION") || !nameAsRead(2, sec.name))
        return false;
    bool ok = true;
    if (sec.name == "HEADER") {
        ok = header();
    } else if (sec.name == "CLASSES") {
        ok = list(impl_.classes);
    } else if (sec.name == "TABLES") {
        ok = tables();
    } else if (sec.name == "BLOCKS") {
        ok = blocks();
    } else if (sec.name == "ENTITIES" || sec.name == "OBJECTS") {
        for (const KtDbSlot* s : sec.name == "ENTITIES" ? impl_.entities : impl_.objects)
            if (!(ok = object(s)))
                break;
    } else {
        ok = list(sec.raw);
    }
    return ok && group(0, "ENDSEC");
}

bool DxfSaver::run() {
    if (impl_.version >= "AC1021") {
        codePage_.selectUtf8();
    } else {
        long i = impl_.headerVarIndex("$DWGCODEPAGE");
        std::string_view name = "ANSI_1252";
        if (i >= 0 && static_cast<std::size_t>(i + 1) < impl_.header.size())
            name = trimmed(impl_.header.value(static_cast<std::size_t>(i + 1)));
        codePage_.select(name);
    }

    std::size_t estimate = impl_.header.memoryUsed() + impl_.classes.memoryUsed();
    for (const KtDbSlot& s : impl_.slots)
        if (s.object)
            estimate += s.object->tags().memoryUsed() + 16;
    out_.clear();
    out_.reserve(file_ ? kPiece + kPiece / 8 : estimate + estimate / 4);
    if (impl_.binary)
        out_.append(reinterpret_cast<const char*>(kKtDxfBinarySentinel),
                    sizeof kKtDxfBinarySentinel);
    if (!list(impl_.prologue))
        return false;

    static const std::vector<KtDbSectionInfo> standard = {{"HEADER", {}},   {"CLASSES", {}},
                                                          {"TABLES", {}},   {"BLOCKS", {}},
                                                          {"ENTITIES", {}}, {"OBJECTS", {}}};
    // The header goes first even where the file read had it later: a reader decodes the text
    // of every section by the version and code page the header names, so text written
    // before it would come back decoded by the wrong one.
    const std::vector<KtDbSectionInfo>& sections =
        impl_.sections.empty() ? standard : impl_.sections;
    auto header = std::find_if(sections.begin(), sections.end(),
                               [](const KtDbSectionInfo& s) { return s.name == "HEADER"; });
    if (header != sections.end() && !section(*header))
        return false;
    for (auto it = sections.begin(); it != sections.end(); ++it)
        if (it != header && !section(*it))
            return false;
    if (altered_ > kNotesShown)
        notes_.push_back(std::to_string(altered_ - kNotesShown) +
                         " more values that do not fit a binary file");
    return group(0, "EOF") && flush();
}

Morv::ErrorStatus write(KtDbDatabase& db, std::string& out, KtDxfSafeFile* file, std::string& error,
                        KtDbFileReport* report) {
    try {
        DxfSaver saver(db, out, file);
        if (!saver.run())
            error = saver.error();
        else if (report)
            report->warnings.insert(report->warnings.end(), saver.notes().begin(),
                                    saver.notes().end());
    } catch (const std::bad_alloc&) {
        error = "not enough memory to write the file";
    }
    if (error.empty())
        return Morv::eOk;
    out.clear();
    return Morv::eFileError;
}

} // namespace

Morv::ErrorStatus ktdxfWriteBuffer(KtDbDatabase& db, std::string& out, KtDbFileReport* report) {
    std::string error;
    Morv::ErrorStatus es = write(db, out, nullptr, error, report);
    if (es != Morv::eOk && report)
        report->error = error;
    return es;
}

Morv::ErrorStatus ktdxfSaveFile(KtDbDatabase& db, const std::string& path, KtDbFileReport* report) {
    KtDxfSafeFile file(path);
    std::string piece, why;
    KtDbFileReport notes;
    if (!file.open(why) || write(db, piece, &file, why, &notes) != Morv::eOk || !file.commit(why)) {
        if (report)
            report->error = path + ": " + why;
        return Morv::eFileError;
    }
    if (report)
        for (const std::string& note : notes.warnings)
            report->warnings.push_back(path + ": " + note);
    db.setUnmodified();
    return Morv::eOk;
}
