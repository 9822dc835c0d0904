#pragma once

#include <string>
#include <string_view>

// Reads a whole file. On failure why says what went wrong (without the path).
bool ktdxfReadWholeFile(const std::string& path, std::string& bytes, std::string& why);

// Replaces a file safely: writes a temporary file beside it, flushes it to the disk and
// renames it over the target, keeping the previous file as "<path>.bak". On failure the
// target is as it was, no temporary file is left and why says what went wrong.
bool ktdxfWriteFileSafely(const std::string& path, std::string_view data, std::string& why);
