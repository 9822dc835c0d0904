/*
 * Reads and writes plot style tables: a 60-byte head followed by a zlib-compressed text of keys
 * and blocks. Reading checks the head, inflates the text, splits it into a tree of keys with
 * parseText, then readTable and readStyle take the known keys into typed fields and keep every
 * other key in otherKeys. Writing runs the other way: checkWritable, tableText, compression, then
 * the head. Keys that are not understood survive a read and a write, but are written after the
 * known keys of their block.
 */
#include "BriskoPlotStyleTable.h"

#include "KtDbFileText.h"
#include "KtDbNames.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {
using Key = BriskoPlotStyleKey;
using Keys = std::vector<Key>;

constexpr std::string_view kColorHead = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
constexpr std::string_view kNamedHead = "PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec";
// Both head texts are 48 bytes long, so in either kind the checksum, the text length and the body
// length start at offsets 48, 52 and 56, each 4 bytes, which makes 60.
constexpr std::size_t kHeadSize = 60;
// A colour-dependent table holds exactly one style per colour index; read and write both refuse
// any other count.
constexpr std::size_t kColorStyles = 255;
// zlib cannot expand a byte to more than about a thousand; a head that promises more is lying,
// and believing it would let a small file ask for any amount of memory.
constexpr std::size_t kMaxExpansion = 1032;

// The pen table most programs start from, in millimetres.
constexpr std::array<double, 27> kStandardLineweights = {
    0.0,  0.05, 0.09, 0.10, 0.13, 0.15, 0.18, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50,
    0.53, 0.60, 0.65, 0.70, 0.80, 0.90, 1.00, 1.06, 1.20, 1.40, 1.58, 2.00, 2.11};

// Builds the word from its highest byte down, so the bytes 01 02 00 00 give 0x201 = 513. The
// caller must leave at least 4 bytes after at; read only calls it at 48, 52 and 56 after checking
// that the file holds 60.
std::uint32_t readLe32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The inverse of readLe32: the low byte goes out first, so 513 becomes 01 02 00 00.
void appendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

// The Adler-32 of the whole view, started from zlib's initial value, which adler32(0, nullptr, 0)
// returns.
std::uint32_t adler(std::string_view b) {
    return static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0),
                                              reinterpret_cast<const Bytef*>(b.data()),
                                              static_cast<uInt>(b.size())));
}

// Only spaces and tabs count as blanks; parseText removes a trailing '\r' itself.
std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The text into its lines and blocks, without knowing any key.
bool parseText(std::string_view text, Keys& top, std::string& why) {
    // The stack of key lists still open, the top level first. Only the innermost list is ever
    // appended to, so a pointer to an outer list, which lives inside its parent's last key, stays
    // valid until it is popped.
    std::vector<Keys*> open{&top};
    // Parallel to open without the top level; it only names the block in the "never closed"
    // message.
    std::vector<std::string> openNames;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' is still read, and the loop ends once the text is used up.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimLeft(line);
        // Blank lines are skipped but still counted, so the line numbers in messages are those of
        // the file.
        if (trimRight(line).empty())
            continue;
        // A '=' anywhere wins, so a line holding one is a key even when it ends in '{'. The value
        // is kept as it follows '=', and the readers trim its right end themselves.
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = trimRight(line.substr(0, eq));
            if (key.empty()) {
                why = "line " + std::to_string(lineNo) + " has a value but no key";
                return false;
            }
            open.back()->push_back(
                Key{std::string(key), std::string(line.substr(eq + 1)), false, {}});
            continue;
        }
        line = trimRight(line);
        if (line == "}") {
            // Only the top level is left, so a "}" here has nothing to close.
            if (open.size() == 1) {
                why = "line " + std::to_string(lineNo) + " closes a block that was never opened";
                return false;
            }
            open.pop_back();
            openNames.pop_back();
        } else if (line.back() == '{' && !trimRight(line.substr(0, line.size() - 1)).empty()) {
            std::string name(trimRight(line.substr(0, line.size() - 1)));
            open.back()->push_back(Key{name, {}, true, {}});
            // The new block's children become the innermost open list.
            open.push_back(&open.back()->back().children);
            openNames.push_back(std::move(name));
        } else {
            why = "line " + std::to_string(lineNo) + " is neither \"key=value\" nor a block: \"" +
                  std::string(line) + "\"";
            return false;
        }
    }
    // At the end of the text every block must be closed; the message names the innermost one still
    // open.
    if (open.size() > 1) {
        why = "the block \"" + openNames.back() + "\" is never closed";
        return false;
    }
    return true;
}

