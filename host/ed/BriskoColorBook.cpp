/*
 * Reads colour books from text files and serves their colours to the host. parse turns one file's
 * text into a BriskoColorBook, and read does the same for a path. briskoReadColorBooks gathers the
 * books of a folder. briskoColorBooks keeps them in a static cache tied to the support folder it
 * read. briskoFindBookColor searches that cache and builds the result through color.
 */
#include "BriskoColorBook.h"

#include "BriskoSettings.h"
#include "KtDbNames.h"
#include "KtEdInput.h"

#include <algorithm>
#include <charconv>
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

bool readInt(std::string_view text, int low, int high, int& value) {
    text = trim(text);
    if (text.empty())
        return false;
    // from_chars rejects a leading '+', and the end test rejects trailing text. A leading '-'
    // parses but then fails the range check.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// "r, g, b" with each part 0..255.
bool readRgb(std::string_view text, BriskoBookColor& color) {
    // Example: "31, 87, 140" is split at its two commas, and each trimmed part is read as 0 to
    // 255.
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t comma = text.find(',');
        // The first two parts must end at a comma and the last part must have none, so both "1,2"
        // and "1,2,3,4" fail.
        if ((i < 2) != (comma != std::string_view::npos))
            return false;
        if (!readInt(text.substr(0, comma), 0, 255, parts[i]))
            return false;
        if (i < 2)
            text.remove_prefix(comma + 1);
    }
    // The range check in readInt makes these narrowing casts exact.
    color.red = static_cast<std::uint8_t>(parts[0]);
    color.green = static_cast<std::uint8_t>(parts[1]);
    color.blue = static_cast<std::uint8_t>(parts[2]);
    return true;
}

std::string lineError(int line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

} // namespace

const BriskoBookColor* BriskoColorBook::find(std::string_view colorName) const {
    for (const BriskoBookColor& c : colors)
        if (ktdbEqualNoCase(c.name, colorName))
            return &c;
    return nullptr;
}

KtCmColor BriskoColorBook::color(const BriskoBookColor& entry) const {
    KtCmColor c;
    c.setRGB(entry.red, entry.green, entry.blue);
    c.setNames(entry.name, name);
    return c;
}

bool BriskoColorBook::parse(std::string_view text, BriskoColorBook& book, std::string& error) {
    // The book is built here and moved into book only at the end, so any failure leaves book
    // unchanged.
    BriskoColorBook result;
    enum class Section { None, Book, Colors } section = Section::None;
    // The three leading bytes are dropped when present, before the first line is counted.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        // Trimming also drops a trailing '\r', so files with CRLF line ends read the same.
        std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        // A comment is recognised only at the start of a line. A ';' after a value is part of that
        // value.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A lone "[" fails the ']' test. "[]" gives an empty name, which is reported as an unknown
        // section.
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = lineError(lineNo, "a section name must end with ']'");
                return false;
            }
            std::string_view s = trim(line.substr(1, line.size() - 2));
            if (ktdbEqualNoCase(s, "Book"))
                section = Section::Book;
            else if (ktdbEqualNoCase(s, "Colors"))
                section = Section::Colors;
            else {
                error = lineError(lineNo, "unknown section [" + std::string(s) + "]");
                return false;
            }
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = lineError(lineNo, "expected \"name = value\"");
            return false;
        }
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key.empty()) {
            error = lineError(lineNo, "a name is missing before '='");
            return false;
        }
        // Only entries before any section header are refused. A [Colors] section may come before
        // [Book], because the name is checked only after all lines are read.
        switch (section) {
        case Section::None:
            error = lineError(lineNo, "a value before the [Book] section");
            return false;
        case Section::Book:
            if (ktdbEqualNoCase(key, "Name")) {
                if (value.empty() || value.find('$') != std::string_view::npos) {
                    error = lineError(lineNo, "a book name must not be empty nor contain '$'");
                    return false;
                }
                // A repeated setting quietly overwrites the earlier value.
                result.name = value;
            } else if (ktdbEqualNoCase(key, "Description")) {
                result.description = value;
            } else if (ktdbEqualNoCase(key, "PageSize")) {
                if (!readInt(value, 1, 64, result.pageSize)) {
                    error = lineError(lineNo, "the page size must be a number from 1 to 64");
                    return false;
                }
            } else {
                error = lineError(lineNo, "unknown book setting \"" + std::string(key) + "\"");
                return false;
            }
            break;
        case Section::Colors: {
            BriskoBookColor c;
            c.name = key;
            if (!readRgb(value, c)) {
                error = lineError(lineNo, "the colour \"" + c.name +
                                              "\" needs three numbers from 0 to 255: r, g, b");
                return false;
            }
            // find compares without regard to case, so "Red" after "red" counts as a duplicate.
            if (result.find(c.name)) {
                error = lineError(lineNo, "the colour \"" + c.name + "\" is named twice");
                return false;
            }
            result.colors.push_back(std::move(c));
            break;
        }
        }
    }
    // These checks run only after every line has parsed.
    if (result.name.empty()) {
        error = "the book has no name (Name = ... in [Book])";
        return false;
    }
    if (result.colors.empty()) {
        error = "the book has no colours ([Colors])";
        return false;
    }
    book = std::move(result);
    return true;
}

bool BriskoColorBook::read(const std::string& path, BriskoColorBook& book, std::string& error) {
    // Binary mode passes the bytes to parse as they are, with no line-end translation.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), book, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<BriskoColorBook> briskoReadColorBooks(const std::string& folder,
                                                  std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // A directory error ends the listing without a message and keeps the files found so far.
    // is_regular_file with ec treats an entry it cannot check as no file.
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".colorbook" && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    // Sorting gives file name order, so the earliest file wins when two books share a name.
    std::sort(files.begin(), files.end());
    std::vector<BriskoColorBook> books;
    for (const fs::path& file : files) {
        BriskoColorBook book;
        std::string error;
        if (!BriskoColorBook::read(file.string(), book, error)) {
            errors.push_back(error);
            continue;
        }
        // The name clash test ignores case, matching the lookups in find and briskoFindBookColor.
        bool taken = std::any_of(books.begin(), books.end(), [&](const BriskoColorBook& b) {
            return ktdbEqualNoCase(b.name, book.name);
        });
        if (taken) {
            errors.push_back(file.string() + ": a book named \"" + book.name +
                             "\" was read already");
            continue;
        }
        books.push_back(std::move(book));
    }
    return books;
}

const std::vector<BriskoColorBook>& briskoColorBooks() {
    // The cache holds the folder it was filled from, the books, and whether it has been filled
    // yet.
    static std::string readFrom;
    static std::vector<BriskoColorBook> books;
    static bool read = false;
    std::string folder = briskoSupportFolder() + "/colorbooks";
    // The cache is read again whenever briskoSupportFolder returns a different string. The same
    // vector is refilled, so a reference a caller kept sees the new contents.
    if (!read || folder != readFrom) {
        std::vector<std::string> errors;
        books = briskoReadColorBooks(folder, errors);
        for (const std::string& e : errors)
            ktutPrintf("Colour book left out: %s\n", e.c_str());
        readFrom = folder;
        read = true;
    }
    return books;
}

// Book names are unique in the cache, so the first book with that name settles the answer.
bool briskoFindBookColor(std::string_view bookName, std::string_view colorName, KtCmColor& color) {
    for (const BriskoColorBook& book : briskoColorBooks()) {
        if (!ktdbEqualNoCase(book.name, bookName))
            continue;
        const BriskoBookColor* entry = book.find(colorName);
        if (!entry)
            return false;
        color = book.color(*entry);
        return true;
    }
    return false;
}
