#pragma once

// Text files other than drawings (layer state files, for instance): their text in a code
// page or a Unicode form, and writing them as safely as a drawing is saved.

#include <string>
#include <string_view>

// Code pages are named as a drawing's $DWGCODEPAGE names them ("ANSI_1252", "DOS850",
// "ANSI_932", ..., without regard to case); the Unicode forms as "UTF-8", "UTF-16LE",
// "UTF-16BE", "UTF-32LE" and "UTF-32BE" (no byte-order mark is read or written).

// Bytes in that code page to UTF-8; bytes that are not valid there become U+FFFD. False,
// leaving out alone, for an unknown code page.
bool ktdbCodePageToUtf8(std::string_view codePage, std::string_view bytes, std::string& out);
// UTF-8 to bytes in that code page. lossless (may be null) tells whether every character
// had a place there; the ones without are written as the code page's substitute. False,
// leaving out alone, for an unknown code page.
bool ktdbCodePageFromUtf8(std::string_view codePage, std::string_view utf8, std::string& out,
                          bool* lossless = nullptr);

// Replaces the file at path with data as a drawing is saved: written to a temporary file
// beside it, flushed to the disk and renamed over it, the previous file kept as
// "<path>.bak". On failure the file is as it was, no temporary file is left and why says
// what went wrong.
bool ktdbWriteFileSafely(const std::string& path, std::string_view data, std::string& why);