// Reads the typed values of known keys; the first value that does not read is remembered as
// the reason, so that a table either reads whole or not at all.
class ValueReader {
public:
    // Keeps a reference to the caller's message, which must outlive the reader.
    explicit ValueReader(std::string& why) : why_(why) {}
    bool ok() const { return ok_; }

    // Values are written with an opening quote and no closing one, so only a leading quote is
    // removed: "Color_1 with its quote becomes Color_1. Text never fails.
    void text(const Key& k, std::string& out) {
        std::string_view v = k.value;
        if (!v.empty() && v.front() == '"')
            v.remove_prefix(1);
        out = v;
    }
    // The whole trimmed value must parse, so "12x" and an empty value both fail; out keeps its old
    // value on failure.
    template <class T> void number(const Key& k, std::string_view where, T& out) {
        std::string_view v = trimRight(k.value);
        T parsed{};
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size())
            return fail(k, where, "is not a number");
        out = parsed;
    }
    // TRUE and FALSE are matched without regard to case.
    void flag(const Key& k, std::string_view where, bool& out) {
        std::string_view v = trimRight(k.value);
        if (ktdbEqualNoCase(v, "TRUE"))
            out = true;
        else if (ktdbEqualNoCase(v, "FALSE"))
            out = false;
        else
            fail(k, where, "is neither TRUE nor FALSE");
    }
    // Only the first failure is kept, so why names the earliest bad value even though reading goes
    // on.
    void fail(const Key& k, std::string_view where, std::string_view what) {
        if (!ok_)
            return;
        ok_ = false;
        why_ =
            std::string(where) + "\"" + k.key + "\" " + std::string(what) + ": \"" + k.value + "\"";
    }

private:
    std::string& why_;
    bool ok_ = true;
};

// With the block "3", a bad colour reads: in style 3, "color" is not a number: "x". Nested blocks
// and unknown keys are kept in otherKeys in their order, and a repeated known key leaves its last
// value.
void readStyle(const Key& block, ValueReader& r, BriskoPlotStyle& s) {
    const std::string where = "in style " + block.key + ", ";
    for (const Key& k : block.children) {
        const std::string& n = k.key;
        if (k.isBlock)
            s.otherKeys.push_back(k);
        else if (n == "name")
            r.text(k, s.name);
        else if (n == "localized_name")
            r.text(k, s.localizedName);
        else if (n == "description")
            r.text(k, s.description);
        else if (n == "color")
            r.number(k, where, s.color);
        else if (n == "mode_color")
            r.number(k, where, s.modeColor);
        else if (n == "color_policy")
            r.number(k, where, s.colorPolicy);
        else if (n == "physical_pen_number")
            r.number(k, where, s.physicalPenNumber);
        else if (n == "virtual_pen_number")
            r.number(k, where, s.virtualPenNumber);
        else if (n == "screen")
            r.number(k, where, s.screen);
        else if (n == "linepattern_size")
            r.number(k, where, s.linepatternSize);
        else if (n == "linetype")
            r.number(k, where, s.linetype);
        else if (n == "adaptive_linetype")
            r.flag(k, where, s.adaptiveLinetype);
        else if (n == "lineweight")
            r.number(k, where, s.lineweight);
        else if (n == "fill_style")
            r.number(k, where, s.fillStyle);
        else if (n == "end_style")
            r.number(k, where, s.endStyle);
        else if (n == "join_style")
            r.number(k, where, s.joinStyle);
        else
            s.otherKeys.push_back(k);
    }
}

