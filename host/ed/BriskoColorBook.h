#pragma once

// Colour books: named true colours grouped under a book name, read from text files of our
// own format in the support folder's "colorbooks" folder (extension .colorbook):
//
//     ; a comment (so is a line starting with '#')
//     [Book]
//     Name = Brisko Basics          (required; no '$')
//     Description = ...             (optional)
//     PageSize = 8                  (optional, 1 to 64: colours shown together; 10)
//     [Colors]
//     Harbour Blue = 31, 87, 140    (name = red, green, blue; each 0 to 255)
//
// Section and setting names compare without regard to case; colour names must be unique
// in their book (without regard to case). Any line that breaks these rules makes the whole
// book unreadable, with the line named in the error.

#include "KtCmColor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BriskoBookColor {
    std::string name;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class BriskoColorBook {
public:
    std::string name;
    std::string description;
    int pageSize = 10;
    std::vector<BriskoBookColor> colors;

    // The colour of that name (without regard to case), or null.
    const BriskoBookColor* find(std::string_view colorName) const;
    // A true colour carrying this book's name and the colour's name.
    KtCmColor color(const BriskoBookColor& entry) const;

    // False with error "line N: what is wrong" when the text is not a valid book.
    static bool parse(std::string_view text, BriskoColorBook& book, std::string& error);
    // As parse, for a file; the error starts with the file's path.
    static bool read(const std::string& path, BriskoColorBook& book, std::string& error);
};

// The books in folder's files *.colorbook, in file name order. A book that cannot be read,
// or whose name an earlier book already has, is left out and its reason added to errors.
std::vector<BriskoColorBook> briskoReadColorBooks(const std::string& folder,
                                                  std::vector<std::string>& errors);

// The books of the support folder's "colorbooks" folder, read when first asked for (and
// again after the support folder changed); the reasons for books left out are printed to
// the editor's output then.
const std::vector<BriskoColorBook>& briskoColorBooks();

// The host's colour-book lookup: the named colour of the named book (both without regard
// to case) as a true colour with the book's spelling of the names. False when either is
// unknown (color unchanged).
bool briskoFindBookColor(std::string_view bookName, std::string_view colorName, KtCmColor& color);
