/*
 * Reads and writes the current profile's support folder list, stored as one semicolon-separated
 * string, and finds files by searching first near the current document and then along that list.
 * The folder list is rebuilt from configuration on every ktedFindFile call.
 */
#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbXref.h"
#include "ktds.h"

#include <filesystem>

namespace {
constexpr const char* kSupportSection = "General";
constexpr const char* kSupportValue = "SupportPath";
} // namespace

std::vector<std::string> ktedSupportFolders() {
    std::vector<std::string> folders;
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kSupportSection, kSupportValue,
                               &value) != kRtNorm)
        return folders;
    // Empty entries, such as those made by ";;" or a trailing ';', are skipped.
    if (value.restype == kRtStr && value.resval.rstring) {
        std::string_view all(value.resval.rstring);
        while (!all.empty()) {
            const std::size_t end = all.find(';');
            std::string_view one = all.substr(0, end);
            if (!one.empty())
                folders.emplace_back(one);
            all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        }
    }
    // The configuration store hands over the string, and it is freed here with delete[].
    if (value.restype == kRtStr)
        delete[] value.resval.rstring;
    return folders;
}

Morv::ErrorStatus ktedSetSupportFolders(const std::vector<std::string>& folders) {
    std::string joined;
    for (const std::string& f : folders) {
        // A folder whose name holds the separator could not be read back as one folder.
        if (f.empty() || f.find(';') != std::string::npos)
            return Morv::eInvalidInput;
        if (!joined.empty())
            joined += ';';
        joined += f;
    }
    resbuf value{};
    value.restype = kRtStr;
    // joined outlives the call, so lending its buffer is enough.
    value.resval.rstring = joined.data();
    return morvConfig()->setValue(BriskoConfig::kCurrentProfile, kSupportSection, kSupportValue,
                                  &value) == kRtNorm
               ? Morv::eOk
               : Morv::eFileError;
}

int ktedFindFile(std::string_view name, std::string& result) {
    std::string base;
    // The document's folder is used, or its database's original file's folder when it has no file
    // name. With no document, base stays empty.
    if (KtApDocument* doc = ktDocManagerPtr()->curDocument()) {
        const std::string& file =
            !doc->fileName().empty() ? doc->fileName() : doc->database()->originalFileName();
        base = std::filesystem::path(file).parent_path().string();
    }
    return ktdbFindFile(name, base, ktedSupportFolders(), result) == Morv::eOk ? kRtNorm : kRtError;
}