// Every top-level key is read even after a failure; the result comes only from r.ok() and the
// style count.
bool readTable(const Keys& top, BriskoPlotStyleTable& t, std::string& why) {
    ValueReader r(why);
    for (const Key& k : top) {
        const std::string& n = k.key;
        if (k.isBlock && n == "plot_style") {
            for (const Key& style : k.children) {
                if (!style.isBlock) {
                    // A plain key among the styles stops reading the remaining styles.
                    r.fail(style, "in the styles, ", "is not a style block");
                    break;
                }
                // The style is added first and then filled, so a failed read can leave a partly
                // filled style in t, which read then throws away.
                readStyle(style, r, t.styles.emplace_back());
            }
        } else if (k.isBlock && n == "custom_lineweight_table") {
            for (const Key& w : k.children)
                r.number(w, "in the lineweights, ", t.lineweights.emplace_back());
        } else if (k.isBlock && n == "aci_table" &&
                   t.kind == BriskoPlotStyleTable::kColorDependent) {
            // The colour index map only repeats the style names; it is written from them.
        } else if (!k.isBlock && n == "description") {
            r.text(k, t.description);
        } else if (!k.isBlock && n == "aci_table_available") {
            // The value is only checked to be TRUE or FALSE; tableText derives it from the kind.
            bool available = false;
            r.flag(k, "", available);
        } else if (!k.isBlock && n == "scale_factor") {
            r.number(k, "", t.scaleFactor);
        } else if (!k.isBlock && n == "apply_factor") {
            r.flag(k, "", t.applyFactor);
        } else if (!k.isBlock && n == "custom_lineweight_display_units") {
            r.number(k, "", t.customLineweightDisplayUnits);
        } else {
            t.otherKeys.push_back(k);
        }
    }
    // Checked only when every value read, so that why keeps the first bad value instead.
    if (r.ok() && t.kind == BriskoPlotStyleTable::kColorDependent &&
        t.styles.size() != kColorStyles) {
        why = "a colour-dependent table holds " + std::to_string(t.styles.size()) +
              " styles, not 255";
        return false;
    }
    return r.ok();
}

// to_chars gives the shortest form that reads back the same; ".0" is added when there is no point,
// exponent or 'n' (inf, nan), so 1 becomes "1.0" while 0.5 and 1e+20 stay as they are.
std::string realText(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

// Builds the text of a table, indenting each line by one space per open block.
class TextWriter {
public:
    void line(std::string_view key, std::string_view value) {
        indent();
        out_.append(key).append("=").append(value).append("\n");
    }
    // Writes the opening quote only, the form ValueReader::text takes apart.
    void text(std::string_view key, std::string_view value) {
        line(key, "\"" + std::string(value));
    }
    void flag(std::string_view key, bool v) { line(key, v ? "TRUE" : "FALSE"); }
    void number(std::string_view key, long long v) { line(key, std::to_string(v)); }
    void real(std::string_view key, double v) { line(key, realText(v)); }
    void open(std::string_view name) {
        indent();
        out_.append(name).append("{\n");
        ++depth_;
    }
    // Must follow a matching open, or depth_ turns negative.
    void close() {
        --depth_;
        indent();
        out_ += "}\n";
    }
    // Writes kept keys verbatim, descending into their blocks.
    void keys(const Keys& keys) {
        for (const Key& k : keys) {
            if (!k.isBlock) {
                line(k.key, k.value);
                continue;
            }
            open(k.key);
            this->keys(k.children);
            close();
        }
    }
    // Moves the text out; the writer is empty afterwards.
    std::string take() { return std::move(out_); }

private:
    void indent() { out_.append(static_cast<std::size_t>(depth_), ' '); }
    std::string out_;
    int depth_ = 0;
};

// The known keys go out in a fixed order, followed by the kept unknown ones.
void writeStyle(TextWriter& w, const BriskoPlotStyle& s) {
    w.text("name", s.name);
    w.text("localized_name", s.localizedName);
    w.text("description", s.description);
    w.number("color", s.color);
    w.number("mode_color", s.modeColor);
    w.number("color_policy", s.colorPolicy);
    w.number("physical_pen_number", s.physicalPenNumber);
    w.number("virtual_pen_number", s.virtualPenNumber);
    w.number("screen", s.screen);
    w.real("linepattern_size", s.linepatternSize);
    w.number("linetype", s.linetype);
    w.flag("adaptive_linetype", s.adaptiveLinetype);
    w.number("lineweight", s.lineweight);
    w.number("fill_style", s.fillStyle);
    w.number("end_style", s.endStyle);
    w.number("join_style", s.joinStyle);
    w.keys(s.otherKeys);
}

// The text that read turns back into this table: the head values, for a colour table the index map
// rebuilt from the style names, then the styles and lineweights under their positions 0, 1, 2…,
// then the kept top-level keys.
std::string tableText(const BriskoPlotStyleTable& t) {
    const bool colorTable = t.kind == BriskoPlotStyleTable::kColorDependent;
    TextWriter w;
    w.text("description", t.description);
    w.flag("aci_table_available", colorTable);
    w.real("scale_factor", t.scaleFactor);
    w.flag("apply_factor", t.applyFactor);
    w.number("custom_lineweight_display_units", t.customLineweightDisplayUnits);
    if (colorTable) {
        w.open("aci_table");
        for (std::size_t i = 0; i < t.styles.size(); ++i)
            w.text(std::to_string(i), t.styles[i].name);
        w.close();
    }
    w.open("plot_style");
    for (std::size_t i = 0; i < t.styles.size(); ++i) {
        w.open(std::to_string(i));
        writeStyle(w, t.styles[i]);
        w.close();
    }
    w.close();
    w.open("custom_lineweight_table");
    for (std::size_t i = 0; i < t.lineweights.size(); ++i)
        w.real(std::to_string(i), t.lineweights[i]);
    w.close();
    w.keys(t.otherKeys);
    return w.take();
}

// A text value holding a line break (or a NUL) would come back as another line.
bool fitsOnALine(std::string_view s) {
    // The view is given length 3 so that it holds the NUL, which a plain string literal would end
    // before.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Run before any text is built, so write fails without touching its output.
bool checkWritable(const BriskoPlotStyleTable& t, std::string& why) {
    if (t.kind == BriskoPlotStyleTable::kColorDependent && t.styles.size() != kColorStyles) {
        why =
            "a colour-dependent table must hold 255 styles, not " + std::to_string(t.styles.size());
        return false;
    }
    if (!fitsOnALine(t.description)) {
        why = "the table's description holds a line break";
        return false;
    }
    for (const BriskoPlotStyle& s : t.styles) {
        if (!fitsOnALine(s.name) || !fitsOnALine(s.localizedName) || !fitsOnALine(s.description)) {
            why = "the style \"" + s.name + "\" has a name or description with a line break";
            return false;
        }
    }
    return true;
}

// A style whose name and localized name are the same; every other field keeps its default.
BriskoPlotStyle namedStyle(std::string name) {
    BriskoPlotStyle s;
    s.name = name;
    s.localizedName = std::move(name);
    return s;
}
} // namespace

// Styles Color_1 to Color_255 sit at positions 0 to 254, with the standard lineweights.
BriskoPlotStyleTable BriskoPlotStyleTable::newColorTable() {
    BriskoPlotStyleTable t;
    t.kind = kColorDependent;
    t.lineweights.assign(kStandardLineweights.begin(), kStandardLineweights.end());
    for (std::size_t i = 1; i <= kColorStyles; ++i)
        t.styles.push_back(namedStyle("Color_" + std::to_string(i)));
    return t;
}

// A named table starts with one style, Normal, and the standard lineweights.
BriskoPlotStyleTable BriskoPlotStyleTable::newNamedTable() {
    BriskoPlotStyleTable t;
    t.kind = kNamed;
    t.lineweights.assign(kStandardLineweights.begin(), kStandardLineweights.end());
    t.styles.push_back(namedStyle("Normal"));
    return t;
}

// The table is built in t and moved into *this only at the end, so on any failure *this is
// unchanged.
bool BriskoPlotStyleTable::read(std::string_view bytes, std::string& why) {
    if (bytes.size() < kHeadSize) {
        why = "the file is too short to be a plot style table";
        return false;
    }
    BriskoPlotStyleTable t;
    // Only the head text is compared; the 12 bytes after it are the three words read below.
    if (bytes.substr(0, kColorHead.size()) == kColorHead) {
        t.kind = kColorDependent;
    } else if (bytes.substr(0, kNamedHead.size()) == kNamedHead) {
        t.kind = kNamed;
    } else {
        why = "the file does not start with the head of a plot style table";
        return false;
    }
    const std::uint32_t checksum = readLe32(bytes, 48);
    const std::size_t textLength = readLe32(bytes, 52);
    const std::size_t bodyLength = readLe32(bytes, 56);
    const std::string_view body = bytes.substr(kHeadSize);
    // The body must fill the rest of the file exactly; extra or missing bytes are refused.
    if (bodyLength != body.size()) {
        why = "the head gives the compressed text " + std::to_string(bodyLength) +
              " bytes, the file holds " + std::to_string(body.size());
        return false;
    }
    // The checksum covers the compressed bytes, so it is checked before anything is inflated.
    if (adler(body) != checksum) {
        why = "the checksum of the compressed text does not match its head";
        return false;
    }
    // A 100-byte body may promise at most 100 × 1032 = 103200 bytes of text; a promise of 0 is
    // refused as well.
    if (textLength == 0 || textLength > body.size() * kMaxExpansion) {
        why = "the head gives the text a length of " + std::to_string(textLength) +
              " bytes, which its compressed form cannot hold";
        return false;
    }
    // The buffer is exactly the promised size, so text that does not fit shows as Z_BUF_ERROR and
    // less text shows in got.
    std::string text(textLength, '\0');
    uLongf got = static_cast<uLongf>(textLength);
    const int rc =
        uncompress(reinterpret_cast<Bytef*>(text.data()), &got,
                   reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()));
    if (rc == Z_BUF_ERROR) {
        why = "the text is longer than its head says";
        return false;
    }
    if (rc != Z_OK) {
        why = "the compressed text is broken (" + std::string(zError(rc)) + ")";
        return false;
    }
    if (got != textLength) {
        why = "the text is shorter than its head says";
        return false;
    }
    // write ends its text with one NUL, which is dropped here; textLength is at least 1, so back()
    // has a character to look at.
    if (text.back() == '\0')
        text.pop_back();
    if (text.find('\0') != std::string::npos) {
        why = "the text holds a NUL character before its end";
        return false;
    }
    Keys top;
    if (!parseText(text, top, why) || !readTable(top, t, why))
        return false;
    *this = std::move(t);
    return true;
}

bool BriskoPlotStyleTable::write(std::string& bytes, std::string& why) const {
    if (!checkWritable(*this, why))
        return false;
    std::string text = tableText(*this);
    // The closing NUL is part of the text and of its length in the head, which read strips again.
    text += '\0';
    // Room for the worst case that zlib gives; the body is cut to its real length once compressed.
    uLongf bodyLength = compressBound(static_cast<uLong>(text.size()));
    std::string body(bodyLength, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(body.data()), &bodyLength,
                             reinterpret_cast<const Bytef*>(text.data()),
                             static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        why = "the text could not be compressed (" + std::string(zError(rc)) + ")";
        return false;
    }
    body.resize(bodyLength);
    // Head text, then the body's checksum, the text length and the body length, in the order and
    // at the offsets read expects.
    std::string out(kind == kColorDependent ? kColorHead : kNamedHead);
    appendLe32(out, adler(body));
    appendLe32(out, static_cast<std::uint32_t>(text.size()));
    appendLe32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    // bytes is assigned only on success.
    bytes = std::move(out);
    return true;
}

bool BriskoPlotStyleTable::load(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is read just after the failed open.
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream bytes;
    // Reads the whole file into memory; bad() tells a read error from a normal end of file.
    bytes << in.rdbuf();
    if (in.bad()) {
        why = "cannot read " + path;
        return false;
    }
    return read(bytes.str(), why);
}

bool BriskoPlotStyleTable::save(const std::string& path, std::string& why) const {
    std::string bytes;
    // Nothing is written to path when write fails.
    return write(bytes, why) && ktdbWriteFileSafely(path, bytes, why);
}

// The first style whose name matches without regard to case; a later style with the same name is
// never found.
const BriskoPlotStyle* BriskoPlotStyleTable::findStyle(std::string_view name) const {
    for (const BriskoPlotStyle& s : styles)
        if (ktdbEqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

BriskoPlotStyle* BriskoPlotStyleTable::findStyle(std::string_view name) {
    // Reuses the const search; the const_cast is sound because *this is not const here.
    return const_cast<BriskoPlotStyle*>(std::as_const(*this).findStyle(name));
}

// The names in table order, so a colour table's names follow its colour indices.
std::vector<std::string> BriskoPlotStyleTable::styleNames() const {
    std::vector<std::string> names;
    names.reserve(styles.size());
    for (const BriskoPlotStyle& s : styles)
        names.push_back(s.name);
    return names;
}
